/*
 * Tests the first-start and restore-defaults paths through the settings store and the rule file.
 * RunFirstStart writes every default, the built-in rules unless a rule file is already there, and
 * the association unless told to leave it; once settings exist, it returns nothing.
 * RestoreDefaults either adds only the missing values or overwrites them all, keeping replaced
 * rules as ".bak" and a damaged settings file as ".damaged". Each test builds an IsolatedHome
 * first and rereads through a fresh SettingsStore, so the checks see what reached the file rather
 * than what one store holds.
 */
#include <gtest/gtest.h>

#include "app_paths.h"
#include "default_rules.h"
#include "isolated_home.h"
#include "restore_defaults.h"

namespace trimora::app {
namespace {

using test::IsolatedHome;

// What a new user gets: the modern set.
std::string BuiltInRules() {
    // Turned into a std::string so it compares directly with what test::ReadText returns for the
    // rule file.
    const auto bytes = BuiltInRuleBytes(BuiltInSet::Modern);
    return {bytes.begin(), bytes.end()};
}

LstAssociation TestAssociation() { return LstAssociation::ForProgram("/opt/trimora/trimora"); }

// Reads "Button 0", "Button 1", … up to the first index that is missing. The count check then
// catches any other key in the group: with buttons 0 to 2 plus a stray "Button 4", the loop stops
// at 3 while childKeys gives 4, and the test fails.
QStringList StoredToolbar(QSettings& settings) {
    settings.beginGroup("MainForm/Toolbar");
    QStringList buttons;
    for (int i = 0; settings.contains(QStringLiteral("Button %1").arg(i)); ++i)
        buttons << settings.value(QStringLiteral("Button %1").arg(i)).toString();
    // Taken before endGroup, because childKeys lists only the keys of the group that is current.
    const auto count = settings.childKeys().size();
    settings.endGroup();
    EXPECT_EQ(count, buttons.size()) << "values beyond the toolbar's buttons";
    return buttons;
}

TEST(RestoreDefaults, FirstStartWritesEveryDefault) {
    IsolatedHome home;
    SettingsStore store;
    // The window defaults are centred on this 1920x1080 screen: the main form's Left is
    // (1920-600)/2 = 660 and its Top (1080-450)/2 = 315; the options form's Left is (1920-350)/2 =
    // 785.
    const auto report = RunFirstStart(store, QSize(1920, 1080), TestAssociation());
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->Problems.isEmpty()) << report->Problems.join('\n').toStdString();
    EXPECT_TRUE(report->SettingsWritten && report->TagSettingsWritten && report->Associated);

    SettingsStore reopened;
    QSettings& settings = reopened.Settings();
    // Compared as strings, so a value that comes back as text and one that comes back as a number
    // both match.
    const std::map<QString, QVariant> expected = {{"CompressOptions", 40},     {"MoveFolder", "backup/"},
                                                  {"OtherFolder", ""},         {"Recurse", 1},
                                                  {"AutoSaveLoad", 1},         {"Priority", 0},
                                                  {"MainForm/Width", 600},     {"MainForm/Height", 450},
                                                  {"MainForm/Left", 660},      {"MainForm/Top", 315},
                                                  {"MainForm/Column 1", 130},  {"MainForm/Column 2", 150},
                                                  {"MainForm/Column 3", 70},   {"MainForm/Column 4", 110},
                                                  {"MainForm/Column 5", 128},  {"OptionsForm/Width", 350},
                                                  {"OptionsForm/Height", 450}, {"OptionsForm/Left", 785},
                                                  {"OptionsForm/Top", 315}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(settings.value(key).toString(), value.toString()) << key.toStdString();
    // These keys have no written default, so a first start must leave them out.
    for (const char* absent : {"Suffix", "ShowTips", "ScriptExt", "StyleExt", "MainForm/Theme"})
        EXPECT_FALSE(settings.contains(absent)) << absent;
    EXPECT_EQ(StoredToolbar(settings), DefaultToolbarButtons());
    EXPECT_EQ(test::ReadText(TagSettingsPath().toStdString()), BuiltInRules());
    EXPECT_TRUE(AssociateLst(false, false, TestAssociation()));

    // Read back as the main window does; the blank suffix is ".bak" and is
    // written so at exit.
    TrimoraSettings loaded;
    // The empty options and null argument load only what the store holds, which is what the
    // following checks rely on.
    LoadSettings(reopened, loaded, {}, nullptr);
    EXPECT_EQ(loaded.Suffix, ".bak");
    EXPECT_EQ(loaded.MainFormBounds, QRect(660, 315, 600, 450));
    ASSERT_TRUE(SaveSettings(reopened, loaded));
    EXPECT_EQ(SettingsStore().Settings().value("Suffix").toString(), ".bak");

    SettingsStore again;
    // A second start sees the settings the first one wrote and reports nothing.
    EXPECT_FALSE(RunFirstStart(again, QSize(1920, 1080), TestAssociation()).has_value());
}

// Rules written before the settings (by the command line's rules use, or
// kept from an earlier installation) are the user's word.
TEST(RestoreDefaults, FirstStartKeepsTagSettingsThatAreThere) {
    IsolatedHome home;
    // The data folder must exist before the classic rules can be written into it ahead of any
    // start.
    std::filesystem::create_directories(DataFolder().toStdString());
    const auto classic = DefaultRuleBytes();
    test::WriteText(TagSettingsPath().toStdString(), std::string(classic.begin(), classic.end()));
    SettingsStore store;
    // No screen size is given and the association step is left out, so only the rule file decides
    // TagSettingsWritten.
    const auto report = RunFirstStart(store, std::nullopt, TestAssociation(), AssociationStep::Leave);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->SettingsWritten);
    EXPECT_FALSE(report->TagSettingsWritten);
    EXPECT_EQ(test::ReadText(TagSettingsPath().toStdString()), std::string(classic.begin(), classic.end()));
    // Nothing was replaced, so no ".bak" copy of the rules may appear.
    EXPECT_FALSE(std::filesystem::exists((TagSettingsPath() + ".bak").toStdString()));
}

TEST(RestoreDefaults, FirstStartCanLeaveTheAssociationToTheDesktop) {
    IsolatedHome home;
    SettingsStore store;
    const auto report = RunFirstStart(store, std::nullopt, TestAssociation(), AssociationStep::Leave);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->SettingsWritten && report->TagSettingsWritten);
    EXPECT_FALSE(report->Associated);
    EXPECT_EQ(test::ReadText(TagSettingsPath().toStdString()), BuiltInRules());
    // Leaving the association means neither the desktop entry nor the MIME package file is
    // created.
    EXPECT_FALSE(std::filesystem::exists(TestAssociation().DesktopFile().toStdString()));
    EXPECT_FALSE(std::filesystem::exists(TestAssociation().MimePackageFile().toStdString()));
}

struct ScreenCase {
    int Width, Height, Left, Top;
    // Makes gtest name each case by its screen size, as in "1024x768".
    friend void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.Width << 'x' << c.Height; }
};

class CentredDefaults : public testing::TestWithParam<ScreenCase> {};

// Traced with the 600x450 main window: 1024-600 = 424 halves to 212, and 1025-600 = 425 also gives
// 212 because the odd bit is dropped. A 500x400 screen gives -100 and -50, which halve to -50 and
// -25, putting the window partly off screen.
TEST_P(CentredDefaults, HalveTheScreenAsAnUnsignedShift) {
    const ScreenCase& c = GetParam();
    const SettingValue* left = FindSettingValue("MainForm/Left");
    const SettingValue* top = FindSettingValue("MainForm/Top");
    EXPECT_EQ(DefaultValue(*left, QSize(c.Width, c.Height)).toInt(), c.Left);
    EXPECT_EQ(DefaultValue(*top, QSize(c.Width, c.Height)).toInt(), c.Top);
    // Without a screen size, Left has no default at all; this is why an overwriting restore with
    // no display removes the stored positions.
    EXPECT_FALSE(DefaultValue(*left).isValid());
}

INSTANTIATE_TEST_SUITE_P(Screens, CentredDefaults,
                         testing::Values(ScreenCase{1024, 768, 212, 159}, ScreenCase{1025, 769, 212, 159},
                                         ScreenCase{500, 400, -50, -25}));

TEST(RestoreDefaults, WithoutOverwriteAddsOnlyWhatIsMissing) {
    IsolatedHome home;
    {
        SettingsStore store;
        QSettings& settings = store.Settings();
        settings.setValue("CompressOptions", 16);
        settings.setValue("MainForm/Width", 900);
        // A value that is not a number still counts as present, so a restore without overwriting
        // must keep it as it is.
        settings.setValue("MainForm/Column 1", "not a number");
        settings.beginGroup("MainForm");
        // Written inside the MainForm group so the buttons land in MainForm/Toolbar, where
        // StoredToolbar reads them; the empty string is kept as an entry of its own.
        SaveToolbar(settings, {"CropCmd", "", "DeleteCmd"});
        settings.endGroup();
        // The store is synced and then dropped before the restore, so the restore reads these
        // values from the file.
        ASSERT_TRUE(store.Sync());
    }
    SettingsStore store;
    const RestoreReport report = RestoreDefaults(store, false, QSize(1024, 768), TestAssociation());
    EXPECT_TRUE(report.Problems.isEmpty());
    SettingsStore reopened;
    QSettings& settings = reopened.Settings();
    EXPECT_EQ(settings.value("CompressOptions").toInt(), 16);
    EXPECT_EQ(settings.value("MainForm/Width").toInt(), 900);
    EXPECT_EQ(settings.value("MainForm/Column 1").toString(), "not a number");
    // Left was missing, so it is filled from the 1024x768 screen: (1024-600)/2 = 212.
    EXPECT_EQ(settings.value("MainForm/Left").toInt(), 212);
    EXPECT_EQ(settings.value("MoveFolder").toString(), "backup/");
    // A toolbar the user arranged is one value: it is not filled up with defaults.
    EXPECT_EQ(StoredToolbar(settings), QStringList({"CropCmd", "", "DeleteCmd"}));
    EXPECT_FALSE(AssociateLst(false, false, TestAssociation()));
    EXPECT_EQ(test::ReadText(TagSettingsPath().toStdString()), BuiltInRules());
}

TEST(RestoreDefaults, WithOverwriteRewritesEverythingAndKeepsWhatItReplaces) {
    IsolatedHome home;
    std::filesystem::create_directories(DataFolder().toStdString());
    // Any text serves here; the test checks only that it comes back byte for byte from the ".bak"
    // copy.
    test::WriteText(TagSettingsPath().toStdString(), "TR3 edited rules");
    {
        SettingsStore store;
        QSettings& settings = store.Settings();
        settings.setValue("CompressOptions", 16);
        settings.setValue("Suffix", ".orig");
        settings.setValue("MainForm/Left", 5000);
        settings.setValue("OptionsForm/Top", 7);
        settings.beginGroup("MainForm");
        // Fourteen buttons are stored, so after the reset the count check in StoredToolbar also
        // proves that no key beyond the default buttons is left over.
        SaveToolbar(settings, QStringList(14, "CropCmd"));
        settings.endGroup();
        ASSERT_TRUE(store.Sync());
    }
    SettingsStore store;
    // No display: the windows' stored positions go, so they open centred.
    const RestoreReport report = RestoreDefaults(store, true, std::nullopt, TestAssociation());
    EXPECT_TRUE(report.Problems.isEmpty()) << report.Problems.join('\n').toStdString();
    // The report names the copy of the rules it replaced, so the caller can show where they went.
    EXPECT_EQ(report.OldTagSettingsKeptAs, TagSettingsPath() + ".bak");
    EXPECT_EQ(test::ReadText((TagSettingsPath() + ".bak").toStdString()), "TR3 edited rules");
    EXPECT_EQ(test::ReadText(TagSettingsPath().toStdString()), BuiltInRules());

    SettingsStore reopened;
    QSettings& settings = reopened.Settings();
    EXPECT_EQ(settings.value("CompressOptions").toInt(), 40);
    EXPECT_EQ(settings.value("Suffix").toString(), ".orig");  // has no default to go back to
    EXPECT_FALSE(settings.contains("MainForm/Left"));
    EXPECT_FALSE(settings.contains("OptionsForm/Top"));
    // On overwrite the stored toolbar is replaced as a whole, unlike the non-overwriting case
    // where an arranged toolbar stays.
    EXPECT_EQ(StoredToolbar(settings), DefaultToolbarButtons());
    EXPECT_TRUE(AssociateLst(false, false, TestAssociation()));
}

TEST(RestoreDefaults, WithOverwriteSetsADamagedSettingsFileAside) {
    IsolatedHome home;
    const std::string conf = TrimoraHomeSettingsFile().toStdString();
    std::filesystem::create_directories(std::filesystem::path(conf).parent_path());
    // The group header "[MainForm" is never closed, which makes the file unreadable as settings.
    test::WriteText(conf, "CompressOptions=16\n[MainForm\n");
    {
        SettingsStore store;
        // Some settings file already exists, so this is not a first start, even though the file is
        // damaged.
        EXPECT_FALSE(RunFirstStart(store, std::nullopt, TestAssociation()).has_value());
        // Without overwriting, a damaged file is neither rewritten nor moved; the failure only
        // shows up in Problems.
        const RestoreReport added = RestoreDefaults(store, false, std::nullopt, TestAssociation());
        EXPECT_FALSE(added.SettingsWritten);
        EXPECT_FALSE(added.Problems.isEmpty());
        EXPECT_EQ(test::ReadText(conf), "CompressOptions=16\n[MainForm\n");
    }
    SettingsStore store;
    const RestoreReport reset = RestoreDefaults(store, true, std::nullopt, TestAssociation());
    EXPECT_TRUE(reset.SettingsWritten);
    // Overwriting moves the damaged file aside under ".damaged" before writing the defaults, so
    // its text survives unchanged.
    EXPECT_EQ(reset.DamagedSettingsKeptAs.toStdString(), conf + ".damaged");
    EXPECT_EQ(test::ReadText(conf + ".damaged"), "CompressOptions=16\n[MainForm\n");
    EXPECT_EQ(SettingsStore().Settings().value("CompressOptions").toInt(), 40);
}

TEST(RestoreDefaults, AnUnwritableDataFolderIsReportedNotFatal) {
    IsolatedHome home;
    // A plain file named "blocker" sits where the home path expects a folder, so neither the
    // settings folder nor the data folder beneath it can be created.
    test::WriteText(home / "blocker", "x");
    home.Set("TRIMORA_HOME", home / "blocker/trimora");
    SettingsStore store;
    const RestoreReport report = RestoreDefaults(store, false, std::nullopt, TestAssociation());
    EXPECT_FALSE(report.TagSettingsWritten);
    EXPECT_FALSE(report.SettingsWritten);
    // One problem for the settings and one for the rule file; the restore reports both and returns
    // instead of stopping at the first.
    EXPECT_EQ(report.Problems.size(), 2);
    EXPECT_EQ(test::ReadText(home / "blocker"), "x");
}

}  // namespace
}  // namespace trimora::app
