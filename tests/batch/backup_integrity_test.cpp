// One backup a file, found under whatever method made it, put back only over
// the text it is the predecessor of, and never through a folder that became
// a link; what interrupted runs left is cleared by the next one.

#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "backup_records.h"
#include "batch_fixture.h"
#include "compress_run.h"
#include "file_io.h"
#include "restore.h"

namespace trimora::test {
namespace {

namespace fs = std::filesystem;

const std::string Page = "<html>\n  <body>\n    <p class=\"x\">Hello   there</p>\n  </body>\n</html>\n";

class BackupIntegrityTest : public BatchTest {
protected:
    // Compresses (or restores) what the list holds with these options, as a
    // new program run: nothing counts as backed up by an earlier run.
    std::string Run(std::uint32_t options, const std::string& moveFolder = "backup/", const std::string& suffix = ".bak",
                    bool restore = false) {
        Options.CompressOptions = options;
        Options.MoveFolder = moveFolder;
        Options.Suffix = suffix;
        for (TFileEntry& entry : List.EntryList) {
            entry.BackedUp = false;
            entry.Status = TEntryStatus::Waiting;
        }
        Callbacks.Details.clear();
        if (restore)
            RestoreFiles(List, -1);
        else
            CompressFiles(List);
        return Statuses().front();
    }
    std::string Detail() const { return Callbacks.Details.empty() ? std::string() : Callbacks.Details.front(); }
    std::string Compressed() { return CompressedText(*Engine, "a.html", Page); }
};

struct LinkCase {
    const char* Name;
    std::uint32_t Options;
    bool AbsoluteFolder;
    bool NamedFile;  // the file named one by one, not the folder above it
};

class RestoreThroughLink : public BackupIntegrityTest, public testing::WithParamInterface<LinkCase> {};

// A folder of the site replaced by a link after the backup was made: the
// restore writes nothing through it, wherever the record lives.
TEST_P(RestoreThroughLink, WritesNothingOutsideTheTree) {
    const LinkCase& c = GetParam();
    Write("site/sub/a.html", Page);
    const std::string move = c.AbsoluteFolder ? Dir / "keep/" : std::string("backup/");
    List.AddDir(Dir / "site");
    ASSERT_EQ(Run(c.Options, move), "Finished");
    fs::rename(Dir / "site/sub", Dir / "site/sub.moved");
    Write("outside/a.html", "the user's own file");
    fs::create_directory_symlink(Dir / "outside", Dir / "site/sub");
    if (c.NamedFile) {
        List.Clear();
        List.AddDropped({Dir / "site/sub/a.html"}, TDropTarget::ListView);
    }
    ASSERT_EQ(List.EntryList.size(), 1u);
    EXPECT_EQ(Run(c.Options, move, ".bak", true), "Restore Failed");
    EXPECT_NE(Detail().find(Dir / "site/sub is a symbolic link"), std::string::npos) << Detail();
    EXPECT_EQ(Read("outside/a.html"), "the user's own file");
    EXPECT_EQ(Read("site/sub.moved/a.html"), Compressed());
}

INSTANTIATE_TEST_SUITE_P(Methods, RestoreThroughLink,
                         testing::Values(LinkCase{"TrashFolderGiven", coRecycle, false, false},
                                         LinkCase{"TrashFileNamed", coRecycle, false, true},
                                         LinkCase{"AbsoluteFolderGiven", coMove, true, false},
                                         LinkCase{"AbsoluteFileNamed", coMove, true, true},
                                         LinkCase{"SuffixFolderGiven", coSuffix, false, false},
                                         LinkCase{"RelativeFolderGiven", coMove, false, false}),
                         [](const testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.Name); });

struct StackCase {
    const char* Name;
    std::uint32_t First, Second;
    const char* Kept;  // the first backup, which the refusal names
};

class SecondBackup : public BackupIntegrityTest, public testing::WithParamInterface<StackCase> {};

// A file that has a backup is not backed up again by a later run, by the same
// method or another: the second backup would hold the compressed text.
TEST_P(SecondBackup, IsRefusedAndRestoreGivesTheOriginal) {
    const StackCase& c = GetParam();
    Write("t/a.html", Page);
    List.AddDir(Dir / "t");
    ASSERT_EQ(Run(c.First), "Finished");
    const auto compressed = Tree("t");
    EXPECT_EQ(Run(c.Second), "Unable to Backup");
    EXPECT_NE(Detail().find(c.Kept), std::string::npos) << Detail();
    EXPECT_EQ(Tree("t"), compressed);  // no second backup, nothing rewritten
    // Restore, asked with either method, gives back the original; a second
    // restore finds nothing to take and changes nothing.
    EXPECT_EQ(Run(c.Second, "backup/", ".bak", true), "Restored");
    EXPECT_EQ(Read("t/a.html"), Page);
    EXPECT_EQ(Run(c.First, "backup/", ".bak", true), "Restore Failed");
    EXPECT_EQ(Read("t/a.html"), Page);
}

INSTANTIATE_TEST_SUITE_P(Methods, SecondBackup,
                         testing::Values(StackCase{"MoveThenSuffix", coMove, coSuffix, "t/backup/a.html"},
                                         StackCase{"SuffixThenMove", coSuffix, coMove, "t/a.html.bak"},
                                         StackCase{"TrashTwice", coRecycle, coRecycle, "Trash/files/a.html"},
                                         StackCase{"MoveThenTrash", coMove, coRecycle, "t/backup/a.html"}
),
                         [](const testing::TestParamInfo<StackCase>& row) { return std::string(row.param.Name); });

// Within one program run a file backed up earlier is compressed again over
// its one backup, and restore still takes that backup.
TEST_F(BackupIntegrityTest, SameProgramRunCompressesAgainOverItsBackup) {
    Write("t/a.html", Page);
    List.AddDir(Dir / "t");
    ASSERT_EQ(Run(coSuffix), "Finished");
    WriteText(Dir / "t/a.html", Page + "<p>  edited  </p>\n");
    List.EntryList[0].Status = TEntryStatus::Waiting;
    CompressFiles(List);  // BackedUp stays set
    EXPECT_EQ(Statuses().front(), "Finished");
    EXPECT_EQ(Read("t/a.html.bak"), Page);
    EXPECT_EQ(Run(coSuffix, "backup/", ".bak", true), "Restored");
    EXPECT_EQ(Read("t/a.html"), Page);
}

// A backup is the predecessor of what its run left in the file, and of
// nothing else: a file changed since keeps its text, and the backup stays.
TEST_F(BackupIntegrityTest, RestoreLeavesAFileChangedSinceAndItsBackup) {
    Write("t/a.html", Page);
    List.AddDir(Dir / "t");
    ASSERT_EQ(Run(coMove), "Finished");
    WriteText(Dir / "t/a.html", "edited after compressing");
    EXPECT_EQ(Run(coMove, "backup/", ".bak", true), "Restore Failed");
    EXPECT_NE(Detail().find("is not the text Trimora left there"), std::string::npos) << Detail();
    EXPECT_EQ(Read("t/a.html"), "edited after compressing");
    EXPECT_EQ(Read("t/backup/a.html"), Page);
}

struct MethodCase {
    const char* Name;
    std::uint32_t Options;
    const char* MoveFolder;  // "@" stands for an absolute folder in the test's folder
    const char* Suffix;
};

class RestoreFindsMethod : public BackupIntegrityTest, public testing::WithParamInterface<MethodCase> {};

// Restore and backup removal find the backup from the records, whatever the
// options now say: they only say where to look first.
TEST_P(RestoreFindsMethod, WithTheDefaultOptions) {
    const MethodCase& c = GetParam();
    Write("t/a.html", Page);
    List.AddDir(Dir / "t");
    const std::string move = std::string(c.MoveFolder) == "@" ? Dir / "keep/" : std::string(c.MoveFolder);
    ASSERT_EQ(Run(c.Options, move, c.Suffix), "Finished");
    EXPECT_EQ(Run(coMove | coRecycle, "backup/", ".bak", true), "Restored") << Detail();
    EXPECT_EQ(Read("t/a.html"), Page);
    ASSERT_EQ(Run(c.Options, move, c.Suffix), "Finished");
    Options.CompressOptions = coSuffix;
    Options.Suffix = ".bak";
    RemBakFiles(List, -1);
    EXPECT_EQ(Statuses().front(), "Backup Removed");
    EXPECT_EQ(Tree("t").size(), 1u);  // the file alone: backups and records gone
}

INSTANTIATE_TEST_SUITE_P(Methods, RestoreFindsMethod,
                         testing::Values(MethodCase{"SuffixOrig", coSuffix, "backup/", ".orig"},
                                         MethodCase{"AbsoluteFolder", coMove, "@", ".bak"},
                                         MethodCase{"OtherRelativeFolder", coMove, "old/", ".bak"}),
                         [](const testing::TestParamInfo<MethodCase>& row) { return std::string(row.param.Name); });

// An ACL entry list as the system stores it: version 2, then tag, permission
// and id for each entry.
std::string AccessList(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string bytes("\x02\0\0\0", 4);
    for (const auto& [tag, permission, id] : entries) {
        for (int shift = 0; shift < 16; shift += 8) bytes += static_cast<char>((tag >> shift) & 0xff);
        for (int shift = 0; shift < 16; shift += 8) bytes += static_cast<char>((permission >> shift) & 0xff);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((id >> shift) & 0xff);
    }
    return bytes;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[512];
    const ::ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

class AttributesKept : public BackupIntegrityTest, public testing::WithParamInterface<std::uint32_t> {};

// A rewritten file keeps its extended attributes and its ACL, whose mask
// stays narrower than the group bits it shows.
TEST_P(AttributesKept, ByTheRewriteAndTheRestore) {
    const std::string path = Write("t/a.html", Page);
    // Owner rw, user 65534 rw, owning group r, mask rw, others nothing.
    const std::string acl = AccessList({{0x01, 6, 0xffffffffu}, {0x02, 6, 65534}, {0x04, 4, 0xffffffffu},
                                        {0x10, 6, 0xffffffffu}, {0x20, 0, 0xffffffffu}});
    if (::setxattr(path.c_str(), "user.origin", "https://example.com/a", 21, 0) != 0 ||
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no extended attributes or ACLs here: " << std::strerror(errno);
    const auto mode = fs::status(path).permissions();
    List.AddDir(Dir / "t");
    ASSERT_EQ(Run(GetParam()), "Finished");
    EXPECT_EQ(Read("t/a.html"), Compressed());
    EXPECT_EQ(Attribute(path, "user.origin"), "https://example.com/a");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    ASSERT_EQ(Run(GetParam(), "backup/", ".bak", true), "Restored");
    EXPECT_EQ(Read("t/a.html"), Page);
    EXPECT_EQ(Attribute(path, "user.origin"), "https://example.com/a");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
}

INSTANTIATE_TEST_SUITE_P(Methods, AttributesKept, testing::Values(coMove, coSuffix, coRecycle),
                         [](const testing::TestParamInfo<std::uint32_t>& row) {
                             return row.param == coMove ? "Move" : row.param == coSuffix ? "Suffix" : "Trash";
                         });

// A temporary name of a process that is gone (one that just ended).
std::string DeadProcessTemporary() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    char name[64];
    std::snprintf(name, sizeof name, ".trimora-%08x-%08x.tmp", static_cast<unsigned>(child), 0x1234u);
    return name;
}

// What a killed restore, backup removal or synchronisation left is removed
// by the next run of the same command, in every folder it writes.
TEST_F(BackupIntegrityTest, LeftoversOfKilledRunsAreClearedByTheNextOne) {
    Write("site/a.html", Page);
    Write("site/img/logo.png", "png");
    List.AddDir(Dir / "site");
    ASSERT_EQ(Run(coMove), "Finished");
    const std::string leftover = DeadProcessTemporary();
    for (const char* folder : {"site/", "site/backup/", "mirror/img/"}) Write(folder + leftover, "half");
    ASSERT_EQ(Run(coMove, "backup/", ".bak", true), "Restored");
    EXPECT_FALSE(Exists("site/" + leftover));
    EXPECT_FALSE(Exists("site/backup"));  // emptied, then removed

    Options.CompressOptions = coOtherFolder | coPreserveDirs;
    Options.OtherFolder = Dir / "mirror/";
    TSyncSettings sync;
    sync.Base = Dir / "site/";
    const TSyncResult result = SyncDirectories(List, sync);
    EXPECT_TRUE(result.Failed.empty());
    EXPECT_FALSE(Exists("mirror/img/" + leftover));
    EXPECT_EQ(Read("mirror/img/logo.png"), "png");
}

// A mirror folder that is itself a link is refused like a linked backup
// folder: nothing is written where it points.
TEST_F(BackupIntegrityTest, MirrorThatIsALinkIsRefused) {
    Write("site/a.html", Page);
    Write("site/logo.png", "png");
    fs::create_directories(Dir / "real");
    fs::create_directory_symlink(Dir / "real", Dir / "mirror");
    List.AddDir(Dir / "site");
    Options.OtherFolder = Dir / "mirror/";
    EXPECT_EQ(Run(coOtherFolder | coPreserveDirs), "Compress Failed");
    EXPECT_NE(Detail().find("is a symbolic link"), std::string::npos) << Detail();
    const TSyncResult result = SyncDirectories(List);
    EXPECT_FALSE(result.Failed.empty());
    EXPECT_TRUE(fs::is_empty(Dir / "real"));
}

// A first Restore All stopped part way, then a second one: the files the
// first restored stay "Restored".
TEST_F(BackupIntegrityTest, SecondRestoreAllSkipsFilesRestoredAlready) {
    for (int n = 0; n < 6; ++n) Write("site/p" + std::to_string(n) + ".html", Page);
    List.AddDir(Dir / "site");
    ASSERT_EQ(Run(coMove), "Finished");
    int finished = 0;
    struct Stopper : RecordingCallbacks {
        TFileList* List = nullptr;
        int* Finished = nullptr;
        void EntryFinished(std::size_t, const TFileEntry&, std::string_view) override {
            if (++*Finished == 3) List->AbortRequested = true;
        }
    } stopper;
    stopper.List = &List;
    stopper.Finished = &finished;
    TFileList list(*Engine, Options, &stopper);
    list.EntryList = List.EntryList;
    stopper.List = &list;
    RestoreFiles(list, -1);
    RestoreFiles(list, -1);
    for (const TFileEntry& entry : list.EntryList) {
        EXPECT_EQ(entry.Status, TEntryStatus::Restored) << entry.Path();
        EXPECT_EQ(ReadText(entry.Path()), Page) << entry.Path();
    }
}

}  // namespace
}  // namespace trimora::test
