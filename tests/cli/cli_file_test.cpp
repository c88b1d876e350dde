/*
 * Runs the `file` command, which compresses one input and writes the result to standard output, or
 * to the file given with -o. The tests cover which rules apply: the modern set at first, then the
 * set `rules use` chose, or the set or rules file given with --rules. They also cover style sheets
 * a page links, read from beside the page, and standard input named with --name. A table of
 * argument and input cases gives each one's exit status and part of its error text. The first test
 * depends on `rules use` lasting between runs in one folder.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "default_rules.h"

namespace trimora {
namespace {

using test::TempDir;

using test::CliResult;
using test::RunTrimoraCli;

// The runs of spaces, the comment and the trailing space make the compressed text differ from the
// input; the modern set keeps <strong> and drops the closing </p>, while the classic set writes
// <B> and keeps </p>.
const std::string Page = "<p>  Hello   <strong>world</strong> <!-- note --> </p>\n";

// With the rules the batch commands use: the modern set of a first use,
// then whatever rules use chose.
TEST(CliFile, CompressesToStandardOutputOrAFileWithTheRulesInUse) {
    TempDir dir;
    test::WriteText(dir / "a.html", Page);
    // With no -o the compressed text is all the command prints to standard output.
    CliResult result = test::RunCliIn(dir, "file " + (dir / "a.html"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "<p> Hello <strong>world</strong>");

    ASSERT_EQ(test::RunCliIn(dir, "rules use classic").Status, 0);
    result = test::RunCliIn(dir, "file " + (dir / "a.html") + " -o " + (dir / "b.html"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    // With -o the result goes only to the file, and the input is left as it was.
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(test::ReadText(dir / "b.html"), "<p> Hello <B>world</B></p>");
    EXPECT_EQ(test::ReadText(dir / "a.html"), Page);
}

// Whitespace between list items goes unless a style sheet the page links
// (read from beside the page) could make the items show it.
TEST(CliFile, ReadsTheStyleSheetsAPageLinks) {
    TempDir dir;
    const std::string list = "<ul class=m>\n <li>a</li>\n <li>b</li>\n</ul>";
    std::filesystem::create_directory(dir / "site");
    test::WriteText(dir / "site/inline.css", ".m li { display: inline-block }");
    test::WriteText(dir / "site/plain.css", "li { color: red }");
    test::WriteText(dir / "outside.css", "li { color: red }");  // beyond the page's folder: not read
    // Each row links a different sheet: with inline-block items the spaces between them stay; a
    // sheet that does not change display lets them go; a missing sheet or one outside the page's
    // folder leaves them, as though they could show.
    const struct {
        const char* Sheet;
        const char* Expected;
    } rows[] = {
        {"inline.css", "<link rel=stylesheet href=inline.css><ul class=m> <li>a</li> <li>b</ul>"},
        {"plain.css", "<link rel=stylesheet href=plain.css><ul class=m><li>a<li>b</ul>"},
        {"missing.css", "<link rel=stylesheet href=missing.css><ul class=m> <li>a</li> <li>b</ul>"},
        {"../outside.css", "<link rel=stylesheet href=../outside.css><ul class=m> <li>a</li> <li>b</ul>"},
    };
    for (const auto& row : rows) {
        test::WriteText(dir / "site/page.html", std::string("<link rel=stylesheet href=") + row.Sheet + ">" + list);
        // --rules modern pins the rule set, so the rows do not depend on what `rules use` chose.
        const CliResult result = test::RunCliIn(dir, "file " + (dir / "site/page.html") + " --rules modern");
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out, row.Expected) << row.Sheet;
    }
}

TEST(CliFile, ReadsStandardInputUnderTheGivenName) {
    TempDir dir;
    // The third argument is fed to standard input; --name style.css selects the CSS format, and -o
    // - writes the result to standard output.
    const CliResult result = RunTrimoraCli(dir, "file - --name style.css -o -", "a  {  b : c  }");
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "a{b:c}");
}

TEST(CliFile, UsesTheGivenRules) {
    TempDir dir;
    test::WriteText(dir / "a.html", Page);
    // Rules that keep comments: one format, no tags.
    std::string rules = "TR3";
    std::string record(288, '\0');
    record[0] = 1;
    record[1] = '0';
    record[24] = 0x00;
    record[25] = 0x04;  // tfKeepComments
    const std::string pattern = "*.html";
    record[28] = static_cast<char>(pattern.size());
    record.replace(29, pattern.size(), pattern);
    test::WriteText(dir / "keep.nti", rules + record);
    const CliResult result = RunTrimoraCli(dir, "file " + (dir / "a.html") + " --rules " + (dir / "keep.nti"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "<p> Hello <strong>world</strong> <!-- note --> </p>");
}

// Arguments uses DIR for the temporary folder and goes through test::InFolder before the run;
// ErrorPart must appear in standard error, and an empty one matches any output.
struct FileExitCase {
    std::string Arguments;
    int Status;
    std::string ErrorPart;
    friend void PrintTo(const FileExitCase& c, std::ostream* out) { *out << "trimora-cli " << c.Arguments; }
};

class CliFileExitTest : public testing::TestWithParam<FileExitCase> {};

TEST_P(CliFileExitTest, ExitsWithTheRightStatus) {
    TempDir dir;
    test::WriteText(dir / "a.html", Page);
    test::WriteText(dir / "notes.txt", "x");
    // A rules file that holds only a header claiming a later version.
    test::WriteText(dir / "newer.nti", "TR9");
    // The built-in rules cut short inside a record.
    const auto builtIn = DefaultRuleBytes();
    // The first 5000 bytes of the built-in rules, so the loader reaches the end of the data
    // partway through a record.
    test::WriteBytes(dir / "cut.nti", std::vector<std::uint8_t>(builtIn.begin(), builtIn.begin() + 5000));
    // What is not a regular file: a pipe nobody writes to, a link to an
    // endless device, a folder and a link to one.
    ASSERT_EQ(::mkfifo((dir / "pipe.html").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.html");
    std::filesystem::create_directory(dir / "folder.html");
    std::filesystem::create_directory_symlink("folder.html", dir / "linked.html");
    // Every case gets the same files and the same standard input; only the arguments differ.
    const CliResult result = RunTrimoraCli(dir, test::InFolder(dir, GetParam().Arguments), "<p>x</p>", 20);
    EXPECT_EQ(result.Status, GetParam().Status) << result.Err;
    EXPECT_NE(result.Err.find(GetParam().ErrorPart), std::string::npos) << result.Err;
}

// Status 2 marks wrong usage, 1 a failure with the input, output or rules, and 0 success; the
// cut.nti and classic --verify cases appear twice, to check two parts of one error text.
INSTANTIATE_TEST_SUITE_P(
    Table, CliFileExitTest,
    testing::Values(FileExitCase{"file", 2, "missing IN"}, FileExitCase{"file -", 2, "--name"},
                    FileExitCase{"file DIR/a.html DIR/b.html", 2, "only one IN"},
                    FileExitCase{"file DIR/a.html --bogus", 2, "unknown option"},
                    FileExitCase{"file DIR/a.html -o", 2, "'-o' needs a value"},
                    FileExitCase{"file DIR/notes.txt", 1, "No file format matches"},
                    FileExitCase{"file - --name page", 1, "No file format matches"},
                    FileExitCase{"file DIR/missing.html", 1, "Cannot open file"},
                    FileExitCase{"file DIR/a.html -o DIR/no/dir/out.html", 1, "Cannot create file"},
                    FileExitCase{"file DIR/a.html --rules DIR/missing.nti", 1, "no such file"},
                    FileExitCase{"file DIR/a.html --rules DIR/newer.nti", 1, "newer version"},
                    // Damaged rules are refused: the loader's message, then why.
                    FileExitCase{"file DIR/a.html --rules DIR/cut.nti", 1, "Corrupt NTI file"},
                    FileExitCase{"file DIR/a.html --rules DIR/cut.nti", 1, "cut.nti: damaged"},
                    FileExitCase{"file DIR/pipe.html", 1, "pipe.html is not a regular file"},
                    FileExitCase{"file DIR/zero.html", 1, "zero.html is not a regular file"},
                    FileExitCase{"file DIR/folder.html", 1, "folder.html is not a regular file"},
                    FileExitCase{"file DIR/linked.html", 1, "linked.html is not a regular file"},
                    FileExitCase{"file DIR/a.html -o DIR/pipe.html", 1, "Cannot create file"},
                    // The classic rules rename <strong>: the result is not written.
                    FileExitCase{"file DIR/a.html --verify --rules classic -o DIR/out.html", 1,
                                 "a.html: Verify Failed: html>body>p: inline element differs"},
                    FileExitCase{"file DIR/a.html --verify --rules classic -o DIR/out.html", 1, "nothing was written"},
                    FileExitCase{"file DIR/a.html --verify --rules modern -o DIR/out.html", 0, ""},
                    FileExitCase{"file --help", 0, ""}));

}  // namespace
}  // namespace trimora
