/*
 * Runs the trimora-cli program end to end and checks what it leaves behind. Each test builds files
 * in a TempDir and runs the program through the shell, with HOME, XDG_DATA_HOME and TRIMORA_HOME
 * pointed inside that folder so settings and rules never touch the real account. It then checks
 * the exit status, standard output, standard error and the resulting file tree. Tree snapshots a
 * folder as a path-to-content map, so before-and-after comparisons catch any stray write or
 * leftover backup. BuiltInCompressedIn computes in-process what a run should write for a page, so
 * expected output comes from the library rather than fixed strings.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "style_sheets.h"
#include "default_rules.h"
#include "cli_test_support.h"
#include "trimora.h"

namespace trimora {
namespace {

// The same for a page lying in folder below root: the style sheets it links
// are read from there, as a run reads them.
std::string BuiltInCompressedIn(const std::string& root, const std::string& folder, const std::string& name,
                                       const std::string& text) {
    // Loads the modern built-in rule bytes, the same bytes a first run writes into the data
    // folder, so the expected text matches what a default run produces.
    TTrimora engine("");
    const auto rules = BuiltInRuleBytes(BuiltInSet::Modern);
    engine.LoadSettingsFromBytes(rules.data(), rules.size());
    // Views the string's characters as bytes without copying; text outlives every use of bytes
    // because it is a parameter of this function.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    TStyleSheets sheets;
    // Facts come from the style sheets the page links, resolved from folder within root;
    // CompressBytes gets them by pointer, so facts must stay alive until that call returns.
    const TLayoutFacts facts = sheets.LinkedFacts(root, folder, bytes);
    std::vector<std::uint8_t> output;
    engine.CompressBytes(name, bytes, output, TPageContext{&facts});
    return std::string(output.begin(), output.end());
}


namespace fs = std::filesystem;
using test::TempDir;

// Status is the program's exit code, or -1 when the shell did not exit normally, for example when
// killed by a signal.
struct RunResult {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs trimora-cli with HOME, the XDG data folder and TRIMORA_HOME inside dir.
RunResult RunCli(const TempDir& dir, const std::string& arguments) {
    // Output goes to files inside dir rather than pipes, so a large output cannot block the child
    // while this process waits.
    const std::string out = dir / ".stdout", err = dir / ".stderr";
    // The cd comes first so relative paths in the arguments resolve against dir. Paths are
    // single-quoted, but the arguments are not, so the shell splits them at spaces; tests pass
    // several options as one space-separated string.
    const std::string command = "cd '" + dir.Path().string() + "' && HOME='" + (dir / "home") +
                                "' XDG_DATA_HOME='" + (dir / "home/.local/share") + "' TRIMORA_HOME='" +
                                (dir / "data") + "' " + TRIMORA_CLI_PATH + " " + arguments + " >" + out + " 2>" + err;
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode into the exit
    // code.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadText(out), test::ReadText(err)};
}

// Only regular files are recorded, keyed by path relative to root, so an empty folder left behind
// does not show up in a comparison.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) tree[fs::relative(item.path(), root).string()] = test::ReadText(item.path().string());
    return tree;
}

void CopySamples(const TempDir& dir) {
    // The macro and "/site" are adjacent literals that join into one path; copying keeps the
    // shared samples untouched between tests.
    fs::copy(TRIMORA_SAMPLES_DIR "/site", dir / "site", fs::copy_options::recursive);
}

// Each search restarts one character past the last match, so overlapping matches count: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Covers the default in-place run: compressed pages replace the originals, each original goes to a
// backup folder beside it, a second run cannot back up again, and restore returns the exact tree.
TEST(CliBatch, CompressThenRestoreGivesBackEveryByte) {
    TempDir dir;
    CopySamples(dir);
    const auto originals = Tree(dir / "site");
    const RunResult compressed = RunCli(dir, "compress site");
    ASSERT_EQ(compressed.Status, 0) << compressed.Err;
    // One Finished line per sample file shows that every file was handled and none was skipped or
    // repeated.
    EXPECT_EQ(Count(compressed.Out, "\tFinished\n"), originals.size());
    EXPECT_NE(compressed.Out.find(dir / "site/index.html\tFinished\n"), std::string::npos);
    EXPECT_NE(compressed.Out.find(std::to_string(originals.size()) + " file(s)  "), std::string::npos);
    for (const auto& [path, text] : originals) {
        // The page's own folder is where its linked style sheets are looked up, just as the run
        // does.
        const std::string folder = fs::path(dir / ("site/" + path)).parent_path().string();
        EXPECT_EQ(test::ReadText(dir / ("site/" + path)), BuiltInCompressedIn(dir / "site", folder, path, text))
            << path;
        // The backup sits at <folder>/backup/<name>; for a top-level page the parent path is empty
        // and the doubled slash still resolves.
        EXPECT_EQ(test::ReadText(dir / ("site/" + fs::path(path).parent_path().string() + "/backup/" +
                                        fs::path(path).filename().string())),
                  text);
    }
    // The rules came from the data folder, made there from the modern set.
    const auto rules = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(test::ReadBytes(dir / "data/trimora.nti"), std::vector<std::uint8_t>(rules.begin(), rules.end()));

    // The backups from the first run already exist, so every file fails to back up and the run
    // exits with status 1.
    const RunResult again = RunCli(dir, "compress site");
    EXPECT_EQ(again.Status, 1);
    EXPECT_EQ(Count(again.Out, "\tUnable to Backup\n"), originals.size());

    const RunResult restored = RunCli(dir, "restore site");
    ASSERT_EQ(restored.Status, 0) << restored.Err;
    EXPECT_EQ(Count(restored.Out, "\tRestored\n"), originals.size());
    // The originals held no backup folders, so equality shows that restore also cleared the
    // backups it used.
    EXPECT_EQ(Tree(dir / "site"), originals);
}

// Exit status 2 marks a usage error and 1 a failed run; an empty Message matches any standard
// error because find("") returns 0.
struct ExitCase {
    const char* Name;
    const char* Arguments;
    int Status;
    const char* Message;  // expected on standard error
};
// Makes gtest print a failing parameter as the command line it ran.
void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << "trimora-cli " << exitCase.Arguments; }
class CliBatchExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CliBatchExitTest, ExitsWithTheRightStatus) {
    TempDir dir;
    CopySamples(dir);
    const RunResult result = RunCli(dir, GetParam().Arguments);
    EXPECT_EQ(result.Status, GetParam().Status) << result.Out << result.Err;
    // For cases whose Message is empty this check always passes, so only the status is really
    // tested.
    EXPECT_NE(result.Err.find(GetParam().Message), std::string::npos) << result.Err;
}

// The lambda names each instance after its Name field.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliBatchExitTest,
    ::testing::Values(
        ExitCase{"NoPath", "compress", 2, "no PATH given"},
        ExitCase{"UnknownOption", "compress --fast site", 2, "unknown option '--fast'"},
        ExitCase{"NoJobs", "compress --jobs 0 site", 2, "--jobs takes a number"},
        ExitCase{"BadBackup", "compress --backup=copy site", 2, "--backup takes"},
        ExitCase{"EmptyMoveFolder", "compress --backup move: site", 2, "--backup takes"},
        ExitCase{"MissingValue", "compress site --out", 2, "needs a value"},
        ExitCase{"DryRunRestore", "restore --dry-run site", 2, "does not apply to restore"},
        ExitCase{"SyncNeedsMirror", "sync site", 2, "sync needs the mirror folder: --out DIR"},
        ExitCase{"MissingPath", "compress site/index.html missing.html", 1, "missing.html: no such file or folder"},
        ExitCase{"MissingRules", "compress --rules none.nti site", 1, "none.nti: no such file"},
        ExitCase{"NothingToRestore", "restore site", 1, ""},
        ExitCase{"NothingToRemove", "remove-backups site/index.html", 1, ""},
        ExitCase{"NoBackupKept", "compress --backup none site", 0, ""},
        // The classic rules take the pages' doctype: they are not written.
        ExitCase{"ClassicRulesFailVerification", "compress --rules classic site", 1, "document mode differs"},
        ExitCase{"ClassicRulesUnverified", "compress --rules classic --no-verify site", 0, ""},
        // Two spellings of one file make one entry, so the second cannot fail its backup.
        ExitCase{"SameFileTwice", "compress site/index.html site/./css/../index.html", 0, ""},
        ExitCase{"Help", "remove-backups --help", 0, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// A folder named on the command line expands in a fixed order, and a file named twice is done only
// once, where it first appears.
TEST(CliBatch, FilesAreDoneInTheOrderTheyWereNamed) {
    TempDir dir;
    // d/a/y.html lies in a sub-folder whose name sorts before both files in d, which shows that
    // sub-folders come after the folder's own files whatever their names.
    for (const char* name : {"b.html", "a.html", "d/z.html", "d/c.html", "d/a/y.html"}) {
        fs::create_directories(fs::path(dir / name).parent_path());
        test::WriteText(dir / name, "<p>x  y</p>");
    }
    // Dry run keeps the files unchanged; the five names yield five entries because b.html is named
    // twice and d expands to three.
    const RunResult result = RunCli(dir, "compress --dry-run b.html d a.html b.html");
    ASSERT_EQ(result.Status, 0) << result.Err;
    // A folder's own files by name, then its sub-folders'; a file named
    // twice, once, where first named.
    EXPECT_EQ(result.Out.substr(0, result.Out.find("5 file(s)")),
              (dir / "b.html") + "\tFinished\n" + (dir / "d/c.html") + "\tFinished\n" + (dir / "d/z.html") +
                  "\tFinished\n" + (dir / "d/a/y.html") + "\tFinished\n" + (dir / "a.html") + "\tFinished\n");
}

// An unsupported file named on the command line fails the run with status 1, yet the summary line
// is still printed with zero files.
TEST(CliBatch, UnsupportedFileGivenIsNamed) {
    TempDir dir;
    test::WriteText(dir / "photo.jpg", "x");
    const RunResult result = RunCli(dir, "compress photo.jpg");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("\"" + (dir / "photo.jpg") +
                              "\" is not recognised as a supported file! Go to Options to confiure Trimora"),
              std::string::npos);
    // The summary still shows 0 files and 0 bytes, so nothing about photo.jpg reached the totals.
    EXPECT_NE(result.Out.find("0 file(s)  0 bytes"), std::string::npos);
}

TEST(CliBatch, DryRunWritesNothingAndReportsTheSavings) {
    TempDir dir;
    CopySamples(dir);
    const auto before = Tree(dir / "site");
    // Passing "-" to --report sends the table to standard output, and with --dry-run neither the
    // site nor the out folder may change.
    const RunResult result = RunCli(dir, "compress --dry-run --out " + (dir / "out") + " --report - site");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Tree(dir / "site"), before);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_NE(result.Out.find("File Name\tOriginal Size\tCompressed Size\tSaved\t% Saved\n"), std::string::npos);
    const std::string index = test::ReadText(dir / "site/index.html");
    // The expected row is path, original size and compressed size; the compressed size comes from
    // compressing the page in-process with the site folder as its own.
    EXPECT_NE(result.Out.find(dir / "site/index.html\t" + std::to_string(index.size()) + " bytes\t" +
                              std::to_string(BuiltInCompressedIn(dir / "site", dir / "site", "index.html", index).size()) +
                              " bytes\t"),
              std::string::npos);
    // The report has standard output to itself.
    EXPECT_EQ(result.Out.find("Dry run: nothing was written."), std::string::npos);
    EXPECT_NE(result.Err.find("Dry run: nothing was written."), std::string::npos);
}

// A script the minifier cannot read is compressed as before, and the
// file's line says so; one it can read has nothing to say.
TEST(CliBatch, ScriptLeftToTheTokenCompressorIsNoted) {
    TempDir dir;
    fs::create_directories(dir / "site");
    // In "var a = (;" the ';' is the tenth character, which gives column 10 in the expected
    // message.
    test::WriteText(dir / "site/bad.js", "var a = (;\n");
    test::WriteText(dir / "site/good.js", "function f(long) { return long; }\n");
    const RunResult result = RunCli(dir, "compress --rules modern --out " + (dir / "out") + " site");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NE(result.Err.find("trimora-cli compress: " + (dir / "site/bad.js") +
                              ": script compressed without minifying: unexpected token at line 1, column 10\n"),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(result.Err.find("good.js"), std::string::npos) << result.Err;
    // The valid script is minified, including renaming its parameter long to a.
    EXPECT_EQ(test::ReadText(dir / "out/good.js"), "function f(a){return a}");
    EXPECT_EQ(test::ReadText(dir / "out/bad.js"), "var a = (;\n");
}

// A file report is written while --quiet silences standard output; a report path that cannot be
// created fails the run.
TEST(CliBatch, ReportGoesToAFile) {
    TempDir dir;
    CopySamples(dir);
    const RunResult result = RunCli(dir, "compress --quiet --report report.txt site");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "");
    const std::string report = test::ReadText(dir / "report.txt");
    EXPECT_EQ(report.rfind("File Name\t", 0), 0u);
    EXPECT_NE(report.find("\nTotal\t"), std::string::npos);
    // site/index.html is a file, so a report inside it cannot be created, and the run exits with
    // status 1.
    const RunResult blocked = RunCli(dir, "restore --quiet --report site/index.html/report.txt site");
    EXPECT_EQ(blocked.Status, 1);
    EXPECT_NE(blocked.Err.find("Cannot create file"), std::string::npos);
}

// compress --out writes compressed copies only of the files it supports; sync then copies the
// remaining files into the mirror.
TEST(CliBatch, MirrorThenSyncCopiesTheRest) {
    TempDir dir;
    CopySamples(dir);
    test::WriteText(dir / "site/blog/photo.jpg", "JPEG");
    const std::string mirror = dir / "mirror";
    // --preserve-dirs keeps each file's path below site, so blog pages land under mirror/blog.
    const RunResult compressed = RunCli(dir, "compress --out " + mirror + " --preserve-dirs site");
    ASSERT_EQ(compressed.Status, 0) << compressed.Err;
    EXPECT_EQ(test::ReadText(mirror + "/blog/first-loaf.html"),
              BuiltInCompressedIn(dir / "site", dir / "site/blog", "first-loaf.html",
                                        test::ReadText(dir / "site/blog/first-loaf.html")));
    EXPECT_FALSE(fs::exists(mirror + "/blog/photo.jpg"));
    const RunResult synced = RunCli(dir, "sync --out=" + mirror + " --preserve-dirs site");
    ASSERT_EQ(synced.Status, 0) << synced.Err;
    // The exact output shows that only the JPEG was copied: pages already in the mirror count as
    // neither copied nor updated.
    EXPECT_EQ(synced.Out, "copied\t" + mirror + "/blog/photo.jpg\n1 file(s) copied, 0 updated\n");
    EXPECT_EQ(test::ReadText(mirror + "/blog/photo.jpg"), "JPEG");
}

// Runs with one worker and with two on identical trees end alike, also when
// list entries share files and backups.
TEST(CliBatch, TwoJobsEndLikeOne) {
    TempDir dir;
    for (const char* root : {"one", "two"}) {
        // Thirty pages spread over four folders by i % 4; index.html is rewritten on every pass,
        // but its text depends only on i % 4, so the final content is the same in both trees.
        for (int i = 0; i < 30; ++i) {
            const std::string folder = dir / (std::string(root) + "/f" + std::to_string(i % 4));
            fs::create_directories(folder);
            test::WriteText(folder + "/p" + std::to_string(i) + ".html",
                            "<p>  page " + std::string(static_cast<std::size_t>(i) * 7, ' ') + "</p>");
            test::WriteText(folder + "/index.html", "<p> " + std::to_string(i % 4) + " </p>");
        }
        // The CRLF list names f1/p1.html twice and f2/index.html, both of which the folder
        // argument already covers, so entries share files and backups.
        test::WriteText(dir / (std::string(root) + "/again.lst"), "f1/p1.html\r\nf2/index.html\r\nf1/p1.html\r\n");
    }
    auto run = [&](const char* root, const char* jobs) {
        const RunResult result = RunCli(dir, std::string("compress --jobs ") + jobs + " --backup move:" +
                                                 (dir / (std::string(root) + "-bak")) + " " + root + " " + root +
                                                 "/again.lst");
        std::string out = result.Out;
        // Replaces every occurrence of the tree's own path with "@", so the outputs of "one" and
        // "two" can be compared as text.
        for (std::size_t at; (at = out.find(dir / root)) != std::string::npos;) out.replace(at, (dir / root).size(), "@");
        // The status is put first so one string comparison covers both status and output.
        return std::to_string(result.Status) + "\n" + out;
    };
    const std::string single = run("one", "1");
    EXPECT_EQ(single, run("two", "2"));
    EXPECT_EQ(single.rfind("1\n", 0), 0u);  // the repeated entries cannot be backed up twice
    auto site = [&](const std::string& root) {
        // The backup folder is a sibling of root, so it is not part of the snapshot.
        auto tree = Tree(dir / root);
        // Each file's own folder names the tree's backup folder.
        for (auto& [path, text] : tree)
            for (std::size_t at; (at = text.find(dir / (root + "-bak"))) != std::string::npos;)
                text.replace(at, (dir / (root + "-bak")).size(), "BAK");
        return tree;
    };
    EXPECT_EQ(site("one"), site("two"));
}

// A list file is taken whole or the command does nothing: beside a good
// folder, a refused list stops compress, restore and sync before they write.
struct RefusedListCase {
    const char* Name;
    const char* Arguments;  // run after a compress when it names restore
    std::function<void(const TempDir& dir)> MakeList;
    const char* Problem;  // on standard error
};
void PrintTo(const RefusedListCase& c, std::ostream* out) { *out << c.Name; }
class CliRefusedListTest : public ::testing::TestWithParam<RefusedListCase> {};

TEST_P(CliRefusedListTest, ChangesNothing) {
    TempDir dir;
    CopySamples(dir);
    // Restore cases need backups first, so the site is compressed quietly beforehand; rfind at 0
    // tests whether the arguments start with restore.
    if (std::string(GetParam().Arguments).rfind("restore", 0) == 0) {
        ASSERT_EQ(RunCli(dir, "compress -q site").Status, 0);
    }
    // The list is made after any setup compress, so it never affects that run.
    GetParam().MakeList(dir);
    const auto before = Tree(dir / "site");
    ::alarm(60);  // a command that waits on the pipe ends the test run
    const RunResult result = RunCli(dir, GetParam().Arguments);
    ::alarm(0);
    EXPECT_EQ(result.Status, 1) << result.Out << result.Err;
    // Nothing may reach standard output, which shows that no file was reported as processed.
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(GetParam().Problem), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("nothing was loaded from"), std::string::npos) << result.Err;
    EXPECT_EQ(Tree(dir / "site"), before);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "mirror"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRefusedListTest,
    ::testing::Values(
        RefusedListCase{"CompressNul", "compress site bad.lst",
                        [](const TempDir& dir) {
                            test::WriteText(dir / "bad.lst", std::string("site/index.html\r\n") + '\0');
                        },
                        "Line 2 of the list file"},
        RefusedListCase{"CompressLinkToDevZero", "compress --out out site bad.lst",
                        [](const TempDir& dir) { fs::create_symlink("/dev/zero", dir / "bad.lst"); },
                        "bad.lst is a device, not a regular file"},
        RefusedListCase{"CompressListInTheFolderGiven", "compress site",
                        [](const TempDir& dir) {
                            test::WriteText(dir / "site/css/more.lst", "../index.html\r\n\x1b\r\n");
                        },
                        "Line 2 of the list file"},
        RefusedListCase{"Restore", "restore site bad.lst",
                        [](const TempDir& dir) { test::WriteText(dir / "bad.lst", std::string("\0", 1)); },
                        "Line 1 of the list file"},
        RefusedListCase{"Sync", "sync --out mirror site bad.lst",
                        [](const TempDir& dir) { test::WriteText(dir / "bad.lst", "site/index.html\t\r\n"); },
                        "Line 1 of the list file"}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

}  // namespace
}  // namespace trimora

namespace trimora {
namespace {

// The window's stored settings are the defaults of a run; an option given
// wins for that run only.
TEST(CliBatchSettings, StoredSettingsAreTheDefaultsAndOptionsAreNotSaved) {
    TempDir dir;
    fs::create_directories(dir.Path() / "site");
    test::WriteText(dir / "site/a.html", "<p>  a  </p>");
    // Settings are stored in the data folder: backups get the suffix .orig beside each file
    // instead of going into a backup folder.
    ASSERT_EQ(RunCli(dir, "settings set CompressOptions coSuffix").Status, 0);
    ASSERT_EQ(RunCli(dir, "settings set Suffix .orig").Status, 0);

    const RunResult first = RunCli(dir, "compress site");
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(test::ReadText(dir / "site/a.html.orig"), "<p>  a  </p>");
    EXPECT_FALSE(fs::exists(dir.Path() / "site/backup"));

    test::WriteText(dir / "site/b.html", "<p>  b  </p>");
    // --backup move applies to this run only, putting the backup in site/backup.
    const RunResult second = RunCli(dir, "compress --backup move site/b.html");
    ASSERT_EQ(second.Status, 0) << second.Err;
    EXPECT_EQ(test::ReadText(dir / "site/backup/b.html"), "<p>  b  </p>");
    EXPECT_NE(RunCli(dir, "settings show").Out.find(".orig"), std::string::npos) << "the option was not saved";
    const RunResult shown = RunCli(dir, "settings show");
    // The move method from the option was not written into the stored settings.
    EXPECT_EQ(shown.Out.find("coMove"), std::string::npos) << shown.Out;
}

// A stored output folder, and options that ask for something else.
TEST(CliBatchSettings, BackupGivenCompressesInPlaceAndOutGivenIsReadFromHere) {
    TempDir dir;
    fs::create_directories(dir.Path() / "site");
    test::WriteText(dir / "site/a.html", "<p>  a  </p>");
    // The stored output folder is a relative name, min, and the stored backup method is the
    // suffix.
    ASSERT_EQ(RunCli(dir, "settings set CompressOptions coOtherFolder+coSuffix").Status, 0);
    ASSERT_EQ(RunCli(dir, "settings set OtherFolder min").Status, 0);

    const RunResult stored = RunCli(dir, "compress -q site");
    ASSERT_EQ(stored.Status, 0) << stored.Err;
    // The stored relative folder is resolved from each file's own folder, giving site/min.
    EXPECT_TRUE(fs::exists(dir.Path() / "site/min/a.html")) << "the stored folder is read from each file's folder";
    // A relative -o is resolved from the current folder, so the output goes to dir/min.
    const RunResult given = RunCli(dir, "compress -q -o min site/a.html");
    ASSERT_EQ(given.Status, 0) << given.Err;
    EXPECT_TRUE(fs::exists(dir.Path() / "min/a.html"));
    // Naming a backup method switches the run to in-place compression even though an output folder
    // is stored.
    const RunResult inPlace = RunCli(dir, "compress -q --backup move site/a.html");
    ASSERT_EQ(inPlace.Status, 0) << inPlace.Err;
    EXPECT_EQ(test::ReadText(dir / "site/backup/a.html"), "<p>  a  </p>");
    EXPECT_EQ(test::ReadText(dir / "site/a.html"), test::BuiltInCompressed("a.html", "<p>  a  </p>"));
}

// The first run creates the settings file and the modern built-in rules in TRIMORA_HOME.
TEST(CliBatchSettings, FirstUseWritesTheDefaultsAndTheRulesIntoTheDataFolder) {
    TempDir dir;
    fs::create_directories(dir.Path() / "site");
    test::WriteText(dir / "site/a.html", "<p>  a  </p>");
    const RunResult result = RunCli(dir, "compress site");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(fs::exists(dir.Path() / "data/Trimora.conf"));
    const auto builtIn = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(test::ReadBytes(dir / "data/trimora.nti"), std::vector<std::uint8_t>(builtIn.begin(), builtIn.end()));
}

}  // namespace
}  // namespace trimora
