/*
 * Runs the built trimora-cli as a child process and checks its `settings` and `associate` commands
 * end to end: the text each run prints, the exit status it answers and the files it leaves in an
 * isolated home. Each test makes a fresh IsolatedHome, whose environment the child inherits, then
 * calls RunCli one or more times. Later runs see the files that earlier runs wrote, so the order
 * of the runs within a test matters. Row rebuilds one formatted line of `settings show` so that
 * output can be matched exactly. Three parameter tables cover accepted values, refused values and
 * usage errors.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "default_rules.h"
#include "isolated_home.h"

namespace trimora {
namespace {

using test::IsolatedHome;

// Status is the child's exit code, or -1 when it did not exit normally (for example when a signal
// ended it). Out and Err hold the whole text it wrote to standard output and standard error.
struct RunResult {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs a trimora-cli (the one built here unless another is named) in this
// process's environment, which IsolatedHome set.
RunResult RunCli(const IsolatedHome& home, const std::string& arguments,
                 const std::string& program = TRIMORA_CLI_PATH) {
    // std::system cannot capture output, so both streams go to files in the home, and each run
    // overwrites them. The arguments reach the shell unquoted, so each table string carries its
    // own shell quoting, as the single quotes in the tables show.
    const std::string out = home / "stdout", err = home / "stderr";
    const std::string command = program + " " + arguments + " >" + out + " 2>" + err;
    // std::system answers a wait status rather than the exit code; WIFEXITED and WEXITSTATUS
    // unpack it.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadText(out), test::ReadText(err)};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line of `settings show`.
std::string Row(std::string name, std::string source, const std::string& value) {
    // The name column is padded to at least 18 bytes but never cut, so a longer name simply pushes
    // the rest right. The source column is always exactly 9 bytes, so "stored" gains three spaces
    // and a longer word would be cut. For example, Row("Recurse", "stored", "0") gives "Recurse",
    // 11 spaces, two more spaces, "stored   0" and a newline.
    name.resize(std::max<std::size_t>(name.size(), 18), ' ');
    source.resize(9, ' ');
    return name + "  " + source + value + "\n";
}

// The window program of this build folder: gui/trimora, not a trimora beside
// trimora-cli in cli/, where none is.
std::string BuildWindowProgram() {
    // weakly_canonical folds the ".." against the cli folder even where gui/trimora does not
    // exist, so the expected path is the same whether or not the window program has been built.
    return std::filesystem::weakly_canonical(std::filesystem::path(TRIMORA_CLI_PATH).parent_path() / "../gui/trimora")
        .string();
}

// Stand-ins for the desktop's update tools, so that a test sees only the files
// trimora-cli writes.
void UseFakeUpdateTools(IsolatedHome& home) {
    std::filesystem::create_directories(home / "bin");
    for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
        const std::string path = home / (std::string("bin/") + tool);
        test::WriteText(path, "#!/bin/sh\necho \"${0##*/} $*\" >> \"" + (home / "tools.log") + "\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // After this call PATH holds only bin, so the child finds these scripts by name and no system
    // tool of the same name.
    home.Set("PATH", home / "bin");
}

// The association stays with the window's first start, `associate on` and
// `settings reset`: a build server has no desktop.
TEST(CliSettings, FirstUseWritesTheDefaultsAndTheTagSettingsButNoAssociation) {
    IsolatedHome home;
    UseFakeUpdateTools(home);
    // The first run against an empty home performs the first use, so both its standard error
    // messages and the files it wrote are checked here.
    const RunResult first = RunCli(home, "settings show");
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_TRUE(Contains(first.Err, "first use: wrote the default settings to " + (home / "trimora/Trimora.conf")))
        << first.Err;
    // Each line is matched with its source column: "stored" for the values first use put in the
    // file, and "default" for Suffix.
    EXPECT_TRUE(Contains(first.Out, Row("CompressOptions", "stored", "40 (coRecycle coMove)"))) << first.Out;
    EXPECT_TRUE(Contains(first.Out, Row("Suffix", "default", "\".bak\"")));
    EXPECT_TRUE(Contains(first.Out, Row("MainForm/Toolbar", "stored",
                                        "CompressCmd, -, CropCmd, DeleteCmd, -, AddDirCmd, ClearCmd, LoadListCmd, "
                                        "SaveListCmd, -, PreviewCmd")));
    EXPECT_TRUE(Contains(first.Out, Row("VerifyPages", "stored", "1"))) << first.Out;
    EXPECT_TRUE(Contains(first.Err, "first use: wrote the modern rules")) << first.Err;
    // The rule file must equal the built-in modern set byte for byte.
    const auto rules = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(test::ReadText(home / "trimora/trimora.nti"), std::string(rules.begin(), rules.end()));
    EXPECT_FALSE(std::filesystem::exists(home / "data/applications/trimora.desktop"));
    EXPECT_FALSE(std::filesystem::exists(home / "data/mime"));
    EXPECT_FALSE(Contains(first.Err, "associated"));

    // A second run must find the first use already done: it writes nothing to standard error and
    // gives the same listing.
    const RunResult second = RunCli(home, "settings show");
    EXPECT_EQ(second.Status, 0);
    EXPECT_EQ(second.Err, "");
    EXPECT_EQ(second.Out, first.Out);
}

// Shown holds "NAME = VALUE", and the test splits it at the first " = " to rebuild the show line.
struct SetCase {
    const char* Arguments;
    const char* Shown;  // what set prints
    // PrintTo makes gtest name a failing case by its argument text rather than by a byte dump of
    // the struct.
    friend void PrintTo(const SetCase& c, std::ostream* out) { *out << c.Arguments; }
};

class CliSettingsSet : public testing::TestWithParam<SetCase> {};

TEST_P(CliSettingsSet, StoresTypedValues) {
    IsolatedHome home;
    // The arguments keep their shell quoting. For example, 'MainForm/Column 3' reaches trimora-cli
    // as one word that contains a space.
    const RunResult set = RunCli(home, std::string("settings set ") + GetParam().Arguments);
    ASSERT_EQ(set.Status, 0) << set.Err;
    EXPECT_EQ(set.Out, std::string(GetParam().Shown) + "\n");
    // The value is stored: show lists it as such.
    const std::string name = std::string(GetParam().Shown).substr(0, std::string(GetParam().Shown).find(" = "));
    const std::string value = std::string(GetParam().Shown).substr(name.size() + 3);
    const RunResult shown = RunCli(home, "settings show");
    EXPECT_TRUE(Contains(shown.Out, Row(name, "stored", value))) << shown.Out;
}

// The rows show what set accepts. A name matches in any case (compressoptions), and a number may
// be written in hex (0x11 is 17). Options may be joined with + or listed with commas, with or
// without the co prefix. A switch takes words such as off and yes, and a theme name is stored in
// its listed case. Text keeps its outer spaces, and '' stores an empty string.
INSTANTIATE_TEST_SUITE_P(
    Values, CliSettingsSet,
    testing::Values(SetCase{"CompressOptions coRecycle+coMove", "CompressOptions = 40 (coRecycle coMove)"},
                    SetCase{"compressoptions 0x11", "CompressOptions = 17 (coOtherFolder coSuffix)"},
                    SetCase{"CompressOptions 'Delete, PreserveDirs'", "CompressOptions = 6 (coPreserveDirs coDelete)"},
                    SetCase{"Priority 'below normal'", "Priority = -1 (Below Normal)"},
                    SetCase{"Priority -15", "Priority = -15 (Idle)"}, SetCase{"Recurse off", "Recurse = 0"},
                    SetCase{"ShowTips yes", "ShowTips = 1"},
                    SetCase{"MainForm/Theme stripes", "MainForm/Theme = \"Stripes\""},
                    SetCase{"'MainForm/Column 3' 95", "MainForm/Column 3 = 95"},
                    SetCase{"MainForm/Left -120", "MainForm/Left = -120"},
                    SetCase{"ScriptExt '*.js;*.mjs'", "ScriptExt = \"*.js;*.mjs\""},
                    SetCase{"MoveFolder ' /srv/a, b/ '", "MoveFolder = \" /srv/a, b/ \""},
                    SetCase{"OtherFolder ''", "OtherFolder = \"\""}));

// Error is a part of the expected standard error text, not all of it.
struct RefusedCase {
    const char* Arguments;
    const char* Error;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Arguments; }
};

class CliSettingsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(CliSettingsRefused, WithAClearErrorAndNothingChanged) {
    IsolatedHome home;
    // This first show creates the file, so the byte comparison after the refused set proves the
    // refused set left the file untouched.
    ASSERT_EQ(RunCli(home, "settings show").Status, 0);
    const std::string before = test::ReadText(home / "trimora/Trimora.conf");
    const RunResult refused = RunCli(home, std::string("settings set ") + GetParam().Arguments);
    // Status 2 marks a refused value or a usage error, unlike the status 1 of a set that could not
    // be applied, which the later tests check.
    EXPECT_EQ(refused.Status, 2);
    EXPECT_TRUE(Contains(refused.Err, GetParam().Error)) << refused.Err;
    EXPECT_EQ(test::ReadText(home / "trimora/Trimora.conf"), before);
}

// The Suffix row uses the shell's printf to pass the lone byte 0xFF, which is not UTF-8. A set
// given only a name is refused with the same status. Numbers outside a setting's range, words that
// are not numbers and names the tool does not list are each refused with their own message.
INSTANTIATE_TEST_SUITE_P(
    Values, CliSettingsRefused,
    testing::Values(RefusedCase{"NoSuch 1", "unknown setting 'NoSuch'"},
                    RefusedCase{"mru/1 /x.lst", "unknown setting 'mru/1'"},
                    RefusedCase{"CompressOptions 64", "64 has bits outside the six options"},
                    RefusedCase{"CompressOptions coDelete+coMove", "exactly one of coDelete, coSuffix and coMove"},
                    RefusedCase{"CompressOptions coRecycle", "exactly one of coDelete, coSuffix and coMove"},
                    RefusedCase{"CompressOptions coMove+bogus", "'bogus' is not an option name"},
                    RefusedCase{"Priority 7", "'7' is not a priority level"},
                    RefusedCase{"Recurse maybe", "'maybe' is not a switch"},
                    RefusedCase{"MainForm/Width -1", "-1 is out of range"},
                    RefusedCase{"MainForm/Height 3000000000", "3000000000 is out of range"},
                    RefusedCase{"MainForm/Width wide", "'wide' is not a whole number"},
                    RefusedCase{"MainForm/Theme Blue", "'Blue' is not a theme"},
                    RefusedCase{"Suffix \"$(printf '\\377')\"", "the value for Suffix is not UTF-8 text"},
                    RefusedCase{"Recurse", "set takes NAME and VALUE"}));

// A stored value that cannot be read as its type is listed with the source "invalid" and its
// default value, and one warning line names it. The other lines are shown as stored.
TEST(CliSettings, ShowMarksAValueOfTheWrongTypeAndShowsTheRest) {
    IsolatedHome home;
    std::filesystem::create_directories(home / "trimora");
    test::WriteText(home / "trimora/Trimora.conf", "[General]\nCompressOptions=lots\nRecurse=0\n");
    const RunResult shown = RunCli(home, "settings show");
    EXPECT_EQ(shown.Status, 0);
    EXPECT_TRUE(Contains(shown.Out, Row("CompressOptions", "invalid", "40 (coRecycle coMove)"))) << shown.Out;
    EXPECT_TRUE(Contains(shown.Out, Row("Recurse", "stored", "0")));
    EXPECT_EQ(shown.Err, "trimora-cli settings show: Invalid data type for 'CompressOptions'; its default is used\n");
}

TEST(CliSettings, ADamagedFileIsLeftAloneUntilReset) {
    IsolatedHome home;
    std::filesystem::create_directories(home / "trimora");
    const std::string damaged = "[General]\nCompressOptions=16\n[MainForm\nWidth=800\n";
    test::WriteText(home / "trimora/Trimora.conf", damaged);

    const RunResult shown = RunCli(home, "settings show");
    EXPECT_EQ(shown.Status, 0);
    EXPECT_TRUE(Contains(shown.Err, "is damaged (line 3)")) << shown.Err;
    EXPECT_TRUE(Contains(shown.Out, Row("CompressOptions", "stored", "16 (coSuffix)")));
    const RunResult set = RunCli(home, "settings set Recurse 0");
    EXPECT_EQ(set.Status, 1);
    EXPECT_TRUE(Contains(set.Err, "Recurse was not changed")) << set.Err;
    EXPECT_EQ(test::ReadText(home / "trimora/Trimora.conf"), damaged);

    const RunResult reset = RunCli(home, "settings reset");
    EXPECT_EQ(reset.Status, 0) << reset.Err;
    EXPECT_TRUE(Contains(reset.Out, "The damaged settings file is kept as " + (home / "trimora/Trimora.conf.damaged")));
    EXPECT_EQ(test::ReadText(home / "trimora/Trimora.conf.damaged"), damaged);
    EXPECT_EQ(RunCli(home, "settings set Recurse 0").Status, 0);
}

TEST(CliSettings, AnUnwritableStoreFailsClearly) {
    IsolatedHome home;
    test::WriteText(home / "blocker", "x");
    // TRIMORA_HOME points below a regular file, so the settings folder cannot be created. Set must
    // name the path it tried, fail with status 1 and leave the file as it was.
    home.Set("TRIMORA_HOME", home / "blocker/trimora");
    const RunResult set = RunCli(home, "settings set Recurse 0");
    EXPECT_EQ(set.Status, 1);
    EXPECT_TRUE(Contains(set.Err, "Cannot write the settings to " + (home / "blocker/trimora/Trimora.conf")))
        << set.Err;
    EXPECT_EQ(test::ReadText(home / "blocker"), "x");
}

TEST(CliSettings, ResetWritesEveryDefaultAgainAndKeepsEditedTagSettings) {
    IsolatedHome home;
    UseFakeUpdateTools(home);
    // Four changes come before the reset: two stored settings, the association switched off and
    // the rule file overwritten. The reset must bring back the stored defaults (MoveFolder returns
    // to "backup/"), keep the edited rules in trimora.nti.bak and put the association back in
    // place.
    ASSERT_EQ(RunCli(home, "settings set CompressOptions coSuffix").Status, 0);
    ASSERT_EQ(RunCli(home, "settings set MoveFolder /elsewhere/").Status, 0);
    ASSERT_EQ(RunCli(home, "associate off").Status, 0);
    test::WriteText(home / "trimora/trimora.nti", "edited");

    const RunResult reset = RunCli(home, "settings reset");
    EXPECT_EQ(reset.Status, 0) << reset.Err;
    EXPECT_TRUE(Contains(reset.Out, "The tag settings there before are kept as " + (home / "trimora/trimora.nti.bak")));
    EXPECT_EQ(test::ReadText(home / "trimora/trimora.nti.bak"), "edited");
    const RunResult shown = RunCli(home, "settings show");
    EXPECT_TRUE(Contains(shown.Out, Row("CompressOptions", "stored", "40 (coRecycle coMove)")));
    EXPECT_TRUE(Contains(shown.Out, Row("MoveFolder", "stored", "\"backup/\"")));
    EXPECT_TRUE(Contains(RunCli(home, "associate status").Out, "*.lst association: in place\n"));
}

TEST(CliAssociate, RoundTripLeavesOtherProgramsFilesAsTheyWere) {
    IsolatedHome home;
    UseFakeUpdateTools(home);
    std::filesystem::create_directories(home / "data/applications");
    std::filesystem::create_directories(home / "data/mime/packages");
    test::WriteText(home / "data/applications/listview.desktop", "[Desktop Entry]\nName=List View\nExec=listview %f\n");
    test::WriteText(home / "data/applications/mimeapps.list", "[Default Applications]\ntext/x-list=listview.desktop\n");
    test::WriteText(home / "data/mime/packages/listview.xml", "<mime-info/>\n");
    // Another program's files are snapshotted before an on/off round trip and compared after it.
    // Any change that `associate on` makes under data/, mimeapps.list included, must therefore be
    // undone by `associate off`.
    const auto before = test::Snapshot(home / "data");

    EXPECT_TRUE(Contains(RunCli(home, "associate status").Out, "*.lst association: not in place\n"));
    const RunResult on = RunCli(home, "associate on");
    EXPECT_EQ(on.Status, 0) << on.Err;
    EXPECT_TRUE(Contains(on.Out, "*.lst association: in place\n"));
    const RunResult status = RunCli(home, "associate status");
    EXPECT_EQ(status.Status, 0);
    // Status lists the two files the association wrote and the program they start, with the
    // build's own window program marked "(build folder)".
    EXPECT_EQ(status.Out, "*.lst association: in place\n  " + (home / "data/mime/packages/trimora.xml") + "\n  " +
                              (home / "data/applications/trimora.desktop") + "\n  program: " + BuildWindowProgram() +
                              " (build folder)\n");
    const RunResult off = RunCli(home, "associate off");
    EXPECT_EQ(off.Status, 0) << off.Err;
    EXPECT_TRUE(Contains(off.Out, "*.lst association: not in place\n"));

    EXPECT_EQ(test::Snapshot(home / "data"), before);
    // The association needs no settings: no first use happened.
    EXPECT_FALSE(std::filesystem::exists(home / "trimora/Trimora.conf"));
}

// The same trimora-cli copied into an installation's bin folder associates
// the trimora installed beside it, and says so.
TEST(CliAssociate, InstalledItStartsTheTrimoraBesideIt) {
    IsolatedHome home;
    UseFakeUpdateTools(home);
    const std::string bin = home / "prefix/bin";
    std::filesystem::create_directories(bin);
    // The copy run from prefix/bin picks its window program by its own location,
    // prefix/bin/trimora, which is never created here. weakly_canonical therefore serves only to
    // build the same absolute text that trimora-cli prints.
    std::filesystem::copy_file(TRIMORA_CLI_PATH, bin + "/trimora-cli");
    const std::string installed = std::filesystem::weakly_canonical(bin + "/trimora").string();

    const RunResult on = RunCli(home, "associate on", bin + "/trimora-cli");
    EXPECT_EQ(on.Status, 0) << on.Err;
    EXPECT_TRUE(Contains(on.Out, "\n  program: " + installed + " (installed)\n")) << on.Out;
    const std::string entry = test::ReadText(home / "data/applications/trimora.desktop");
    EXPECT_TRUE(Contains(entry, "\nTryExec=" + installed + "\n")) << entry;
    EXPECT_TRUE(Contains(entry, "\nExec=" + installed + " %f\n")) << entry;
    // The desktop entry names that program in TryExec and in two Exec lines, one of which passes
    // /c before the file.
    EXPECT_TRUE(Contains(entry, "\nExec=" + installed + " /c %f\n")) << entry;

    // The build's own trimora-cli finds the association of another program.
    const RunResult status = RunCli(home, "associate status");
    // The association written by the copy starts another program, so the build's own trimora-cli
    // reports it as not in place while naming its own window program.
    EXPECT_TRUE(Contains(status.Out, "*.lst association: not in place\n")) << status.Out;
    EXPECT_TRUE(Contains(status.Out, "\n  program: " + BuildWindowProgram() + " (build folder)\n")) << status.Out;
}

TEST(CliSettings, WithoutTrimoraHomeTheUsersFoldersAreUsed) {
    IsolatedHome home;
    // With TRIMORA_HOME unset, show prints the settings and tag settings paths it uses under the
    // home's config and data folders, and first use must create both files there.
    home.Set("TRIMORA_HOME", std::nullopt);
    const RunResult shown = RunCli(home, "settings show");
    ASSERT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_TRUE(Contains(shown.Out, "Settings:      " + (home / "config/Kestrova/Trimora.conf") + "\n")) << shown.Out;
    EXPECT_TRUE(Contains(shown.Out, "Tag settings:  " + (home / "data/Kestrova/Trimora/trimora.nti") + "\n"));
    EXPECT_TRUE(std::filesystem::exists(home / "config/Kestrova/Trimora.conf"));
    EXPECT_TRUE(std::filesystem::exists(home / "data/Kestrova/Trimora/trimora.nti"));
}

// Every case expects status 2, with Error as a part of standard error.
struct UsageCase {
    const char* Arguments;
    const char* Error;
    friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.Arguments; }
};

class CliSettingsUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliSettingsUsage, IsAUsageError) {
    IsolatedHome home;
    const RunResult result = RunCli(home, GetParam().Arguments);
    EXPECT_EQ(result.Status, 2);
    EXPECT_TRUE(Contains(result.Err, GetParam().Error)) << result.Err;
}

// Each row covers a command left without its subcommand, one given an unknown subcommand, or show
// given an extra argument.
INSTANTIATE_TEST_SUITE_P(Commands, CliSettingsUsage,
                         testing::Values(UsageCase{"settings", "missing show, set or reset"},
                                         UsageCase{"settings frob", "unknown settings command 'frob'"},
                                         UsageCase{"settings show extra", "show takes no arguments"},
                                         UsageCase{"associate", "give one of on, off and status"},
                                         UsageCase{"associate maybe", "unknown associate command 'maybe'"}));

}  // namespace
}  // namespace trimora
