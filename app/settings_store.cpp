/*
 * Owns the user's QSettings and the rules for reading and writing it. SettingsStore opens the
 * store and checks a file-backed store line by line. When it finds a problem it swaps in a
 * QSettings on a temporary copy, so values are still read while Sync refuses to write. The free
 * functions read typed values through ReadTyped, which skips a present value of the wrong type
 * with a warning naming it, and write the main window's values, form bounds, toolbar and recent
 * lists, ending with Sync. Several of them work in whatever group the caller has opened.
 */
#include "settings_store.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "app_paths.h"

namespace trimora::app {

namespace {

// A backslash skips the character after it, so for the text a\"b"c the escaped quote is passed
// over and the result is 1.
int UnescapedQuotes(const QString& text) {
    int quotes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\'))
            ++i;
        else if (text[i] == QLatin1Char('"'))
            ++quotes;
    }
    return quotes;
}

// Reports why a settings file cannot be trusted to be rewritten: bytes that
// are not text, or lines that are neither a comment, a [group] nor
// key=value. QSettings drops such lines silently when it writes the file.
QString CheckSettingsFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is no problem: the store starts empty.
    if (!info.exists()) return {};
    if (!info.isFile()) return QStringLiteral("The settings file %1 is not a file").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("Cannot open file %1").arg(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return QStringLiteral("Cannot read file %1").arg(path);
    auto damaged = [&](qsizetype line) {
        return QStringLiteral(
                   "The settings file %1 is damaged (line %2): settings are read from it as far as "
                   "they can be and nothing is written to it until it is repaired or removed")
            .arg(path)
            .arg(line);
    };
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) return damaged(bytes.left(nul).count('\n') + 1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (utf8.hasError()) {
        qsizetype number = 1;
        for (const QString& line : lines) {
            if (line.contains(QChar::ReplacementCharacter)) return damaged(number);
            ++number;
        }
        return damaged(1);
    }
    // A value goes on over the next line when it ends in a backslash or leaves
    // a double quote open.
    bool openQuote = false, backslash = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return that a CRLF line keeps after the split on
        // newline.
        const QString line = lines[i].trimmed();
        if (openQuote || backslash) {
            // A continuation line with an odd number of quotes flips the open state: a="x opens on
            // one line and y" closes it on the next.
            openQuote = openQuote != (UnescapedQuotes(line) % 2 == 1);
            backslash = line.endsWith(QLatin1Char('\\'));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return damaged(i + 1);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // No '=' gives -1 and a leading '=' gives 0, an empty key; both count as damage.
        if (equals <= 0) return damaged(i + 1);
        const QString value = line.mid(equals + 1);
        // Quotes are counted only after the '=', so a quote in the key does not open a value.
        openQuote = UnescapedQuotes(value) % 2 == 1;
        backslash = value.endsWith(QLatin1Char('\\'));
    }
    return {};
}

// Reads one value of the group currently open, when present; a value of the
// wrong type is reported by its full name and skipped.
template <typename T>
std::optional<T> ReadTyped(QSettings& store, const QString& key, std::optional<T> (*typeTest)(const QVariant&),
                           QStringList* warnings) {
    // An absent key gives none without a warning.
    if (!store.contains(key)) return std::nullopt;
    std::optional<T> typed = typeTest(store.value(key));
    if (!typed && warnings != nullptr)
        warnings->append(
            InvalidDataTypeMessage(store.group().isEmpty() ? key : store.group() + QLatin1Char('/') + key));
    return typed;
}

std::optional<int> ReadNumber(QSettings& store, const QString& key, QStringList* warnings) {
    return ReadTyped(store, key, StoredNumber, warnings);
}

std::optional<QString> ReadText(QSettings& store, const QString& key, QStringList* warnings) {
    return ReadTyped(store, key, StoredText, warnings);
}

std::optional<bool> ReadSwitch(QSettings& store, const QString& key, QStringList* warnings) {
    return ReadTyped(store, key, StoredSwitch, warnings);
}

}  // namespace

bool IsBlank(const QString& text) {
    // An empty text is blank too, since all_of holds on an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
}

SettingsStore::SettingsStore() { Open(); }

SettingsStore::~SettingsStore() = default;

// Open starts from scratch each time, so it serves both the constructor and the reopening after a
// damaged file is set aside.
void SettingsStore::Open() {
    settings_.reset();
    copyFolder_.reset();
    problem_.clear();
    const QString homeFile = TrimoraHomeSettingsFile();
    if (!homeFile.isEmpty()) {
        location_ = homeFile;
        settings_ = std::make_unique<QSettings>(homeFile, QSettings::IniFormat);
    } else {
        settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Kestrova"), QStringLiteral("Trimora"));
        location_ = settings_->fileName();
#ifdef Q_OS_WIN
        // On Windows the native store is the registry: there is no file to check, only QSettings'
        // status.
        fileBacked_ = false;
#endif
    }
    // Without fallbacks only this user's Kestrova Trimora values are read, not system-wide or
    // organisation-wide ones.
    settings_->setFallbacksEnabled(false);
    // Through a temporary file and a rename, never by rewriting in place.
    settings_->setAtomicSyncRequired(true);
    if (!fileBacked_) {
        if (settings_->status() != QSettings::NoError)
            problem_ = QStringLiteral("Cannot open the settings at %1").arg(location_);
        return;
    }
    // The line check runs first; QSettings' own FormatError only counts when that check found
    // nothing.
    problem_ = CheckSettingsFile(location_);
    if (problem_.isEmpty() && settings_->status() == QSettings::FormatError)
        problem_ = QStringLiteral(
                       "The settings file %1 is damaged: settings are read from it as far as they can "
                       "be and nothing is written to it until it is repaired or removed")
                       .arg(location_);
    if (problem_.isEmpty()) return;
    // Read from a copy, so that nothing can ever write over the file itself.
    settings_.reset();
    copyFolder_ = std::make_unique<QTemporaryDir>();
    // Without a temporary folder nothing is read, and a QSettings without a
    // file name cannot write anywhere either.
    const QString copy = copyFolder_->isValid() ? copyFolder_->filePath(QStringLiteral("Trimora.conf")) : QString();
    if (!copy.isEmpty()) QFile::copy(location_, copy);
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    settings_->setFallbacksEnabled(false);
}

// Any key in any group counts.
bool SettingsStore::KeyExists() const { return !settings_->allKeys().isEmpty(); }

bool SettingsStore::Sync(QString* error) {
    if (!problem_.isEmpty()) {
        // The refusal comes before any sync, so values set meanwhile are not synced.
        if (error != nullptr) *error = problem_;
        return false;
    }
    settings_->sync();
    if (settings_->status() == QSettings::NoError) return true;
    if (error != nullptr) *error = QStringLiteral("Cannot write the settings to %1").arg(location_);
    return false;
}

bool SettingsStore::SetDamagedFileAside(QString* keptAs, QString* error) {
    // With nothing to set aside it answers true and leaves keptAs as it was, also for a registry
    // store.
    if (problem_.isEmpty() || !fileBacked_) return true;
    QString target = location_ + QStringLiteral(".damaged");
    // Tries .damaged, then .damaged-2, .damaged-3 and so on; the symlink test also treats a
    // dangling link, which exists() reports as absent, as taken.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = location_ + QStringLiteral(".damaged-%1").arg(n);
    if (!QFile::rename(location_, target)) {
        if (error != nullptr) *error = QStringLiteral("Cannot rename %1 to %2").arg(location_, target);
        return false;
    }
    if (keptAs != nullptr) *keptAs = target;
    // The old location is now free, so Open makes a fresh empty store; the answer is false only if
    // that store has a problem of its own.
    Open();
    return problem_.isEmpty();
}

std::optional<QVariant> ReadStoredValue(QSettings& store, const SettingValue& value, bool* wrongType) {
    const QString key = QLatin1String(value.Key);
    // wrongType is cleared first, so it stays false for an absent key.
    if (wrongType != nullptr) *wrongType = false;
    if (!store.contains(key)) return std::nullopt;
    std::optional<QVariant> typed = StoredValue(value, store.value(key));
    if (!typed && wrongType != nullptr) *wrongType = true;
    return typed;
}

void LoadSettingsVariables(QSettings& store, TrimoraSettings& settings, QStringList* warnings) {
    // Bits no version ever wrote would send files where nobody expects them.
    if (const auto number = ReadNumber(store, QStringLiteral("CompressOptions"), warnings)) {
        // A negative stored number has its high bits set, so -1 has every bit set and is refused
        // here with the default kept.
        if ((static_cast<std::uint32_t>(*number) & ~AllCompressOptions) == 0)
            settings.CompressOptions = static_cast<std::uint32_t>(*number);
        else if (warnings != nullptr)
            warnings->append(OutOfRangeMessage(QStringLiteral("CompressOptions")));
    }
    if (const auto text = ReadText(store, QStringLiteral("MoveFolder"), warnings)) settings.MoveFolder = *text;
    if (const auto text = ReadText(store, QStringLiteral("OtherFolder"), warnings)) settings.OtherFolder = *text;
    if (const auto on = ReadSwitch(store, QStringLiteral("Recurse"), warnings)) settings.Recurse = *on;
    if (const auto on = ReadSwitch(store, QStringLiteral("AutoSaveLoad"), warnings)) settings.AutoSaveLoad = *on;
    if (const auto on = ReadSwitch(store, QStringLiteral("VerifyPages"), warnings)) settings.VerifyPages = *on;
    if (const auto number = ReadNumber(store, QStringLiteral("Priority"), warnings)) settings.Priority = *number;
    if (const auto text = ReadText(store, QStringLiteral("Suffix"), warnings)) settings.Suffix = *text;
    // Runs after reading, so a missing, wrong-typed or blank stored Suffix all end as the default.
    if (IsBlank(settings.Suffix)) settings.Suffix = DefaultTextOf("Suffix");
}

void LoadSettings(SettingsStore& store, TrimoraSettings& settings, const QStringList& commandNames,
                  QStringList* warnings) {
    QSettings& qs = store.Settings();
    // Top-level values are read first; the column widths, bounds, toolbar and theme are read
    // inside the MainForm group.
    LoadSettingsVariables(qs, settings, warnings);
    if (qs.contains(QLatin1String(ToolbarsStateKey))) {
        const QVariant state = qs.value(QLatin1String(ToolbarsStateKey));
        if (state.typeId() == QMetaType::QByteArray)
            settings.ToolbarsState = state.toByteArray();
        else if (warnings != nullptr)
            warnings->append(InvalidDataTypeMessage(QLatin1String(ToolbarsStateKey)));
    }
    settings.RecentLists = LoadRecentLists(qs, warnings);
    qs.beginGroup(QLatin1String(MainFormGroup));
    // Keys count from 1, so index 0 is "Column 1"; a negative width is refused with a warning and
    // the seeded width kept.
    for (std::size_t i = 0; i < settings.ColumnWidths.size(); ++i)
        if (const auto width = ReadNumber(qs, QStringLiteral("Column %1").arg(i + 1), warnings)) {
            if (*width >= 0)
                settings.ColumnWidths[i] = *width;
            else if (warnings != nullptr)
                warnings->append(OutOfRangeMessage(QStringLiteral("MainForm/Column %1").arg(i + 1)));
        }
    LoadFormPos(qs, settings.MainFormBounds, warnings);
    settings.ToolbarButtons = LoadToolbar(qs, commandNames, warnings);
    if (const auto theme = ReadText(qs, QStringLiteral("Theme"), warnings)) settings.Theme = *theme;
    qs.endGroup();
}

bool SaveSettings(SettingsStore& store, const TrimoraSettings& settings, QString* error) {
    QSettings& qs = store.Settings();
    // An empty state removes the key rather than storing an empty array.
    if (settings.ToolbarsState.isEmpty())
        qs.remove(QLatin1String(ToolbarsStateKey));
    else
        qs.setValue(QLatin1String(ToolbarsStateKey), settings.ToolbarsState);
    qs.setValue(QStringLiteral("CompressOptions"), static_cast<int>(settings.CompressOptions));
    // Switches are written as 1 and 0; StoredSwitch reads these and also true and false.
    qs.setValue(QStringLiteral("Recurse"), settings.Recurse ? 1 : 0);
    qs.setValue(QStringLiteral("AutoSaveLoad"), settings.AutoSaveLoad ? 1 : 0);
    qs.setValue(QStringLiteral("VerifyPages"), settings.VerifyPages ? 1 : 0);
    qs.setValue(QStringLiteral("MoveFolder"), settings.MoveFolder);
    qs.setValue(QStringLiteral("OtherFolder"), settings.OtherFolder);
    qs.setValue(QStringLiteral("Priority"), settings.Priority);
    qs.setValue(QStringLiteral("Suffix"), settings.Suffix);
    SaveRecentLists(qs, settings.RecentLists);
    qs.beginGroup(QLatin1String(MainFormGroup));
    for (std::size_t i = 0; i < settings.ColumnWidths.size(); ++i)
        qs.setValue(QStringLiteral("Column %1").arg(i + 1), settings.ColumnWidths[i]);
    qs.setValue(QStringLiteral("Theme"), settings.Theme);
    SaveFormPos(qs, settings.MainFormBounds);
    SaveToolbar(qs, settings.ToolbarButtons);
    qs.endGroup();
    // If the store is read-only the values are set in QSettings but Sync answers false and writes
    // nothing.
    return store.Sync(error);
}

void SaveFormPos(QSettings& store, const QRect& bounds) {
    store.setValue(QStringLiteral("Width"), bounds.width());
    store.setValue(QStringLiteral("Height"), bounds.height());
    store.setValue(QStringLiteral("Left"), bounds.left());
    store.setValue(QStringLiteral("Top"), bounds.top());
}

void LoadFormPos(QSettings& store, QRect& bounds, QStringList* warnings) {
    // setWidth and setHeight keep the left and top edges while moveLeft and moveTop keep the size,
    // so each stored bound lands as stored.
    if (const auto width = ReadNumber(store, QStringLiteral("Width"), warnings)) bounds.setWidth(*width);
    if (const auto height = ReadNumber(store, QStringLiteral("Height"), warnings)) bounds.setHeight(*height);
    if (const auto left = ReadNumber(store, QStringLiteral("Left"), warnings)) bounds.moveLeft(*left);
    if (const auto top = ReadNumber(store, QStringLiteral("Top"), warnings)) bounds.moveTop(*top);
}

void SaveToolbar(QSettings& store, const QStringList& buttons) {
    store.beginGroup(QLatin1String(ToolbarGroup));
    // An empty key inside a group removes every key of that group.
    store.remove(QString());
    // Numbering starts at 0, so the eleven default buttons are stored as Button 0 to Button 10.
    for (qsizetype i = 0; i < buttons.size(); ++i) store.setValue(QStringLiteral("Button %1").arg(i), buttons[i]);
    store.endGroup();
}

std::optional<QStringList> ReadToolbarNames(QSettings& store, QStringList* warnings) {
    if (!store.childGroups().contains(QLatin1String(ToolbarGroup))) return std::nullopt;
    store.beginGroup(QLatin1String(ToolbarGroup));
    // "Button 12" sorts after "Button 2": order by the number, not the text.
    std::map<int, QString> byNumber;
    for (const QString& key : store.childKeys()) {
        if (!key.startsWith(QLatin1String("Button "))) continue;
        // Seven characters is the length of "Button ".
        const QString digits = key.mid(7);
        bool ok = false;
        const int number = digits.toInt(&ok);
        // The round trip rejects forms like "Button 02" or "Button +3", so each number has exactly
        // one key.
        if (!ok || number < 0 || QString::number(number) != digits) continue;
        // A name of the wrong type is warned about and left out, not turned into a separator.
        if (const auto name = ReadText(store, key, warnings)) byNumber[number] = *name;
    }
    store.endGroup();
    QStringList names;
    for (const auto& [number, name] : byNumber) names << name;
    return names;
}

QStringList LoadToolbar(QSettings& store, const QStringList& commandNames, QStringList* warnings) {
    QStringList buttons;
    for (const QString& name : ReadToolbarNames(store, warnings).value_or(QStringList()))
        buttons << (commandNames.contains(name) ? name : QString());
    return buttons;
}

QStringList LoadRecentLists(QSettings& store, QStringList* warnings) {
    QStringList recent;
    if (!store.childGroups().contains(QLatin1String(RecentListsGroup))) return recent;
    store.beginGroup(QLatin1String(RecentListsGroup));
    // Reading from 9 down to 1 and prepending restores the stored order: 1=a, 2=b, 3=a gives [a]
    // at 3, [b, a] at 2, and [a, b] at 1 after the duplicate is removed.
    for (int i = 9; i >= 1; --i) {
        const auto path = ReadText(store, QString::number(i), warnings);
        if (!path || path->isEmpty()) continue;
        recent.removeAll(*path);
        recent.prepend(*path);
        while (recent.size() > MaxRecentLists) recent.removeLast();
    }
    store.endGroup();
    return recent;
}

void SaveRecentLists(QSettings& store, const QStringList& recentLists) {
    store.beginGroup(QLatin1String(RecentListsGroup));
    // All nine slots are cleared so a shorter list leaves no old entries behind.
    for (int i = 1; i <= 9; ++i) store.remove(QString::number(i));
    for (qsizetype i = 0; i < std::min<qsizetype>(recentLists.size(), MaxRecentLists); ++i)
        store.setValue(QString::number(i + 1), recentLists[i]);
    store.endGroup();
}

std::optional<bool> ReadShowTips(QSettings& store, QStringList* warnings) {
    return ReadSwitch(store, QStringLiteral("ShowTips"), warnings);
}

bool WriteShowTips(SettingsStore& store, bool show, QString* error) {
    // Written as 1 or 0 at top level, then synced at once.
    store.Settings().setValue(QStringLiteral("ShowTips"), show ? 1 : 0);
    return store.Sync(error);
}

FallbackPatterns ReadFallbackPatterns(QSettings& store, QStringList* warnings) {
    FallbackPatterns patterns;
    // An absent or wrong-typed pattern keeps the FallbackPatterns default.
    if (const auto script = ReadText(store, QStringLiteral("ScriptExt"), warnings))
        patterns.ScriptExt = script->toStdString();
    if (const auto style = ReadText(store, QStringLiteral("StyleExt"), warnings))
        patterns.StyleExt = style->toStdString();
    return patterns;
}

}  // namespace trimora::app
