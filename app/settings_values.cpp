/*
 * Describes each stored value in one table and converts values between their stored, typed,
 * textual and displayed forms. SettingValues lists the key, kind, how its default is used, numeric
 * and text defaults, whether a centred position is vertical, and a description; the default and
 * lookup functions search it by key. StoredNumber, StoredSwitch and StoredText turn what QSettings
 * hands back into typed values. ParseSettingText checks text a user gives against the value's kind
 * and answers either a value or the reason for refusing. FormatSettingValue shows a value with
 * names for its bits or level.
 */
#include "settings_values.h"

#include <cstring>

#include <limits>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include "thread_priority.h"

namespace trimora::app {

namespace {

// Matched case-insensitively when parsed and stored in this spelling.
constexpr const char* ThemeNames[] = {"Default", "OfficeXP", "Stripes"};

// Lower-case letters and digits only: "Below Normal", "below-normal" and
// "BelowNormal" name the same level.
QString Simplified(const QString& text) {
    // "Below Normal" gives "belownormal".
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber()) out += c.toLower();
    return out;
}

// Decimal digits with an optional sign, in the range of a DWORD read either
// as signed or as unsigned; the result is the 32-bit pattern as an int.
std::optional<int> ParseDword(const QString& text, int base = 10) {
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok, base);
    // The range runs from the lowest int32 to the highest uint32, so "4294967295" and "-1" both
    // give -1 as an int.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(number));
}

std::optional<int> ParseNumberText(const QString& text) {
    const QString trimmed = text.trimmed();
    // A 0x or 0X prefix switches to hexadecimal: "0x1F" gives 31.
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) return ParseDword(trimmed.mid(2), 16);
    return ParseDword(trimmed);
}

// A refusal carries an invalid QVariant with the reason.
ParsedValue Refuse(const QString& reason) { return {QVariant(), reason}; }

ParsedValue ParseOptionBits(const QString& text) {
    std::uint32_t bits = 0;
    if (const std::optional<int> number = ParseNumberText(text)) {
        bits = static_cast<std::uint32_t>(*number);
    } else {
        // Option names may be separated by spaces, '+', '|' or ',', as in
        // "coSuffix|coOtherFolder".
        static const QRegularExpression separators(QStringLiteral("[\\s+|,]+"));
        // Text that is empty or all separators yields no words and is refused.
        const QStringList words = text.split(separators, Qt::SkipEmptyParts);
        if (words.isEmpty()) return Refuse(QStringLiteral("'%1' is neither a number nor option names").arg(text));
        for (const QString& word : words) {
            const OptionBitName* found = nullptr;
            for (const OptionBitName& option : CompressOptionNames) {
                const QString name = QLatin1String(option.Name);
                // A word matches a name with or without its first two characters, compared after
                // Simplified, so "delete" matches a name "coDelete"; the last match in the table
                // wins.
                if (Simplified(word) == Simplified(name) || Simplified(word) == Simplified(name.mid(2)))
                    found = &option;
            }
            if (found == nullptr) return Refuse(QStringLiteral("'%1' is not an option name").arg(word));
            bits |= found->Bit;
        }
    }
    if ((bits & ~AllCompressOptions) != 0)
        return Refuse(QStringLiteral("%1 has bits outside the six options (at most 63)").arg(bits));
    // Exactly one way of keeping originals must be chosen: coDelete|coMove counts 2 and a bare 0
    // counts 0, and both are refused.
    const int originalMethods = int((bits & coDelete) != 0) + int((bits & coSuffix) != 0) + int((bits & coMove) != 0);
    if (originalMethods != 1) return Refuse(QStringLiteral("exactly one of coDelete, coSuffix and coMove must be set"));
    return {QVariant(static_cast<int>(bits)), {}};
}

ParsedValue ParsePriority(const QString& text) {
    if (const std::optional<int> number = ParseNumberText(text)) {
        // A number must be a known level; otherwise the text is matched against the level names,
        // and any failure lists every level.
        if (FindPriorityLevel(*number) != nullptr) return {QVariant(*number), {}};
    } else {
        for (const PriorityLevel& level : PriorityLevels)
            if (Simplified(text) == Simplified(QLatin1String(level.Name))) return {QVariant(level.Level), {}};
    }
    QStringList levels;
    for (const PriorityLevel& level : PriorityLevels)
        levels << QStringLiteral("%1 (%2)").arg(level.Level).arg(QLatin1String(level.Name));
    return Refuse(
        QStringLiteral("'%1' is not a priority level; the levels are %2").arg(text, levels.join(QStringLiteral(", "))));
}

}  // namespace

// "backup" plus the native separator: "backup\" on Windows, "backup/" elsewhere.
QString DefaultMoveFolder() { return QStringLiteral("backup") + QDir::separator(); }

const std::vector<SettingValue>& SettingValues() {
    using K = ValueKind;
    using D = DefaultUse;
    // Built once on first use. For Centred positions Number is half the window's default size,
    // such as 300 for the width 600, and DefaultValue subtracts it from half the screen; Fallback
    // values are skipped by RestoreDefaults.
    static const std::vector<SettingValue> values = {
        {"CompressOptions", K::OptionBits, D::Written, int(DefaultCompressOptions), "", false,
         "where compressed files go and how originals are kept"},
        {"MoveFolder", K::Text, D::Written, 0, "", false, "folder originals are kept in with coMove"},
        {"OtherFolder", K::Text, D::Written, 0, "", false, "folder compressed files go to with coOtherFolder"},
        {"Suffix", K::Text, D::Fallback, 0, DefaultSuffix.data(), false, "added to an original's name with coSuffix"},
        {"Recurse", K::Switch, D::Written, 1, "", false, "adding a folder also adds its sub folders"},
        {"AutoSaveLoad", K::Switch, D::Written, 1, "", false,
         "the automatic list is loaded at start and saved at exit"},
        {"VerifyPages", K::Switch, D::Written, 1, "", false,
         "each compressed file is checked against its original and not written when it differs"},
        {"Priority", K::PriorityLevel, D::Written, 0, "", false, "thread priority level"},
        {"ShowTips", K::Switch, D::Fallback, 1, "", false, "show the tip of the day at start-up"},
        {"ScriptExt", K::Text, D::Fallback, 0, "*.js", false,
         "file patterns of the script format of older tag settings"},
        {"StyleExt", K::Text, D::Fallback, 0, "*.css", false,
         "file patterns of the style format of older tag settings"},
        {"MainForm/Width", K::Number, D::Written, 600, "", false, "main window width"},
        {"MainForm/Height", K::Number, D::Written, 450, "", false, "main window height"},
        {"MainForm/Left", K::Number, D::Centred, 300, "", false, "main window left edge"},
        {"MainForm/Top", K::Number, D::Centred, 225, "", true, "main window top edge"},
        {"MainForm/Column 1", K::Number, D::Written, 130, "", false, "width of the Filename column"},
        {"MainForm/Column 2", K::Number, D::Written, 150, "", false, "width of the Path column"},
        {"MainForm/Column 3", K::Number, D::Written, 70, "", false, "width of the Size column"},
        {"MainForm/Column 4", K::Number, D::Written, 110, "", false, "width of the Modified column"},
        {"MainForm/Column 5", K::Number, D::Written, 128, "", false, "width of the Status column"},
        {"MainForm/Theme", K::ThemeName, D::Fallback, 0, "Default", false, "look of menu bar and toolbar"},
        {"OptionsForm/Width", K::Number, D::Written, 350, "", false, "options dialog width"},
        {"OptionsForm/Height", K::Number, D::Written, 450, "", false, "options dialog height"},
        {"OptionsForm/Left", K::Number, D::Centred, 175, "", false, "options dialog left edge"},
        {"OptionsForm/Top", K::Number, D::Centred, 225, "", true, "options dialog top edge"},
    };
    return values;
}

int DefaultNumberOf(const char* key) {
    // Exact, case-sensitive match; an unknown key gives 0, and DefaultTextOf gives an empty text.
    for (const SettingValue& value : SettingValues())
        if (std::strcmp(value.Key, key) == 0) return value.Number;
    return 0;
}

QString DefaultTextOf(const char* key) {
    for (const SettingValue& value : SettingValues())
        if (std::strcmp(value.Key, key) == 0) return QString::fromUtf8(value.Text);
    return {};
}

const SettingValue* FindSettingValue(const QString& name) {
    for (const SettingValue& value : SettingValues())
        if (name.compare(QLatin1String(value.Key), Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
}

QVariant DefaultValue(const SettingValue& value, const std::optional<QSize>& primaryScreen) {
    switch (value.Kind) {
        case ValueKind::Text:
            // The one text default that depends on the platform.
            if (qstrcmp(value.Key, "MoveFolder") == 0) return DefaultMoveFolder();
            return QString::fromLatin1(value.Text);
        case ValueKind::ThemeName:
            return QString::fromLatin1(value.Text);
        default:
            break;
    }
    // Non-centred defaults of every other kind are their Number, as an int QVariant.
    if (value.Use != DefaultUse::Centred) return value.Number;
    if (!primaryScreen) return {};
    // Half the screen, as an unsigned shift, less half the window.
    const auto extent = static_cast<std::uint32_t>(value.Vertical ? primaryScreen->height() : primaryScreen->width());
    // With a 1920×1080 screen MainForm/Left is 960 - 300 = 660 and MainForm/Top, which is
    // vertical, is 540 - 225 = 315.
    return static_cast<int>(extent >> 1) - value.Number;
}

std::optional<int> StoredNumber(const QVariant& stored) {
    // Integers and strings both go through their decimal text, so a stored string " 12 " reads as
    // 12 but "0x10" is refused; other types such as double give none.
    switch (stored.typeId()) {
        case QMetaType::Bool:
            return stored.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::QString:
            return ParseDword(stored.toString());
        default:
            return std::nullopt;
    }
}

std::optional<bool> StoredSwitch(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QString) {
        // A settings file written by QVariant(bool) says true or false.
        const QString text = stored.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    }
    // Any other string must be a number; non-zero means on.
    if (const std::optional<int> number = StoredNumber(stored)) return *number != 0;
    return std::nullopt;
}

std::optional<QString> StoredText(const QVariant& stored) {
    // Only strings count as text; a value stored as any other type is a wrong type.
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

std::optional<QVariant> StoredValue(const SettingValue& value, const QVariant& stored) {
    // Priority levels, option bits and plain numbers all become int QVariants here, without the
    // range checks of ParseSettingText.
    switch (value.Kind) {
        case ValueKind::Text:
        case ValueKind::ThemeName:
            if (const auto text = StoredText(stored)) return QVariant(*text);
            return std::nullopt;
        case ValueKind::Switch:
            if (const auto on = StoredSwitch(stored)) return QVariant(*on);
            return std::nullopt;
        default:
            if (const auto number = StoredNumber(stored)) return QVariant(*number);
            return std::nullopt;
    }
}

ParsedValue ParseSettingText(const SettingValue& value, const QString& text) {
    switch (value.Kind) {
        case ValueKind::Text:
            // Text is taken exactly as given, spaces included.
            return {QVariant(text), {}};
        case ValueKind::ThemeName:
            // The theme is stored in the table's spelling: "officexp" becomes "OfficeXP".
            for (const char* theme : ThemeNames)
                if (text.compare(QLatin1String(theme), Qt::CaseInsensitive) == 0)
                    return {QVariant(QString::fromLatin1(theme)), {}};
            return Refuse(
                QStringLiteral("'%1' is not a theme; the themes are Default, OfficeXP and Stripes").arg(text));
        case ValueKind::Switch: {
            const QString word = text.trimmed().toLower();
            // The words are trimmed and lower-cased first; the answer is the int 1 or 0.
            for (const char* on : {"1", "true", "yes", "on"})
                if (word == QLatin1String(on)) return {QVariant(1), {}};
            for (const char* off : {"0", "false", "no", "off"})
                if (word == QLatin1String(off)) return {QVariant(0), {}};
            return Refuse(
                QStringLiteral("'%1' is not a switch: give 1 or 0 (true or false, yes or no, on or off)").arg(text));
        }
        case ValueKind::PriorityLevel:
            return ParsePriority(text);
        case ValueKind::OptionBits:
            return ParseOptionBits(text);
        case ValueKind::Number: {
            // Positions may lie left of or above the screen; sizes may not be negative.
            bool ok = false;
            const qlonglong number = text.trimmed().toLongLong(&ok);
            // Centred values are positions and may be negative, while every other number starts at
            // 0, so "-5" is refused for MainForm/Width and accepted for MainForm/Left. Only
            // decimal is read here.
            const qlonglong lowest = value.Use == DefaultUse::Centred ? std::numeric_limits<std::int32_t>::min() : 0;
            if (!ok) return Refuse(QStringLiteral("'%1' is not a whole number").arg(text));
            if (number < lowest || number > std::numeric_limits<std::int32_t>::max())
                return Refuse(QStringLiteral("%1 is out of range: give a whole number from %2 to 2147483647")
                                  .arg(number)
                                  .arg(lowest));
            return {QVariant(static_cast<int>(number)), {}};
        }
    }
    // Reached only by a kind not handled above.
    return Refuse(QStringLiteral("cannot be set"));
}

QString FormatSettingValue(const SettingValue& value, const QVariant& used) {
    switch (value.Kind) {
        case ValueKind::Text:
        case ValueKind::ThemeName:
            // Quotes inside the text are not escaped.
            return QLatin1Char('"') + used.toString() + QLatin1Char('"');
        case ValueKind::Switch:
            return used.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case ValueKind::PriorityLevel: {
            const PriorityLevel* level = FindPriorityLevel(used.toInt());
            // Shows the number with its level's name, or "not a level" for an unknown number.
            return QStringLiteral("%1 (%2)")
                .arg(used.toInt())
                .arg(level != nullptr ? QLatin1String(level->Name) : QLatin1String("not a level"));
        }
        case ValueKind::OptionBits: {
            const auto bits = static_cast<std::uint32_t>(used.toInt());
            QStringList names;
            for (const OptionBitName& option : CompressOptionNames)
                if ((bits & option.Bit) != 0) names << QLatin1String(option.Name);
            // Bits outside AllCompressOptions are shown together as one hex number after the
            // names.
            if ((bits & ~AllCompressOptions) != 0)
                names << QStringLiteral("0x%1").arg(bits & ~AllCompressOptions, 0, 16);
            // No bits at all shows as "0 (none)".
            return QStringLiteral("%1 (%2)").arg(bits).arg(names.isEmpty() ? QStringLiteral("none")
                                                                           : names.join(QLatin1Char(' ')));
        }
        case ValueKind::Number:
            return QString::number(used.toInt());
    }
    // Reached only by a kind not handled above; the value is shown as plain text.
    return used.toString();
}

QString InvalidDataTypeMessage(const QString& key) { return QStringLiteral("Invalid data type for '%1'").arg(key); }

QString OutOfRangeMessage(const QString& key) {
    return QStringLiteral("Value out of range for '%1'; its default is used").arg(key);
}

}  // namespace trimora::app
