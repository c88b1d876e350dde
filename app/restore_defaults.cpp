/*
 * Puts the program's default state in place: the built-in tag settings file in the data folder,
 * then the default of each written settings value and the main toolbar, and with Overwrite the
 * .lst association. RestoreDefaults works through these in that order and gathers failures in the
 * report's Problems instead of stopping; a failure in the tag settings step ends only that step.
 * RunFirstStart calls it with Overwrite only when the store is empty and writable.
 */
#include "restore_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app_paths.h"
#include "default_rules.h"
#include "file_io.h"

namespace trimora::app {

namespace {

// The size test comes first so std::equal never reads past the file's content; a file that cannot
// be opened counts as different.
bool SameBytes(const QString& path, std::span<const std::uint8_t> bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = file.readAll();
    return content.size() == static_cast<qsizetype>(bytes.size()) &&
           std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(content.constData()));
}

void WriteTagSettings(RestoreReport& report, TagSettingsStep step) {
    const std::span<const std::uint8_t> bytes = BuiltInRuleBytes(BuiltInSet::Modern);
    const QString path = TagSettingsPath();
    if (!QDir().mkpath(DataFolder())) {
        report.Problems << QStringLiteral("Cannot create folder %1").arg(DataFolder());
        return;
    }
    // KeepExisting leaves any existing path alone, file or not, and TagSettingsWritten stays
    // false; the folder has been created by then.
    if (step == TagSettingsStep::KeepExisting && QFileInfo::exists(path)) return;
    if (QFileInfo(path).isFile() && !SameBytes(path, bytes)) {
        // Edited tag settings are worth keeping.
        const QString kept = path + QStringLiteral(".bak");
        // QFile::copy does not replace an existing file, so an older .bak is removed first; if the
        // copy still fails the edited file is not overwritten.
        QFile::remove(kept);
        if (!QFile::copy(path, kept)) {
            report.Problems << QStringLiteral("Cannot keep a copy of %1 as %2; it was left as it was").arg(path, kept);
            return;
        }
        report.OldTagSettingsKeptAs = kept;
    }
    std::string error;
    if (!WriteFileReplacing(QFile::encodeName(path).toStdString(), bytes.data(), bytes.size(), &error)) {
        report.Problems << QStringLiteral("Cannot create file %1 (%2)").arg(path, QString::fromStdString(error));
        return;
    }
    report.TagSettingsWritten = true;
}

}  // namespace

QStringList DefaultToolbarButtons() {
    return {QStringLiteral("CompressCmd"),
            QString(),
            QStringLiteral("CropCmd"),
            QStringLiteral("DeleteCmd"),
            QString(),
            QStringLiteral("AddDirCmd"),
            QStringLiteral("ClearCmd"),
            QStringLiteral("LoadListCmd"),
            QStringLiteral("SaveListCmd"),
            QString(),
            QStringLiteral("PreviewCmd")};
}

RestoreReport RestoreDefaults(SettingsStore& store, bool Overwrite, const std::optional<QSize>& primaryScreen,
                              const LstAssociation& association, AssociationStep step, TagSettingsStep tags) {
    RestoreReport report;
    WriteTagSettings(report, tags);
    if (Overwrite && !store.Problem().isEmpty()) {
        // Every value is about to be rewritten: keep the damaged file beside
        // the new one instead of refusing.
        QString error;
        // Settings() is taken only after this step, because setting the file aside reopens the
        // store with a new QSettings object.
        if (!store.SetDamagedFileAside(&report.DamagedSettingsKeptAs, &error)) report.Problems << error;
    }

    QSettings& settings = store.Settings();
    for (const SettingValue& value : SettingValues()) {
        if (value.Use == DefaultUse::Fallback) continue;
        const QString key = QLatin1String(value.Key);
        const QVariant byDefault = DefaultValue(value, primaryScreen);
        // An invalid default is a centred position with no screen: Overwrite removes the stored
        // one, otherwise it is left as stored or absent.
        if (!byDefault.isValid()) {
            if (Overwrite) settings.remove(key);
            continue;
        }
        if (Overwrite || !settings.contains(key)) settings.setValue(key, byDefault);
    }
    settings.beginGroup(QLatin1String(MainFormGroup));
    // The toolbar counts as one value: without Overwrite an existing Toolbar group is kept whole,
    // whatever buttons it holds.
    const bool toolbarStored = settings.childGroups().contains(QLatin1String(ToolbarGroup));
    if (Overwrite || !toolbarStored) SaveToolbar(settings, DefaultToolbarButtons());
    settings.endGroup();
    QString error;
    // Sync refuses while the store has a problem, so a damaged store restored without Overwrite
    // reports that problem here.
    report.SettingsWritten = store.Sync(&error);
    if (!report.SettingsWritten) report.Problems << error;

    if (Overwrite && step == AssociationStep::Write) {
        // The first call fills report.Association; the result of the second, with its second flag
        // false, becomes Associated.
        AssociateLst(true, true, association, &report.Association);
        report.Associated = AssociateLst(true, false, association);
        report.Problems << report.Association.Problems;
    }
    return report;
}

std::optional<RestoreReport> RunFirstStart(SettingsStore& store, const std::optional<QSize>& primaryScreen,
                                           const LstAssociation& association, AssociationStep step) {
    // A store with a problem never counts as a first start, even when no key could be read from
    // it.
    if (store.KeyExists() || !store.Problem().isEmpty()) return std::nullopt;
    // Tag settings already there (written by the command line, or kept
    // from an earlier installation) are the user's.
    return RestoreDefaults(store, true, primaryScreen, association, step, TagSettingsStep::KeepExisting);
}

}  // namespace trimora::app
