/*
 * Connects the command-line commands to the stored settings. It finds the desktop program from the
 * running executable's link and runs the first-start step before any setting is read. Every
 * message goes to standard error as "trimora-cli command: text". StoredCompressDefaults opens a
 * store, prepares it, and only then reads the compress defaults, so a first use always comes
 * before the defaults.
 */
#include "cli_settings.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include <QFile>

#include "app_paths.h"
#include "restore_defaults.h"

namespace trimora::cli {

app::WindowProgram DesktopProgram() {
    std::error_code ec;
    // /proc/self/exe links to the running binary; when it cannot be read, the program falls back
    // to the bare name trimora.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {QStringLiteral("trimora"), false};
    return app::FindWindowProgram(QFile::decodeName(QByteArray::fromStdString(self.string())));
}

app::LstAssociation ThisUsersAssociation() { return app::LstAssociation::ForProgram(DesktopProgram().Path); }

void PrintMessages(std::string_view command, const QStringList& messages) {
    // An empty command leaves out the space, so the prefix is then "trimora-cli: ".
    for (const QString& message : messages)
        std::cerr << "trimora-cli" << (command.empty() ? "" : " ") << command << ": " << message.toStdString() << '\n';
}

void PrepareSettings(app::SettingsStore& store, std::string_view command, bool quiet) {
    // A store that could not be read is reported with the way out, but the run goes on with it.
    if (!store.Problem().isEmpty())
        PrintMessages(command, {store.Problem(), QStringLiteral("'trimora-cli settings reset' sets the file aside and "
                                                                "writes the defaults")});
    const std::optional<app::RestoreReport> firstStart =
        app::RunFirstStart(store, std::nullopt, ThisUsersAssociation(), app::AssociationStep::Leave);
    // With no first-start report there is nothing to print.
    if (!firstStart) return;
    // Quiet drops only the notes on what was written; problems are still printed.
    if (quiet) return PrintMessages(command, firstStart->Problems);
    QStringList notes;
    if (firstStart->SettingsWritten)
        notes << QStringLiteral("first use: wrote the default settings to %1").arg(store.Location());
    if (firstStart->TagSettingsWritten)
        notes << QStringLiteral("first use: wrote the modern rules, made for HTML5 pages, to %1 ('trimora-cli "
                                "rules use classic' takes the classic ones)")
                     .arg(app::TagSettingsPath());
    if (!firstStart->OldTagSettingsKeptAs.isEmpty())
        notes << QStringLiteral("the tag settings there before are kept as %1").arg(firstStart->OldTagSettingsKeptAs);
    PrintMessages(command, notes + firstStart->Problems);
}

app::CompressDefaults StoredCompressDefaults(std::string_view command, bool quiet) {
    app::SettingsStore store;
    PrepareSettings(store, command, quiet);
    QStringList warnings;
    app::CompressDefaults defaults = app::ReadCompressDefaults(store, &warnings);
    // Each warning gains the note that the default takes the place of the value it names.
    for (QString& warning : warnings) warning += QStringLiteral("; its default is used");
    PrintMessages(command, warnings);
    return defaults;
}

}  // namespace trimora::cli
