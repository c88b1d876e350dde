// The command line as a web developer deploys with it: an output folder
// named from where one stands, the other files copied beside the compressed
// ones, files left out by pattern and hidden ones skipped.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "isolated_home.h"

namespace trimora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::RunCliIn;
using test::TempDir;

// The indentation and the comment are there so that compressed output differs from the source; the
// tests compare against BuiltInCompressed of the same text.
const std::string Page = "<html>\n  <body>\n    <!-- note -->\n    <p class=\"x\">Hello</p>\n  </body>\n</html>\n";
const std::string Script = "function  add ( a , b )  {\n  return a + b ;\n}\n";
const std::string Style = "p  {\n  color : red ;\n}\n";

// Creates the parent folders before writing; the tests also call it on an existing file to stand
// for an edit to the site.
void Write(const TempDir& dir, const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(dir / relative).parent_path());
    test::WriteText(dir / relative, text);
}

// A site as one keeps it in a repository: pages, scripts, style sheets,
// images, a minified library, a .git folder and node_modules.
void MakeSite(const TempDir& dir) {
    Write(dir, "site/index.html", Page);
    Write(dir, "site/blog/index.html", Page + "<p>blog</p>\n");
    Write(dir, "site/js/app.js", Script);
    // Excluded by '*.min.js' in the deploy command, so it must land in the output with its spaces
    // intact.
    Write(dir, "site/js/jquery.min.js", "var  jq = 1 ;\n");
    Write(dir, "site/css/site.css", Style);
    // The images are never compressed; --sync or sync copies them as they are, and --update
    // replaces a copy once its source changes.
    Write(dir, "site/img/logo.png", "PNG logo");
    Write(dir, "site/img/icons/home.png", "PNG home");
    // .git and .htaccess start with a dot, so a scan leaves them out unless --hidden is given.
    Write(dir, "site/.git/config", "[core]\n");
    Write(dir, "site/.git/hooks/check.js", Script);
    Write(dir, "site/.htaccess", "Options -Indexes\n");
    Write(dir, "site/node_modules/pkg/index.js", Script);
    Write(dir, "site/node_modules/pkg/logo.png", "PNG pkg");
}

// Identity and time of every file below root: which ones were written.
std::map<std::string, std::string> Stamps(const std::string& root) {
    // Each stamp is the inode number, '@', then the modification time in seconds and nanoseconds,
    // so both a rewrite in place (new time) and a replacement by rename (new inode) show up as a
    // change.
    std::map<std::string, std::string> stamps;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        struct stat info {};
        ::stat(item.path().c_str(), &info);
        // Keyed by the path relative to root, such as "img/logo.png", so maps taken before and
        // after a run compare entry by entry.
        stamps[fs::relative(item.path(), root).string()] =
            std::to_string(info.st_ino) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec);
    }
    return stamps;
}

// Reports paths that are new in after or whose stamp differs; a path present only in before is not
// reported.
std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
    std::set<std::string> changed;
    for (const auto& [path, stamp] : after)
        if (!before.count(path) || before.at(path) != stamp) changed.insert(path);
    return changed;
}

TEST(CliDeploy, OneCommandGivesACompleteSiteAndASecondRunUpdatesOnlyWhatChanged) {
    TempDir dir;
    MakeSite(dir);
    const auto source = test::Snapshot(dir / "site");
    // The same command runs twice: -o dist is resolved from the current folder, --sync brings
    // along the files that are not compressed, and both excludes drop the library and
    // node_modules.
    const std::string deploy = "compress -o dist --sync --exclude '*.min.js' --exclude node_modules/ site/";
    const CliResult first = RunCliIn(dir, deploy);
    ASSERT_EQ(first.Status, 0) << first.Out << first.Err;
    // The exact tree: compressed pages, script and style sheet, the excluded library unchanged,
    // and both images; nothing from .git, .htaccess or node_modules.
    EXPECT_EQ(test::Snapshot(dir / "dist"), (std::map<std::string, std::string>{
                                      {"index.html", test::BuiltInCompressed("index.html", Page)},
                                      {"blog/index.html", test::BuiltInCompressed("index.html", Page + "<p>blog</p>\n")},
                                      {"js/app.js", test::BuiltInCompressed("app.js", Script)},
                                      {"js/jquery.min.js", "var  jq = 1 ;\n"},
                                      {"css/site.css", test::BuiltInCompressed("site.css", Style)},
                                      {"img/logo.png", "PNG logo"},
                                      {"img/icons/home.png", "PNG home"}}));
    // source was taken before the run, so any file written or changed under site/ breaks the
    // equality.
    EXPECT_EQ(test::Snapshot(dir / "site"), source) << "nothing is written into the site";
    EXPECT_FALSE(fs::exists(dir / "site/dist"));

    // Stamps before the edits; only the two edited sources may change the files they map to.
    const auto before = Stamps(dir / "dist");
    Write(dir, "site/img/logo.png", "PNG logo, redrawn");
    Write(dir, "site/blog/index.html", Page + "<p>blog, edited</p>\n");
    const CliResult second = RunCliIn(dir, deploy);
    ASSERT_EQ(second.Status, 0) << second.Out << second.Err;
    // The set must be exactly these two: every other file in dist keeps its inode and time, so the
    // second run did not rewrite it.
    EXPECT_EQ(Changed(before, Stamps(dir / "dist")), (std::set<std::string>{"img/logo.png", "blog/index.html"}));
    // A copied file that is replaced prints "updated", a tab, its absolute output path and a
    // newline.
    EXPECT_NE(second.Out.find("updated\t" + (dir / "dist/img/logo.png") + "\n"), std::string::npos) << second.Out;
    EXPECT_EQ(test::ReadText(dir / "dist/blog/index.html"), test::BuiltInCompressed("index.html", Page + "<p>blog, edited</p>\n"));
}

TEST(CliDeploy, RelativeOutIsTakenFromTheCurrentFolderAndKeepsTheTree) {
    TempDir dir;
    MakeSite(dir);
    const CliResult result = RunCliIn(dir, "compress --out dist site/");
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(fs::exists(dir / "dist/index.html"));
    EXPECT_TRUE(fs::exists(dir / "dist/blog/index.html"));
    // No dist appears inside the site or any of its folders, so -o was not resolved against each
    // file's folder.
    for (const char* inside : {"site/dist", "site/blog/dist", "site/js/dist", "site/css/dist"})
        EXPECT_FALSE(fs::exists(dir / inside)) << inside;
    // An output folder inside the site is never scanned into itself.
    const CliResult again = RunCliIn(dir, "compress -o site/dist --sync site/");
    ASSERT_EQ(again.Status, 0) << again.Err;
    // With the output folder inside the site, a dist/dist would mean the scan had taken earlier
    // output as input.
    EXPECT_FALSE(fs::exists(dir / "site/dist/dist"));
    EXPECT_TRUE(fs::exists(dir / "site/dist/img/logo.png"));
}

// Two files of one name never share a copy: the second is refused, said so,
// and the exit status tells.
TEST(CliDeploy, FlatOutputRefusesFilesThatWouldShareACopy) {
    TempDir dir;
    MakeSite(dir);
    const CliResult flat = RunCliIn(dir, "compress -o dist --flat site/");
    EXPECT_EQ(flat.Status, 1);
    // The top-level page gets the copy; the blog page is the one refused, and the error names the
    // file that already owns that output.
    EXPECT_NE(flat.Out.find(dir / "site/index.html\tFinished\n"), std::string::npos) << flat.Out;
    EXPECT_NE(flat.Out.find(dir / "site/blog/index.html\tCompress Failed\n"), std::string::npos) << flat.Out;
    EXPECT_NE(flat.Err.find("is also the output of " + (dir / "site/index.html")), std::string::npos) << flat.Err;
    EXPECT_EQ(test::ReadText(dir / "dist/index.html"), test::BuiltInCompressed("index.html", Page));
    // No blog folder confirms the flat layout, and the refused page wrote nothing.
    EXPECT_FALSE(fs::exists(dir / "dist/blog"));

    // Keeping the folders gives each page its own output path, so there is no clash and the status
    // is 0.
    const CliResult kept = RunCliIn(dir, "compress -o kept --preserve-dirs site/");
    EXPECT_EQ(kept.Status, 0) << kept.Err;
    EXPECT_TRUE(fs::exists(dir / "kept/blog/index.html"));
}

TEST(CliDeploy, SyncTakesARelativeMirrorAndUpdatesAChangedImageWhenAsked) {
    TempDir dir;
    MakeSite(dir);
    // compress fills mirror with compressed pages first; sync then adds what compress left out.
    ASSERT_EQ(RunCliIn(dir, "compress -q -o mirror site").Status, 0);
    const CliResult synced = RunCliIn(dir, "sync -o mirror site");
    ASSERT_EQ(synced.Status, 0) << synced.Err;
    // sync copied the image as it is and did not replace the compressed page with its original.
    EXPECT_EQ(test::ReadText(dir / "mirror/img/logo.png"), "PNG logo");
    EXPECT_EQ(test::ReadText(dir / "mirror/index.html"), test::BuiltInCompressed("index.html", Page));
    EXPECT_FALSE(fs::exists(dir / "mirror/.git"));
    EXPECT_FALSE(fs::exists(dir / "mirror/.htaccess"));

    Write(dir, "site/img/logo.png", "PNG logo, redrawn");
    // Without --update a copy that already exists is kept even though its source changed, and the
    // summary reports no work.
    EXPECT_EQ(RunCliIn(dir, "sync -o mirror site").Out, "0 file(s) copied, 0 updated\n");
    EXPECT_EQ(test::ReadText(dir / "mirror/img/logo.png"), "PNG logo");
    // --update replaces a copy whose source changed: one "updated" line, then a summary counting
    // it.
    const CliResult updated = RunCliIn(dir, "sync --update -o mirror site");
    ASSERT_EQ(updated.Status, 0) << updated.Err;
    EXPECT_EQ(updated.Out, "updated\t" + (dir / "mirror/img/logo.png") + "\n0 file(s) copied, 1 updated\n");
    EXPECT_EQ(test::ReadText(dir / "mirror/img/logo.png"), "PNG logo, redrawn");
    // The compressed pages are never replaced by their originals.
    EXPECT_EQ(test::ReadText(dir / "mirror/index.html"), test::BuiltInCompressed("index.html", Page));
}

// A mirror or backup folder given as a link: refused before anything is
// written, nothing lands where it points.
class CliLinkedFolderTest : public testing::TestWithParam<const char*> {};

TEST_P(CliLinkedFolderTest, IsRefused) {
    TempDir dir;
    MakeSite(dir);
    fs::create_directories(dir / "real");
    // "linked" is a folder symbolic link to "real", which starts out empty.
    fs::create_directory_symlink(dir / "real", dir / "linked");
    std::string arguments = GetParam();
    // Replaces each '@' with the temporary folder, so "move:@/linked" becomes an absolute backup
    // path through the link.
    for (std::size_t at; (at = arguments.find('@')) != std::string::npos;) arguments.replace(at, 1, dir.Path().string());
    const CliResult result = RunCliIn(dir, arguments);
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(dir / "linked is a symbolic link; nothing is written through it"), std::string::npos)
        << result.Err;
    // An empty real folder shows nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(dir / "real"));
    // The source page is unchanged, so the refusal came before any file was compressed or moved to
    // a backup.
    EXPECT_EQ(test::ReadText(dir / "site/index.html"), Page);
}

// Each way a linked folder can be named as a target: output with and without --sync, a sync
// mirror, watch output, and a move backup folder.
INSTANTIATE_TEST_SUITE_P(Commands, CliLinkedFolderTest,
                         testing::Values("compress -o linked site", "compress -o linked/ --sync site",
                                         "sync -o linked site", "watch -o linked site",
                                         "compress --backup move:@/linked site"));

// sync --update reports a copy in the mirror that became a link.
TEST(CliDeploy, SyncUpdateReportsAMirrorCopyThatIsALink) {
    TempDir dir;
    MakeSite(dir);
    ASSERT_EQ(RunCliIn(dir, "sync -q -o mirror site").Status, 0);
    Write(dir, "elsewhere.png", "not the mirror's");
    fs::remove(dir / "mirror/img/logo.png");
    // The mirror's copy of the image becomes a link to a file outside the mirror.
    fs::create_symlink(dir / "elsewhere.png", dir / "mirror/img/logo.png");
    const CliResult result = RunCliIn(dir, "sync --update -o mirror site");
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(dir / "mirror/img/logo.png is a symbolic link now; nothing is written through it"),
              std::string::npos)
        << result.Err;
    // The file the link points to keeps its bytes, so the update was not written through the link.
    EXPECT_EQ(test::ReadText(dir / "elsewhere.png"), "not the mirror's");
}

TEST(CliDeploy, SyncWithoutAMirrorSaysWhichOptionIsMissing) {
    TempDir dir;
    MakeSite(dir);
    const CliResult result = RunCliIn(dir, "sync site");
    // Status 2 marks wrong usage; the error names --out, and no "Options" means the usage text is
    // not printed with it.
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Err.find("sync needs the mirror folder: --out DIR"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Err.find("Options"), std::string::npos) << result.Err;
}

// Which files a scan takes: hidden ones and excluded ones are left out,
// files named one by one are always taken.
struct ChoiceCase {
    // Name is both the test name and what PrintTo shows; Options follows "compress -n" on the
    // command line.
    const char* Name;
    const char* Options;
    std::set<std::string> Listed;  // below site/
    friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.Name; }
};
class CliChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CliChoiceTest, ListsWhatTheScanTakes) {
    TempDir dir;
    MakeSite(dir);
    const CliResult result = RunCliIn(dir, std::string("compress -n ") + GetParam().Options);
    ASSERT_EQ(result.Status, 0) << result.Err;
    std::set<std::string> listed;
    const std::string root = dir / "site/";
    // Takes each occurrence of the absolute "<dir>/site/" and the text after it up to the next
    // tab; "<dir>/site/js/app.js\t…" yields "js/app.js". The search goes on from that tab.
    for (std::size_t at = 0; (at = result.Out.find(root, at)) != std::string::npos;) {
        const std::size_t tab = result.Out.find('\t', at);
        listed.insert(result.Out.substr(at + root.size(), tab - at - root.size()));
        at = tab;
    }
    EXPECT_EQ(listed, GetParam().Listed) << result.Out;
}

// The images are never listed. node_modules is taken unless excluded; .git/hooks/check.js only
// with --hidden; files named on the command line beat both the excludes and the hidden rule; with
// -r then --no-recurse only the top-level page is taken.
INSTANTIATE_TEST_SUITE_P(
    Table, CliChoiceTest,
    ::testing::Values(
        ChoiceCase{"HiddenFoldersAreSkipped",
                   "site",
                   {"index.html", "blog/index.html", "js/app.js", "js/jquery.min.js", "css/site.css",
                    "node_modules/pkg/index.js"}},
        ChoiceCase{"Excluded",
                   "--exclude '*.min.js' --exclude node_modules/ site",
                   {"index.html", "blog/index.html", "js/app.js", "css/site.css"}},
        ChoiceCase{"ExcludedByPathBelowTheFolderGiven",
                   "--exclude 'js/*' --exclude node_modules/ --exclude blog/ site",
                   {"index.html", "css/site.css"}},
        ChoiceCase{"HiddenWanted",
                   "--hidden --exclude node_modules/ site",
                   {"index.html", "blog/index.html", "js/app.js", "js/jquery.min.js", "css/site.css",
                    ".git/hooks/check.js"}},
        ChoiceCase{"NamedFilesAreAlwaysTaken",
                   "--exclude '*.js' site/js/jquery.min.js site/.git/hooks/check.js",
                   {"js/jquery.min.js", ".git/hooks/check.js"}},
        ChoiceCase{"NoRecurse", "-r --no-recurse site", {"index.html"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(CliDeploy, ReportsForPrograms) {
    TempDir dir;
    MakeSite(dir);
    // --report - sends the report to standard output, and -q keeps the per-file lines out, so the
    // output starts with the JSON.
    const CliResult json =
        RunCliIn(dir, "compress -q -o dist --exclude node_modules/ --report - --report-format json site/index.html");
    ASSERT_EQ(json.Status, 0) << json.Err;
    const std::string size = std::to_string(Page.size()), now = std::to_string(test::BuiltInCompressed("index.html", Page).size());
    // rfind(text, 0) == 0 tests that the output begins with text; the compressed size is the
    // length of BuiltInCompressed for the same page.
    EXPECT_EQ(json.Out.rfind("{\n  \"files\": [\n    {\"path\": \"" + (dir / "site/index.html") +
                                 "\", \"status\": \"Finished\", \"original_bytes\": " + size +
                                 ", \"compressed_bytes\": " + now + ", ",
                             0),
              0u)
        << json.Out;
    // The total counts one file because only site/index.html was named.
    EXPECT_NE(json.Out.find("\"total\": {\"files\": 1, \"original_bytes\": " + size), std::string::npos);

    // No backup exists yet, so restore fails on the page: status 1, a "Restore Failed" row with
    // equal byte counts and nothing saved.
    const CliResult csv = RunCliIn(dir, "restore -q --report report.csv --report-format=csv site/index.html");
    EXPECT_EQ(csv.Status, 1);  // nothing to restore
    const std::string csvText = test::ReadText(dir / "report.csv");
    EXPECT_EQ(csvText.rfind("path,status,original_bytes,compressed_bytes,saved_bytes,saved_percent,output,detail,"
                            "path_bytes,output_bytes,verification\n" +
                                (dir / "site/index.html") + ",Restore Failed," + size + "," + size + ",0,0.0,,move: ",
                            0),
              0u)
        << csvText;
    // The row ends with "not checked" for verification, and the Total row sums the same sizes.
    EXPECT_NE(csvText.find(",,,not checked\nTotal,," + size + "," + size + ",0,0.0,,,,,\n"), std::string::npos) << csvText;
    // An unknown report format is a usage error, status 2.
    EXPECT_EQ(RunCliIn(dir, "compress --report-format xml site").Status, 2);
}

}  // namespace
}  // namespace trimora
