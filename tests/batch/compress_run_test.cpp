/*
 * Tests CompressFiles, RestoreFiles and ReportLines through the BatchTest fixture, which gives
 * each test a temporary folder, a file list on the built-in rules and recording callbacks. Most
 * tests write a small site with Write and fill List by AddDir, AddDropped or LoadList. They then
 * set Options or TRunSettings, run the batch, and compare entry statuses from Statuses with what
 * Tree and Read find on disk. Expected outputs come from CompressedText on the same engine, so the
 * checks hold whatever bytes the compressor emits. Restores run on the same List that was
 * compressed, whose entries still carry BackedUp and OriginalSize from the run.
 */
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "backup_records.h"
#include "batch_fixture.h"
#include "compress_run.h"
#include "file_copy.h"
#include "file_io.h"
#include "report.h"
#include "restore.h"
#include "trash.h"

namespace trimora::test {
namespace {

namespace fs = std::filesystem;

// Shared input for the page files; expectations are always computed from it through
// CompressedText, never written out by hand.
const std::string Page = "<html>\n  <body>\n    <!-- note -->\n    <p class=\"x\">Hello</p>\n  </body>\n</html>\n";
const std::string Style = "p  {\n  color : red ;\n}\n";

class CompressRunTest : public BatchTest {
protected:
    // Two pages and a stylesheet get listed; the tests that scan this site expect three entries,
    // so logo.gif is never among them.
    void MakeSite() {
        Write("site/index.html", Page);
        Write("site/style.css", Style);
        Write("site/blog/post.htm", Page + "<p>post</p>\n");
        Write("site/img/logo.gif", "GIF89a");
    }
    // Every listed file holds what the engine makes of its original.
    void ExpectCompressed(const std::map<std::string, std::string>& originals) {
        // Relative names are taken against site/, so originals must be a Tree of site with keys
        // like blog/post.htm; a listed file missing from that map fails the ASSERT and ends the
        // check.
        for (const TFileEntry& entry : List.EntryList) {
            const std::string relative = fs::relative(entry.Path(), Dir.Path() / "site").string();
            ASSERT_TRUE(originals.count(relative)) << relative;
            EXPECT_EQ(ReadText(entry.Path()), CompressedText(*Engine, entry.Name, originals.at(relative))) << relative;
            // Size must equal the bytes on disk after the run, and OriginalSize the bytes of the
            // original before it.
            EXPECT_EQ(entry.Size, static_cast<std::int64_t>(ReadText(entry.Path()).size()));
            EXPECT_EQ(entry.OriginalSize, static_cast<std::int64_t>(originals.at(relative).size()));
        }
    }
};

// With the default options each file's original goes into a backup folder beside it, which also
// holds the record file, so the tree equals originals again only once restore has removed them.
TEST_F(CompressRunTest, DefaultOptionsBackUpBesideEachFileAndRestoreEveryByte) {
    MakeSite();
    const auto originals = Tree("site");
    List.AddDir(Dir / "site");
    // index.html, style.css and blog/post.htm.
    ASSERT_EQ(List.EntryList.size(), 3u);
    const TRunResult run = CompressFiles(List);
    EXPECT_FALSE(run.Aborted);
    EXPECT_EQ(run.Processed, 3u);
    EXPECT_EQ(Statuses(), std::vector<std::string>(3, "Finished"));
    ExpectCompressed(originals);
    EXPECT_EQ(Read("site/backup/index.html"), Page);
    EXPECT_EQ(Read("site/blog/backup/post.htm"), originals.at("blog/post.htm"));
    for (const TFileEntry& entry : List.EntryList) EXPECT_TRUE(entry.BackedUp);

    // Again in the same program run: no second backup is needed.
    EXPECT_EQ(CompressFiles(List).Processed, 3u);
    // A second run on the same list still finishes all three, because its entries are already
    // marked BackedUp.
    EXPECT_EQ(Statuses(), std::vector<std::string>(3, "Finished"));

    // After a restart the backups are in the way.
    TFileList restarted(*Engine, Options);
    // A fresh TFileList without callbacks has no BackedUp flags, so each file would need a new
    // backup where the first run's backup already sits.
    restarted.AddDir(Dir / "site");
    CompressFiles(restarted);
    for (const TFileEntry& entry : restarted.EntryList) EXPECT_EQ(StatusText(entry.Status), "Unable to Backup");

    // The first list is restored, not the restarted one; afterwards each entry has lost BackedUp
    // and its OriginalSize is back to -1.
    RestoreFiles(List, -1);
    EXPECT_EQ(Statuses(), std::vector<std::string>(3, "Restored"));
    EXPECT_EQ(Tree("site"), originals);  // backups, records and backup folders are gone
    for (const TFileEntry& entry : List.EntryList) {
        EXPECT_FALSE(entry.BackedUp);
        EXPECT_EQ(entry.OriginalSize, -1);
    }
}

// Where each backup method keeps the original of site/sub/index.html, and
// that restoring brings it back.
struct MethodCase {
    const char* Name;
    // Bit flags such as coMove, coSuffix, coRecycle and coDelete, copied into
    // Options.CompressOptions.
    std::uint32_t Options;
    const char* MoveFolder;  // "@" stands for the temporary folder
    const char* Suffix;
    // The word trash selects the trash checks instead of a path.
    const char* Backup;      // relative to the temporary folder; empty: none kept
    // False where no original is kept, so restore must fail and the compressed text stays in the
    // file.
    bool Restores;
};

// Reuses the site fixture and takes one MethodCase per instantiated case.
class BackupMethodTest : public CompressRunTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(BackupMethodTest, KeepsTheOriginalAndRestoresIt) {
    const MethodCase& param = GetParam();
    Write("site/sub/index.html", Page);
    Options.CompressOptions = param.Options;
    std::string move = param.MoveFolder;
    // An @ prefix becomes the absolute temporary folder, so @/keep becomes the temporary folder
    // plus /keep; other values stay relative to each file's folder.
    if (!move.empty() && move[0] == '@') move = Dir.Path().string() + move.substr(1);
    Options.MoveFolder = move;
    Options.Suffix = param.Suffix;
    List.AddDir(Dir / "site");
    CompressFiles(List);
    ASSERT_EQ(Statuses(), std::vector<std::string>{"Finished"});
    // Trash backups are looked for in the data folder the fixture points XDG_DATA_HOME at, and the
    // info file must name the original path in the form TTrash::EscapePath gives.
    if (std::string(param.Backup) == "trash") {
        EXPECT_EQ(Read("home/.local/share/Trash/files/index.html"), Page);
        EXPECT_NE(Read("home/.local/share/Trash/info/index.html.trashinfo")
                      .find("Path=" + TTrash::EscapePath(Dir / "site/sub/index.html")),
                  std::string::npos);
        EXPECT_FALSE(Exists("site/sub/index.html.bak"));  // no working copy is left behind
    } else if (*param.Backup != '\0') {
        EXPECT_EQ(Read(param.Backup), Page);
    }
    RestoreFiles(List, -1);
    // Only the Delete case keeps nothing, so it alone expects Restore Failed and the compressed
    // bytes left in place.
    EXPECT_EQ(Statuses(), std::vector<std::string>{param.Restores ? "Restored" : "Restore Failed"});
    EXPECT_EQ(Read("site/sub/index.html"), param.Restores ? Page : CompressedText(*Engine, "index.html", Page));
    // Removal is checked only for a backup at a known path; the trash case and the empty case have
    // none.
    if (param.Restores && std::string(param.Backup) != "trash" && *param.Backup != '\0') {
        EXPECT_FALSE(Exists(param.Backup));
    }
}

// Examples: RelativeFolderClimbing's ./bak, seen from site/sub, is expected at site/bak;
// BlankSuffix's two spaces fall back to .bak; RelativeFolder sets coRecycle beside coMove and
// still expects the move folder, not the trash.
INSTANTIATE_TEST_SUITE_P(
    CompressRun, BackupMethodTest,
    ::testing::Values(MethodCase{"RelativeFolder", coMove | coRecycle, "backup", "", "site/sub/backup/index.html", true},
                      MethodCase{"RelativeFolderClimbing", coMove, "./bak", "", "site/bak/index.html", true},
                      MethodCase{"AbsoluteFolder", coMove, "@/keep", "", "keep/index.html", true},
                      MethodCase{"Suffix", coSuffix, "backup/", ".orig", "site/sub/index.html.orig", true},
                      MethodCase{"BlankSuffix", coSuffix, "backup/", "  ", "site/sub/index.html.bak", true},
                      MethodCase{"Trash", coRecycle, "backup/", "", "trash", true},
                      MethodCase{"Delete", coDelete, "backup/", "", "", false}),
    CaseName());

// Three folders are dropped together, so their files land below out/ by their path relative to the
// shared folder site/, while the originals stay untouched and no entry is marked BackedUp.
TEST_F(CompressRunTest, OtherFolderPreservingFoldersLeavesOriginalsAlone) {
    MakeSite();
    Write("site/abc/a.htm", Page);
    Write("site/abd/b.htm", Page);
    const auto originals = Tree("site");
    Options.CompressOptions = coOtherFolder | coPreserveDirs;
    Options.OtherFolder = Dir / "out";
    // Lists post.htm, a.htm and b.htm; the first entry is a.htm, whose OutFolder is checked below.
    List.AddDropped({Dir / "site/blog", Dir / "site/abc", Dir / "site/abd"}, TDropTarget::ListView);
    CompressFiles(List);
    EXPECT_EQ(Statuses(), std::vector<std::string>(3, "Finished"));
    // After the run OtherFolder holds the folder with a trailing slash, as Folder returns it.
    EXPECT_EQ(Options.OtherFolder, Folder("out"));
    EXPECT_EQ(Tree("site"), originals);
    // The common folder is site/, not the common text "site/ab".
    EXPECT_EQ(Tree("out"), (std::map<std::string, std::string>{
                               {"abc/a.htm", CompressedText(*Engine, "a.htm", Page)},
                               {"abd/b.htm", CompressedText(*Engine, "b.htm", Page)},
                               {"blog/post.htm", CompressedText(*Engine, "post.htm", originals.at("blog/post.htm"))}}));
    EXPECT_EQ(List.EntryList[0].OutFolder, Folder("out/abc"));
    for (const TFileEntry& entry : List.EntryList) EXPECT_FALSE(entry.BackedUp);
}

// A relative OtherFolder is resolved per file: index.html goes to site/min/, blog/post.htm to
// site/blog/min/.
TEST_F(CompressRunTest, RelativeOtherFolderIsBesideEachFile) {
    MakeSite();
    Options.CompressOptions = coOtherFolder;
    Options.OtherFolder = "min";
    List.AddDir(Dir / "site");
    CompressFiles(List);
    EXPECT_EQ(Read("site/min/index.html"), CompressedText(*Engine, "index.html", Page));
    EXPECT_EQ(Read("site/blog/min/post.htm"), CompressedText(*Engine, "post.htm", Read("site/blog/post.htm")));
    EXPECT_EQ(Read("site/index.html"), Page);
    // Compressing again does not pick up the outputs.
    List.EntryList.clear();
    List.AddDir(Dir / "site");
    // Three, not the six the three outputs would add.
    EXPECT_EQ(List.EntryList.size(), 3u);
}

// Three spellings that the test expects to resolve to the file's own folder; each must end
// Compress Failed and leave the original bytes.
TEST_F(CompressRunTest, OtherFolderThatIsTheFilesOwnNeverReplacesTheOriginal) {
    Write("site/index.html", Page);
    Options.CompressOptions = coOtherFolder;
    for (const std::string& other : {Folder("site"), std::string(""), std::string("./site")}) {
        Options.OtherFolder = other;
        // Cleared and rescanned on each pass so the previous pass's status does not carry over.
        List.EntryList.clear();
        List.AddDir(Dir / "site");
        CompressFiles(List);
        EXPECT_EQ(Statuses(), std::vector<std::string>{"Compress Failed"}) << other;
        EXPECT_EQ(Read("site/index.html"), Page);
    }
}

// Each file meets a different obstacle, and the test expects only a.html to be compressed while
// every other file keeps its bytes.
TEST_F(CompressRunTest, FailuresLeaveFilesAsTheyWere) {
    Write("site/a.html", Page);
    Write("site/b.txt", "text");                 // no format claims it: the engine refuses
    Write("site/c.html", Page);                  // removed before the run
    Write("site/d/backup", "a file where the backup folder belongs");
    Write("site/d/d.html", Page);
    // e.html's backup path is already taken, so the earlier backup must survive and e.html stays
    // as it was.
    Write("site/backup/e.html", "an earlier backup");
    Write("site/e.html", Page);
    List.AddDir(Dir / "site");
    TFileListing listing;
    // b.txt is added by hand from its listing; with no format claiming it, the engine refuses it.
    ASSERT_TRUE(ReadListing(Dir / "site/b.txt", listing));
    List.AddFile(Folder("site"), listing);
    // c.html stays listed but is gone from disk, so no backup can be made for it.
    fs::remove(Dir / "site/c.html");
    const auto before = Tree("site");
    CompressFiles(List);
    std::map<std::string, std::string> status;
    for (const TFileEntry& entry : List.EntryList) status[entry.Name] = StatusText(entry.Status);
    EXPECT_EQ(status, (std::map<std::string, std::string>{{"a.html", "Finished"},
                                                          {"b.txt", "Compress Failed"},
                                                          {"c.html", "Unable to Backup"},
                                                          {"d.html", "Unable to Backup"},
                                                          {"e.html", "Unable to Backup"}}));
    EXPECT_EQ(Read("site/d/d.html"), Page);
    EXPECT_EQ(Read("site/e.html"), Page);
    EXPECT_EQ(Read("site/backup/e.html"), "an earlier backup");
    // The refused file keeps its size, loses its original size, keeps its backup.
    const TFileEntry& refused = *std::find_if(List.EntryList.begin(), List.EntryList.end(),
                                              [](const TFileEntry& e) { return e.Name == "b.txt"; });
    // 4 is the byte count of text; the backup was made before the engine refused, which is why
    // site/backup/b.txt exists.
    EXPECT_EQ(refused.Size, 4);
    EXPECT_EQ(refused.OriginalSize, -1);
    EXPECT_EQ(Read("site/backup/b.txt"), "text");
    EXPECT_EQ(before.at("b.txt"), Read("site/b.txt"));
    // The backup has data of its own: changing the file in place leaves it be.
    EXPECT_EQ(fs::hard_link_count(Dir / "site/backup/b.txt"), 1u);
    // Opening with in and out overwrites the first bytes in place without truncating, keeping the
    // same inode.
    std::ofstream(Dir / "site/b.txt", std::ios::in | std::ios::out | std::ios::binary) << "TEXT";
    EXPECT_EQ(Read("site/backup/b.txt"), "text");
}

TEST_F(CompressRunTest, FullDiskLeavesNoPartialBackupAndNoPartialFile) {
    Write("site/a.html", Page);
    Write("site/b.html", Page);
    List.AddDir(Dir / "site");
    // One copy failure: a.html's backup fails and b.html then backs up normally.
    SetCopyFailuresForTesting(1);
    CompressFiles(List);
    SetCopyFailuresForTesting(0);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Unable to Backup", "Finished"}));
    EXPECT_EQ(Read("site/a.html"), Page);
    EXPECT_EQ(Tree("site/backup").size(), 2u);  // b.html and the record file

    // Second pass with coDelete, which needs no backup; a.html is reset to Waiting and both
    // entries end Compress Failed.
    Options.CompressOptions = coDelete;
    List.EntryList[0].Status = TEntryStatus::Waiting;
    // Writes are made to fail after the count set here; the expectations below require no partial
    // output and no temporary file.
    SetWriteFailureAfterForTesting(3);
    CompressFiles(List);
    SetWriteFailureAfterForTesting(-1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Compress Failed", "Compress Failed"}));
    EXPECT_EQ(Read("site/a.html"), Page);
    // The files, b.html's backup and the records of both folders: no
    // temporary file is left either.
    EXPECT_EQ(Tree("site").size(), 5u);
}

// As an ordinary user (root writes into read-only folders): nothing can be
// backed up or written there, and the file stays as it was.
TEST_F(CompressRunTest, ReadOnlyFolderIsLeftAlone) {
    // Without the write bits on site/, neither a backup folder nor a new file can be created
    // there.
    Write("site/a.html", Page);
    List.AddDir(Dir / "site");
    // The lambda reports its checks as a bool rather than with EXPECT calls, and the test expects
    // true.
    EXPECT_TRUE(AsOrdinaryUser(Dir.Path(), [&] {
        fs::permissions(Dir / "site", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        CompressFiles(List);
        if (Statuses() != std::vector<std::string>{"Unable to Backup"}) return false;
        Options.CompressOptions = coDelete;  // no backup needed, but nothing can be written there either
        CompressFiles(List);
        return Statuses() == std::vector<std::string>{"Compress Failed"} && Read("site/a.html") == Page;
    }));
}

// Neither 0 nor coPreserveDirs alone picks a backup method, so nothing is written; coDelete needs
// no backup and the file is compressed.
TEST_F(CompressRunTest, WithoutABackupMethodNothingIsCompressed) {
    Write("site/a.html", Page);
    Options.CompressOptions = 0;
    List.AddDir(Dir / "site");
    CompressFiles(List);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Unable to Backup"});
    EXPECT_EQ(Read("site/a.html"), Page);
    Options.CompressOptions = coPreserveDirs;  // still no method
    CompressFiles(List);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Unable to Backup"});
    Options.CompressOptions = coDelete;
    CompressFiles(List);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Finished"});
}

// Esc while the second file is compressed: it is finished, the third is
// never started.
TEST_F(CompressRunTest, EscStopsBeforeTheNextFile) {
    // Checked once with one worker and once with two.
    for (const char* name : {"a.html", "b.html", "c.html"}) Write(std::string("site/") + name, Page);
    List.AddDir(Dir / "site");
    for (unsigned jobs : {1u, 2u}) {
        // Each pass resets every file to the page and marks the entries BackedUp, so both passes
        // start from the same state and need no new backups.
        for (TFileEntry& entry : List.EntryList) {
            entry.Status = TEntryStatus::Waiting;
            entry.BackedUp = true;
            WriteText(entry.Path(), Page);
        }
        TRunSettings settings;
        settings.Jobs = jobs;
        std::atomic<int> started{0};
        // Called with each entry's index before that entry is compressed; AbortRequested set at
        // index 1 must keep index 2 from starting.
        settings.BeforeFile = [&](std::size_t index) {
            if (index == 1) List.AbortRequested = true;  // Esc while the worker starts file 1
            ++started;
        };
        const TRunResult run = CompressFiles(List, settings);
        EXPECT_TRUE(run.Aborted);
        // The run clears AbortRequested when it stops, so the next run is not aborted at once.
        EXPECT_FALSE(List.AbortRequested);
        // Entry 1 is left unchecked here, since with two workers it may or may not finish; the
        // loop below accepts either.
        const std::vector<std::string> statuses = Statuses();
        EXPECT_EQ(statuses[0], "Finished");
        EXPECT_EQ(statuses[2], "Waiting") << jobs;
        EXPECT_EQ(Read("site/c.html"), Page);  // untouched
        // Each file must hold compressed text exactly when its entry says Finished.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Read("site/" + List.EntryList[i].Name), statuses[i] == "Finished"
                                                                  ? CompressedText(*Engine, List.EntryList[i].Name, Page)
                                                                  : Page);
    }
}

TEST_F(CompressRunTest, ListShrinkingDuringTheRunIsNeverReadPastItsEnd) {
    for (const char* name : {"a.html", "b.html", "c.html", "d.html"}) Write(std::string("site/") + name, Page);
    List.AddDir(Dir / "site");
    // On the second event pass the list is cut to one entry; the run must see the new size and
    // process only entry 0.
    Callbacks.OnEvents = [&] {
        if (Callbacks.EventPasses == 2) List.EntryList.resize(1);
    };
    EXPECT_EQ(CompressFiles(List).Processed, 1u);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Finished"});
}

TEST_F(CompressRunTest, DryRunWritesNothingAndForeseesTheOutcome) {
    MakeSite();
    // style.css's backup path is taken, so the dry run must foresee Unable to Backup for it.
    Write("site/backup/style.css", "an earlier backup");
    List.AddDir(Dir / "site");
    const auto before = Tree();
    TRunSettings settings;
    settings.DryRun = true;
    CompressFiles(List, settings);
    // Tree() with no argument covers the whole temporary folder, including home/ and data/.
    EXPECT_EQ(Tree(), before);
    EXPECT_FALSE(fs::exists(TrashFolder()));
    std::map<std::string, std::string> status;
    for (const TFileEntry& entry : List.EntryList) {
        status[entry.Name] = StatusText(entry.Status);
        EXPECT_FALSE(entry.BackedUp);
        if (entry.Status == TEntryStatus::Finished) {
            // A Finished entry reports the size its compressed text would have, computed here from
            // the unchanged file.
            EXPECT_EQ(entry.Size,
                      static_cast<std::int64_t>(CompressedText(*Engine, entry.Name, ReadText(entry.Path())).size()));
        }
    }
    EXPECT_EQ(status, (std::map<std::string, std::string>{
                          {"index.html", "Finished"}, {"post.htm", "Finished"}, {"style.css", "Unable to Backup"}}));

    // A second dry run with a mirror folder must not even create out/.
    Options.CompressOptions = coOtherFolder | coPreserveDirs;
    Options.OtherFolder = Dir / "out";
    CompressFiles(List, settings);
    EXPECT_EQ(Tree(), before);
    EXPECT_FALSE(Exists("out"));
}

// Two runs on identical trees, with one worker and with two, end alike:
// same statuses, sizes and files, also where entries share files.
TEST_F(CompressRunTest, TwoWorkersEndExactlyLikeOne) {
    // Forty pages spread over f0 to f4 by i % 5, each padded with i spaces so sizes differ; every
    // folder's same.css is written eight times with the same text, Style plus its folder number.
    auto build = [&](const std::string& root) {
        for (int i = 0; i < 40; ++i) {
            const std::string folder = root + "/f" + std::to_string(i % 5) + "/";
            Write(folder + "p" + std::to_string(i) + ".html", Page + std::string(static_cast<std::size_t>(i), ' '));
            Write(folder + "same.css", Style + std::to_string(i % 5));
        }
        // No format claims notes.txt, so only the list adds it.
        Write(root + "/f0/notes.txt", "unsupported");
        // The list names files twice and a file no format claims, from its own folder.
        std::string list;
        // List lines end in CRLF; f1/p1.html appears twice and f2/same.css repeats a file the scan
        // also finds.
        for (const char* name : {"f1/p1.html", "f0/notes.txt", "f1/p1.html", "f2/same.css"})
            list += std::string(name) + "\r\n";
        Write(root + "/extra.lst", list);
    };
    auto run = [&](const std::string& root, unsigned jobs) {
        TBatchOptions options;
        // One absolute backup folder per tree, so the backups of all five same.css files meet in
        // the same folder.
        options.MoveFolder = Dir / (root + "-bak");  // absolute: every same.css meets the others
        auto engine = BuiltInEngine();
        TFileList list(*engine, options);
        list.AddDir(Dir / root);
        list.LoadList(Dir / (root + "/extra.lst"), true);
        TRunSettings settings;
        settings.Jobs = jobs;
        CompressFiles(list, settings);
        std::vector<std::string> outcome;
        // Paths are cut after the root name, so lines from one/ and two/ compare equal; each keeps
        // its leading slash.
        for (const TFileEntry& entry : list.EntryList)
            outcome.push_back(entry.Path().substr(Dir.Path().string().size() + root.size() + 1) + " " +
                              std::string(StatusText(entry.Status)) + " " + std::to_string(entry.Size) + " " +
                              std::to_string(entry.OriginalSize) + (entry.BackedUp ? " backed up" : ""));
        return outcome;
    };
    build("one");
    build("two");
    const auto single = run("one", 1);
    const auto parallel = run("two", 2);
    EXPECT_EQ(single, parallel);
    auto site = [&](const std::string& root) {
        // Record files name their own tree's backup folder, one-bak or two-bak; each mention
        // becomes BAK so the trees compare equal. root.size() + 4 covers the root plus -bak, e.g.
        // 3 + 4 = 7 for one-bak.
        auto tree = Tree(root);
        // Each file's own folder names the tree's backup folder.
        for (auto& [path, text] : tree)
            for (std::size_t at; path.ends_with(TBackupRecords::RecordFileName) &&
                                 (at = text.find(root + "-bak")) != std::string::npos;)
                text.replace(at, root.size() + 4, "BAK");
        return tree;
    };
    EXPECT_EQ(site("one"), site("two"));
    auto backups = [&](const std::string& folder) {
        auto tree = Tree(folder);
        tree.erase(std::string(TBackupRecords::RecordFileName));  // names its own tree
        return tree;
    };
    EXPECT_EQ(backups("one-bak"), backups("two-bak"));
    EXPECT_EQ(backups("one-bak").size(), 42u);
    // The file the list names twice is compressed once.
    EXPECT_NE(std::find(single.begin(), single.end(), "/f1/p1.html Compress Failed " +
                                                          std::to_string(Page.size() + 1) + " -1"),
              single.end());
}

// index.htm saves 1000 - 600 = 400 bytes, 40%; new.htm, with OriginalSize left unset, reports its
// Size as the original and saves 0; the total saves 400 of 1250, which is 32%.
TEST(ViewLog, ReportLines) {
    std::vector<TFileEntry> entries(3);
    entries[0].Folder = "/site/";
    entries[0].Name = "index.htm";
    entries[0].OriginalSize = 1000;
    entries[0].Size = 600;
    entries[1].Folder = "/site/";
    entries[1].Name = "new.htm";
    entries[1].Size = 250;
    entries[2].Folder = "/site/";
    entries[2].Name = "empty.htm";
    entries[2].OriginalSize = 0;
    entries[2].Size = 0;
    EXPECT_EQ(ReportLines(entries),
              (std::vector<std::string>{"File Name\tOriginal Size\tCompressed Size\tSaved\t% Saved",
                                        "/site/index.htm\t1000 bytes\t600 bytes\t400 bytes\t40%",
                                        "/site/new.htm\t250 bytes\t250 bytes\t0 bytes\t0%",
                                        "/site/empty.htm\t0 bytes\t0 bytes\t0 bytes\t0%",
                                        "Total\t1250 bytes\t850 bytes\t400 bytes\t32%"}));
    // An empty list gives no lines at all, not even the header.
    EXPECT_TRUE(ReportLines({}).empty());
    // A list of empty files divides by zero nowhere.
    EXPECT_EQ(ReportLines({entries[2]}).back(), "Total\t0 bytes\t0 bytes\t0 bytes\t0%");
    // Growth shows as a negative percentage: 100 bytes becoming 103 is -3.
    EXPECT_EQ(PercentSaved(100, 103), -3);
}

// With coPreserveDirs the tree is kept below the base given, not below the
// folder the entries happen to share.
TEST_F(CompressRunTest, GivenBaseFolderKeepsTheTreeBelowIt) {
    // Only site/blog is listed, but BaseFolder site/ puts post.htm at mirror/blog/ rather than
    // directly in mirror/.
    MakeSite();
    Options.CompressOptions = coOtherFolder | coPreserveDirs;
    Options.OtherFolder = Dir / "mirror";
    List.AddDir(Dir / "site/blog");
    TRunSettings settings;
    settings.BaseFolder = Folder("site");
    CompressFiles(List, settings);
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Finished"});
    EXPECT_TRUE(Exists("mirror/blog/post.htm"));
}

TEST_F(CompressRunTest, IdenticalOutputsAreLeftAsTheyAre) {
    MakeSite();
    Options.CompressOptions = coOtherFolder | coPreserveDirs;
    Options.OtherFolder = Dir / "mirror";
    List.AddDir(Dir / "site");
    TRunSettings settings;
    settings.KeepIdenticalOutputs = true;
    CompressFiles(List, settings);
    // Inode and modification time together; an unchanged stamp means the output was neither
    // rewritten nor replaced.
    const auto stamp = [&](const std::string& relative) {
        const std::string path = Dir / relative;
        struct stat info {};
        ::stat(path.c_str(), &info);
        return std::to_string(info.st_ino) + ":" + std::to_string(fs::last_write_time(path).time_since_epoch().count());
    };
    const std::string page = stamp("mirror/index.html"), style = stamp("mirror/style.css");
    // style.css changes, so its output must be written again.
    Write("site/style.css", "p { color: blue }\n");
    const std::string post = stamp("mirror/blog/post.htm");
    // The mirror copy goes stale while its source is unchanged, and it must still end up with the
    // right output.
    Write("mirror/blog/post.htm", "stale");
    for (TFileEntry& entry : List.EntryList) entry.Status = TEntryStatus::Waiting;
    CompressFiles(List, settings);
    EXPECT_EQ(Statuses(), std::vector<std::string>(3, "Finished"));
    EXPECT_EQ(stamp("mirror/index.html"), page);
    EXPECT_NE(stamp("mirror/style.css"), style);
    EXPECT_EQ(Read("mirror/blog/post.htm"), CompressedText(*Engine, "post.htm", Page + "<p>post</p>\n"));
    // Sizes must match the mirror files, whether they were rewritten or kept.
    for (const TFileEntry& entry : List.EntryList)
        EXPECT_EQ(entry.Size, static_cast<std::int64_t>(Read("mirror/" + fs::relative(entry.Path(), Dir.Path() / "site").string()).size()));
    // Without the setting every output is written again.
    CompressFiles(List);
    // The last run, made without KeepIdenticalOutputs, replaces index.html's output, so its stamp
    // changes.
    EXPECT_NE(stamp("mirror/index.html"), page);
}

// The file is removed between listing and run; EntryFinished must get a detail naming the path and
// the system's error text.
TEST_F(CompressRunTest, AFileThatCannotBeReadSaysWhy) {
    Write("site/a.html", Page);
    List.AddDir(Dir / "site");
    fs::remove(Dir / "site/a.html");
    Options.CompressOptions = coOtherFolder;
    Options.OtherFolder = Dir / "out";
    CompressFiles(List);
    ASSERT_EQ(Callbacks.Details.size(), 1u);
    EXPECT_EQ(Callbacks.Details[0], "Cannot open file " + (Dir / "site/a.html") + " (No such file or directory)");
}

}  // namespace
}  // namespace trimora::test
