/*
 * Tests the rules commands of trimora-cli (default, convert, show, import and use) and the --rules
 * option of the file and compress commands. Each test runs the tool inside a TempDir and checks
 * the written rule files byte for byte against BuiltInRuleBytes or DefaultRuleBytes, loads them
 * through TTrimora, or compares printed text and exit status. Tr2Record builds records in the
 * older TR2 layout for convert to read, and RunAtHome points every home and data folder into the
 * TempDir so that "rules use" writes only there. Parameterised tables cover refused import texts
 * and the exit status of each misuse.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "default_rules.h"
#include "cli_test_support.h"
#include "trimora.h"

namespace trimora {
namespace {

using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

using test::CliResult;

// Runs the tool with dir through test::RunTrimoraCli, with nothing on standard input.
CliResult RunCli(const TempDir& dir, const std::string& arguments) { return test::RunTrimoraCli(dir, arguments); }

// Builds one 284-byte TR2 record, zero-filled. Byte 0 holds the name's length and the name starts
// at byte 1, so a name must fit in bytes 1 to 23. The low 16 bits of flags go to bytes 24 and 25,
// low byte first. The pattern's length is at byte 28 and the pattern starts at 29. For example,
// Tr2Record("td", 4, "") is 2, 't', 'd' at the start and 4 at byte 24, with zeros everywhere else.
Bytes Tr2Record(const std::string& name, std::uint32_t flags, const std::string& pattern) {
    Bytes record(284, 0);
    record[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 1);
    record[24] = static_cast<std::uint8_t>(flags);
    record[25] = static_cast<std::uint8_t>(flags >> 8);
    record[28] = static_cast<std::uint8_t>(pattern.size());
    std::copy(pattern.begin(), pattern.end(), record.begin() + 29);
    return record;
}

// With no set option, default writes the modern set; --classic writes the bytes DefaultRuleBytes
// gives.
TEST(CliRules, DefaultWritesTheModernSetAndTheClassicOneByteExactWhenAsked) {
    TempDir dir;
    CliResult result = RunCli(dir, "rules default " + (dir / "out.nti"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    const auto modern = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(test::ReadBytes(dir / "out.nti"), Bytes(modern.begin(), modern.end()));
    result = RunCli(dir, "rules default --classic " + (dir / "classic.nti"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    const auto classic = DefaultRuleBytes();
    EXPECT_EQ(test::ReadBytes(dir / "classic.nti"), Bytes(classic.begin(), classic.end()));
    // 11235 is 3 + 39 × 288, the header-plus-288-byte-record sizing the convert test also counts.
    EXPECT_EQ(test::ReadBytes(dir / "classic.nti").size(), 11235u);
}

// The four TR2 records are two plain tags ("td" and "b") and two "SCRIPT" records that differ only
// in pattern and flags. Convert must merge the two SCRIPT records into one tag with two children.
TEST(CliRules, ConvertTurnsAnOlderLayoutIntoTheNewest) {
    TempDir dir;
    Bytes file{'T', 'R', '2'};
    for (const Bytes& record : {Tr2Record("td", 4, ""), Tr2Record("SCRIPT", 0x10, "*javascript*"),
                                Tr2Record("SCRIPT", 0x100, "*vb*"), Tr2Record("b", 0x40, "")})
        file.insert(file.end(), record.begin(), record.end());
    test::WriteBytes(dir / "old.nti", file);
    const CliResult result = RunCli(dir, "rules convert " + (dir / "old.nti") + " " + (dir / "new.nti"));
    ASSERT_EQ(result.Status, 0) << result.Err;

    TTrimora engine(dir / "new.nti");
    // Layout 3 is what the loader reports for a file in the newest layout.
    ASSERT_EQ(engine.LoadReport().Layout, 3);
    ASSERT_EQ(engine.Formats().Size(), 3u);
    // Every TR2 record ends up under the first format; the converted tags come out upper-cased and
    // in name order.
    const TTagInfo& tags = engine.Formats()[0].Children;
    ASSERT_EQ(tags.Size(), 3u);
    EXPECT_EQ(tags[0].Name.Str(), "B");
    EXPECT_EQ(tags[1].Name.Str(), "SCRIPT");
    EXPECT_EQ(tags[1].Flags, tfDoNotCompress);
    EXPECT_EQ(tags[1].Children.Size(), 2u);
    EXPECT_EQ(tags[2].Name.Str(), "TD");
    // 8 records: 3 formats, 3 tags (B, SCRIPT, TD) and the 2 SCRIPT children, each 288 bytes after
    // a 3-byte header.
    EXPECT_EQ(test::ReadBytes(dir / "new.nti").size(), 3u + 8u * 288u);
}

// Checks a few lines of each built-in set's text form, including nesting by indent: format, then
// two spaces for tag, then four for sub.
TEST(CliRules, ShowPrintsTheTextForm) {
    TempDir dir;
    const CliResult classic = RunCli(dir, "rules show classic");
    EXPECT_EQ(classic.Status, 0);
    for (const char* line : {"format \"*.html;*.htm\" max 0 flags tfRemoveQuotes\n",
                             "  tag \"STRONG\" replace \"B\" flags tfReplaceTag\n", "    sub \"*vb*\" flags tfVBScript\n",
                             "format \"*.xml\" max 100 flags none\n"})
        EXPECT_NE(classic.Out.find(line), std::string::npos) << line << classic.Out;
    const CliResult modern = RunCli(dir, "rules show modern");
    EXPECT_NE(modern.Out.find("format \"*.js;*.mjs;*.cjs\" max 0 flags tfJavaScript tfKeepLicense tfScriptMinify\n"), std::string::npos)
        << modern.Out;
    // Without RULES, the rules in use: the modern set a first use would
    // write (nothing is written), then what the data folder holds.
    EXPECT_EQ(test::RunCliIn(dir, "rules show").Out, modern.Out);
    // Only show ran so far, so the data folder must still be empty.
    EXPECT_FALSE(std::filesystem::exists(dir / "data/trimora.nti"));
    // Once the data folder holds the classic set, show with no RULES prints the same text as
    // "rules show classic".
    ASSERT_EQ(test::RunCliIn(dir, "rules use classic").Status, 0);
    EXPECT_EQ(test::RunCliIn(dir, "rules show").Out, classic.Out);
}

// Each set's option is "--" plus its BuiltInSetName, and the file is named the same way, for
// example "--classic" writes classic.nti.
TEST(CliRules, DefaultWritesEitherSet) {
    TempDir dir;
    for (BuiltInSet set : {BuiltInSet::Classic, BuiltInSet::Modern}) {
        const std::string name(BuiltInSetName(set));
        const CliResult result = RunCli(dir, "rules default --" + name + " " + (dir / (name + ".nti")));
        ASSERT_EQ(result.Status, 0) << result.Err;
        const auto bytes = BuiltInRuleBytes(set);
        EXPECT_EQ(test::ReadBytes(dir / (name + ".nti")), Bytes(bytes.begin(), bytes.end())) << name;
    }
}

// show, then import what it printed: the same file, and the same text again.
TEST(CliRules, ShowAndImportMakeTheRoundTripExactly) {
    // The patterns hold a tab and a double quote, so the text form must escape both and read them
    // back.
    TempDir dir;
    Bytes older{'T', 'R', '2'};
    for (const Bytes& record : {Tr2Record("td", 4, ""), Tr2Record("SCRIPT", 0x10, "*java\tscript*"),
                                Tr2Record("SCRIPT", 0x4100, "*vb\"*")})
        older.insert(older.end(), record.begin(), record.end());
    test::WriteBytes(dir / "older.nti", older);
    // A converted file is a third source beside the two built-in sets, one not produced by either.
    ASSERT_EQ(RunCli(dir, "rules convert " + (dir / "older.nti") + " " + (dir / "converted.nti")).Status, 0);
    for (const std::string& rules : {std::string("classic"), std::string("modern"), dir / "converted.nti"}) {
        const CliResult shown = RunCli(dir, "rules show " + rules);
        ASSERT_EQ(shown.Status, 0) << shown.Err;
        test::WriteText(dir / "rules.txt", shown.Out);
        const CliResult imported = RunCli(dir, "rules import " + (dir / "rules.txt") + " " + (dir / "imported.nti"));
        ASSERT_EQ(imported.Status, 0) << imported.Err;
        // For the two set names BuiltInSetNamed gives a set. For the converted file's path it
        // gives none, and the expected bytes are then read from that file.
        const auto set = BuiltInSetNamed(rules);
        const Bytes expected = set ? Bytes(BuiltInRuleBytes(*set).begin(), BuiltInRuleBytes(*set).end())
                                   : test::ReadBytes(rules);
        EXPECT_EQ(test::ReadBytes(dir / "imported.nti"), expected) << rules;
        // The text printed from the imported file must match the first text too, so show and
        // import each undo the other.
        EXPECT_EQ(RunCli(dir, "rules show " + (dir / "imported.nti")).Out, shown.Out) << rules;
    }
    // From standard input too.
    const CliResult piped = test::RunTrimoraCli(dir, "rules import - " + (dir / "piped.nti"),
                                                RunCli(dir, "rules show modern").Out);
    // "-" as TEXT makes import read standard input; here that is the modern set's text piped in.
    ASSERT_EQ(piped.Status, 0) << piped.Err;
    const auto modern = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(test::ReadBytes(dir / "piped.nti"), Bytes(modern.begin(), modern.end()));
}

TEST(CliRules, ImportRefusesATextThatDoesNotReadAndWritesNothing) {
    TempDir dir;
    test::WriteText(dir / "rules.txt", "# mine\nformat \"*.htm\" max 0 flags none\n  tag \"P\" flags tfRemoveWhitspace\n");
    const CliResult result = RunCli(dir, "rules import " + (dir / "rules.txt") + " " + (dir / "out.nti"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(dir / "rules.txt" + ":3: unknown flag 'tfRemoveWhitspace'"), std::string::npos)
        << result.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.nti"));
}

// A text that names what no tag-settings file can give back is refused with
// its line, and OUT keeps what it held: the file written would be refused
// as damaged by rules show, the batch commands and the window.
struct RefusedTextCase {
    // Shown as the parameter's name when a case fails.
    const char* Name;
    std::string Text;
    int Line;
    // A part of the error text to look for, not the whole message.
    std::string Message;
    friend void PrintTo(const RefusedTextCase& c, std::ostream* out) { *out << c.Name; }
};
class CliRulesImportRefusal : public testing::TestWithParam<RefusedTextCase> {};

TEST_P(CliRulesImportRefusal, NamesTheLineAndWritesNothing) {
    TempDir dir;
    test::WriteText(dir / "rules.txt", "# mine\nformat \"*.htm\" max 0 flags none\n  tag \"P\" flags none\n" +
                                           GetParam().Text + "\n  tag \"Q\" flags none\n");
    const auto classic = BuiltInRuleBytes(BuiltInSet::Classic);
    // OUT already holds the classic set, so the check after the run shows that a refused import
    // leaves OUT as it was.
    test::WriteBytes(dir / "out.nti", Bytes(classic.begin(), classic.end()));
    const CliResult result = RunCli(dir, "rules import " + (dir / "rules.txt") + " " + (dir / "out.nti"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(dir / "rules.txt" + ":" + std::to_string(GetParam().Line) + ": "), std::string::npos)
        << result.Err;
    EXPECT_NE(result.Err.find(GetParam().Message), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("nothing was written"), std::string::npos) << result.Err;
    EXPECT_EQ(test::ReadBytes(dir / "out.nti"), Bytes(classic.begin(), classic.end()));
}

// Names and replacements may have at most 10 bytes and patterns at most 255. "ABCDEFGHIJK" is 11
// bytes and the pattern is 256 asterisks, one past each limit.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRulesImportRefusal,
    testing::Values(
        RefusedTextCase{"Space", "  tag \"A B\"", 4, "the tag name \"A B\" would make the file damaged"},
        RefusedTextCase{"ByteAbove7F", "  tag \"\xc3\xa9T\"", 4, "\"\\xC3\\xA9T\" would make the file damaged"},
        RefusedTextCase{"EscapedByteAbove7F", "  tag \"\\xFFT\"", 4, "\"\\xFFT\" would make the file damaged"},
        RefusedTextCase{"ControlByte", "  tag \"A\\x09B\"", 4, "\"A\\x09B\" would make the file damaged"},
        RefusedTextCase{"Punctuation", "  tag \"MY-TAG\"", 4, "only A-Z, a-z, 0-9, ! and ?"},
        RefusedTextCase{"NameTooLong", "  tag \"ABCDEFGHIJK\"", 4, "at most 10 bytes"},
        RefusedTextCase{"ReplacementTooLong", "  tag \"B\" replace \"STRONGSTRONG\"", 4, "at most 10 bytes"},
        RefusedTextCase{"PatternTooLong", "    sub \"" + std::string(256, '*') + "\"", 4, "at most 255 bytes"},
        RefusedTextCase{"SubTagNameTooLong", "    sub \"*x*\" name \"ABCDEFGHIJK\"", 4, "at most 10 bytes"},
        RefusedTextCase{"SecondFormatsTagInTheWay", "format \"*.css\"\n  tag \"A.B\"", 5, "would make the file damaged"}),
    [](const testing::TestParamInfo<RefusedTextCase>& row) { return std::string(row.param.Name); });

// What import takes, the file's reader takes too: an empty name, any last
// byte, a zero byte and what follows it, any sub tag's name.
TEST(CliRules, WhatImportWritesLoadsWhereverRulesAreTaken) {
    // The text is already in the exact form show prints (header comment, escapes and spacing),
    // which the byte-for-byte comparison after the import requires.
    TempDir dir;
    const std::string text = "# Trimora rule tree, text form 1\n"
                             "format \"*.htm\" max 0 flags tfRemoveQuotes\n"
                             "  tag \"\" flags tfRemoveTag\n"
                             "  tag \"A \" flags none\n"
                             "  tag \"B\" replace \"\\xE9\\x01 \" flags tfReplaceTag\n"
                             "  tag \"H\\xE9\" flags tfRemoveTag\n"
                             "  tag \"P\" flags none\n"
                             "    sub \"*a b*\" name \"\\x80 \\x01\" flags tfRemoveTag\n"
                             "  tag \"X\\x00 \\x01\" flags none\n";
    test::WriteText(dir / "rules.txt", text);
    const CliResult imported = RunCli(dir, "rules import " + (dir / "rules.txt") + " " + (dir / "out.nti"));
    ASSERT_EQ(imported.Status, 0) << imported.Err;
    const CliResult shown = RunCli(dir, "rules show " + (dir / "out.nti"));
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_EQ(shown.Out, text);
    test::WriteText(dir / "page.htm", "<p class=\"a\">x</p>");
    // The page is compressed with the imported file, so the odd names must also load in the
    // compressor. tfRemoveQuotes on the format strips the quotes around "a".
    const CliResult compressed = RunCli(dir, "file " + (dir / "page.htm") + " --rules " + (dir / "out.nti"));
    EXPECT_EQ(compressed.Status, 0) << compressed.Err;
    EXPECT_EQ(compressed.Out, "<p class=a>x</p>");
}

// Runs trimora-cli with its home, data and settings folders inside dir.
CliResult RunAtHome(const TempDir& dir, const std::string& arguments) {
    // Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and TRIMORA_HOME to folders inside dir, so rules
    // written by "use" land in dir/trimora and nowhere else.
    return test::RunTrimoraCli(dir, arguments, "", 120,
                               "HOME='" + (dir / "home") + "' XDG_DATA_HOME='" + (dir / "home/data") +
                                   "' XDG_CONFIG_HOME='" + (dir / "home/config") + "' TRIMORA_HOME='" +
                                   (dir / "trimora") + "'");
}

// Copies a built-in set into a Bytes vector so it compares directly with test::ReadBytes.
Bytes SetBytes(BuiltInSet set) {
    const auto bytes = BuiltInRuleBytes(set);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(CliRules, UseWritesTheSetAndKeepsAnEditedFile) {
    TempDir dir;
    // A fresh home: the first use writes the classic set, then the modern one replaces it.
    CliResult result = RunAtHome(dir, "rules use modern");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(test::ReadBytes(dir / "trimora/trimora.nti"), SetBytes(BuiltInSet::Modern));
    // The file in place held a built-in set, so replacing it loses nothing and no backup is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "trimora/trimora.nti.bak")) << "a built-in set is no edit";

    Bytes edited = SetBytes(BuiltInSet::Classic);
    // Skipping the 3-byte header and the first 288-byte record lands on byte 25 of the second
    // record. Flipping bit 0x04 there makes the file match neither built-in set.
    edited[3 + 288 + 25] ^= 0x04;  // the second format keeps its comments
    test::WriteBytes(dir / "trimora/trimora.nti", edited);
    result = RunAtHome(dir, "rules use classic");
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The edited file differs from both sets, so use keeps it beside the new file and reports
    // where.
    EXPECT_NE(result.Err.find("kept as " + (dir / "trimora/trimora.nti.bak")), std::string::npos) << result.Err;
    EXPECT_EQ(test::ReadBytes(dir / "trimora/trimora.nti"), SetBytes(BuiltInSet::Classic));
    EXPECT_EQ(test::ReadBytes(dir / "trimora/trimora.nti.bak"), edited);

    // Switching between the sets keeps the edited copy as it is.
    ASSERT_EQ(RunAtHome(dir, "rules use modern").Status, 0);
    // The file replaced this time was the built-in classic set, so the earlier backup is not
    // overwritten.
    EXPECT_EQ(test::ReadBytes(dir / "trimora/trimora.nti.bak"), edited);

    // And the batch commands then work with it.
    test::WriteText(dir / "page.html", "<!DOCTYPE html>\n<p>a  <strong>b</strong></p>");
    result = RunAtHome(dir, "compress --backup none " + (dir / "page.html"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The modern set from the data folder keeps the doctype, drops the newline and a doubled
    // space, and leaves out the closing </p>.
    EXPECT_EQ(test::ReadText(dir / "page.html"), "<!DOCTYPE html><p>a <strong>b</strong>");
}

// --rules takes a set's name as well as a path, for both file and compress.
TEST(CliRules, BuiltInSetsByNameWhereARulesFileIsTaken) {
    TempDir dir;
    const std::string page = "<!DOCTYPE html>\n<p>a  <strong>b</strong></p>";
    test::WriteText(dir / "page.html", page);
    const std::string modern = "<!DOCTYPE html><p>a <strong>b</strong>";
    const std::string classic = "<p>a <B>b</B></p>";
    EXPECT_EQ(RunCli(dir, "file " + (dir / "page.html") + " --rules modern").Out, modern);
    EXPECT_EQ(RunCli(dir, "file " + (dir / "page.html") + " --rules classic").Out, classic);

    CliResult result = RunAtHome(dir, "compress --rules modern --out " + (dir / "out") + " " + (dir / "page.html"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(test::ReadText(dir / "out/page.html"), modern);
    // The classic rules take the doctype: unchecked, the page is rewritten.
    result = RunAtHome(dir, "compress --rules classic --jobs 2 --backup none " + (dir / "page.html"));
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_NE(result.Err.find(dir / "page.html" + ": document mode differs: no-quirks / quirks"), std::string::npos)
        << result.Err;
    EXPECT_EQ(test::ReadText(dir / "page.html"), page);
    // --no-verify skips that comparison, so the classic output is written in place.
    result = RunAtHome(dir, "compress --rules classic --no-verify --jobs 2 --backup none " + (dir / "page.html"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(test::ReadText(dir / "page.html"), classic);
}

// An empty ErrorPart matches any error text, since find("") returns 0.
struct ExitCase {
    std::string Arguments;
    int Status;
    std::string ErrorPart;
    friend void PrintTo(const ExitCase& c, std::ostream* out) { *out << "trimora-cli " << c.Arguments; }
};

class CliRulesExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(CliRulesExitTest, ExitsWithTheRightStatus) {
    TempDir dir;
    // newer.nti carries a TR7 header and corrupt.nti only the TR3 header with no records after it.
    test::WriteText(dir / "newer.nti", "TR7");
    test::WriteText(dir / "corrupt.nti", std::string("TR3"));
    // The table writes its paths with DIR/ and passes them through test::InFolder with dir before
    // running.
    const std::string arguments = test::InFolder(dir, GetParam().Arguments);
    const CliResult result = RunCli(dir, arguments);
    EXPECT_EQ(result.Status, GetParam().Status) << arguments << "\n" << result.Err;
    EXPECT_NE(result.Err.find(GetParam().ErrorPart), std::string::npos) << result.Err;
}

// Usage mistakes exit with 2, failures while running with 1, and help or a readable file with 0.
// Showing corrupt.nti is expected to succeed with status 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRulesExitTest,
    testing::Values(ExitCase{"", 2, "no command"}, ExitCase{"frobnicate", 2, "unknown command"},
                    ExitCase{"rules", 2, "missing"}, ExitCase{"rules convert DIR/newer.nti", 2, "RULES and OUT"},
                    ExitCase{"rules default", 2, "exactly one"}, ExitCase{"rules default --modern", 2, "exactly one"},
                    ExitCase{"rules use", 2, "classic or modern"}, ExitCase{"rules use fancy", 2, "classic or modern"},
                    ExitCase{"rules import DIR/x.txt", 2, "TEXT and OUT"},
                    ExitCase{"rules import DIR/missing.txt DIR/out.nti", 1, "no such file"},
                    ExitCase{"rules show --modern", 2, "unknown option"}, ExitCase{"rules show a b", 2, "at most one"},
                    ExitCase{"rules show --bogus", 2, "unknown option"},
                    ExitCase{"rules convert DIR/newer.nti DIR/out.nti", 1, "New Version Detected"},
                    ExitCase{"rules convert DIR/missing.nti DIR/out.nti", 1, "no such file"},
                    ExitCase{"rules convert DIR/ DIR/out.nti", 1, "is not a regular file"},
                    ExitCase{"rules show DIR/newer.nti", 1, "newer version"},
                    ExitCase{"rules default DIR/no/such/folder/x.nti", 1, "Cannot create file"},
                    ExitCase{"rules show DIR/corrupt.nti", 0, ""}, ExitCase{"--help", 0, ""},
                    ExitCase{"rules --help", 0, ""}, ExitCase{"rules convert --help", 0, ""}));

}  // namespace
}  // namespace trimora
