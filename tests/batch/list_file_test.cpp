/*
 * Exercises reading, saving and refusing list files through TFileList and its recording callbacks,
 * plus the helpers around them: the recent-lists menu, command-line parsing, the data folder and
 * the user rules file. Most tests write files under the fixture's temporary folder, drive List
 * through LoadList, SaveList, the automatic list or OpenRecentList, and then check the entries,
 * ListModified, ListFileName, RecentLists and what the callbacks recorded. A refused load must
 * leave every one of these as it was, and a refused save must leave the old file and keep the list
 * modified. Limits on lines and bytes are set per case through MaxListLines and MaxListBytes. The
 * tests that use a pipe arm alarm() so that a blocking open ends the run instead of hanging.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "batch_fixture.h"
#include "command_line.h"
#include "data_folder.h"
#include "file_io.h"
#include "recent_lists.h"

namespace trimora::test {
namespace {

namespace fs = std::filesystem;

class ListFileTest : public BatchTest {};

TEST_F(ListFileTest, SavedListIsOnePathALineWithCrLf) {
    Write("site/index.htm", "x");
    Write("site/style.css", "y");
    List.AddDir(Dir / "site");
    List.ListFileName = Dir / "my.lst";
    ASSERT_TRUE(List.SaveList());
    // Each entry is written as its full path followed by CRLF, in list order, and the last line is
    // ended too.
    EXPECT_EQ(Read("my.lst"), Dir / "site/index.htm" + "\r\n" + Dir / "site/style.css" + "\r\n");
    EXPECT_FALSE(List.ListModified);
    EXPECT_EQ(List.RecentLists.Items(), std::vector<std::string>{Dir / "my.lst"});
    // A save also clears ListModified, puts the file first in the recent lists and shows its path
    // in the window caption.
    EXPECT_EQ(Callbacks.Captions.back(), "Trimora - " + Dir / "my.lst");

    List.EntryList.clear();
    // With no entries, the save still writes the file, and it is empty rather than absent.
    ASSERT_TRUE(List.SaveList());
    EXPECT_EQ(Read("my.lst"), "");
}

TEST_F(ListFileTest, LoadingReadsLinesOfEveryKind) {
    Write("site/index.htm", "x");
    Write("site/notes.txt", "any type is taken from a list");
    Write("folder/a.css", "y");
    Write("folder/sub/b.js", "z");
    Write("folder/skip.txt", "not supported: a folder line adds supported files only");
    Write("lists/near.htm", "named relative to the list");
    // The list mixes CRLF and LF ends, a missing file, a blank line, a folder line, a name
    // relative to the list and a repeated path.
    Write("lists/my.lst", Dir / "site/index.htm" + "\r\n" + Dir / "site/notes.txt" + "\n" + Dir / "missing.htm" +
                              "\r\n\r\n" + Dir / "folder" + "\r\nnear.htm\r\n" + Dir / "site/index.htm");
    List.ListModified = true;
    ASSERT_TRUE(List.LoadList(Dir / "lists/my.lst", true));
    // Loading appends and does not remove duplicates; a folder line sorts
    // and deduplicates what is there so far.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"folder/a.css", "folder/sub/b.js", "site/index.htm",
                                                 "site/notes.txt", "lists/near.htm", "site/index.htm"}));
    // A successful load clears ListModified even though it was set beforehand.
    EXPECT_FALSE(List.ListModified);
    EXPECT_EQ(List.ListFileName, Dir / "lists/my.lst");
    EXPECT_EQ(List.RecentLists.Items().front(), Dir / "lists/my.lst");
    EXPECT_EQ(Callbacks.Captions.back(), "Trimora - " + Dir / "lists/my.lst");
    // The whole load runs inside one pause and one resume, and the status line reports the six
    // files at the end.
    EXPECT_EQ(Callbacks.Paused, 1);
    EXPECT_EQ(Callbacks.Resumed, 1);
    EXPECT_EQ(Callbacks.Status[0].back(), "6 file(s)");
}

TEST_F(ListFileTest, MissingListIsDroppedFromTheRecentLists) {
    List.AddMRU(Dir / "gone.lst");
    List.AddFile("/s/", TFileListing{"a.htm", 1, 0});
    // A missing list counts as loaded: it returns true and takes the file name, but it is dropped
    // from the recent lists, the entry already in the list stays, and the caption is not changed.
    EXPECT_TRUE(List.LoadList(Dir / "gone.lst", true));
    EXPECT_TRUE(List.RecentLists.Items().empty());
    EXPECT_EQ(List.ListFileName, Dir / "gone.lst");
    EXPECT_EQ(List.EntryList.size(), 1u);
    EXPECT_TRUE(Callbacks.Captions.empty());
}

// Every line end is one; blank lines are skipped. Lines are named from the
// list's folder, site/.
struct TakenListCase {
    std::string Name;
    std::string Text;
    std::vector<std::string> Expected;
    // These defaults are high enough that the small lists in these cases never reach them;
    // AtBothLimits sets its own.
    std::size_t MaxLines = 1000000;
    std::int64_t MaxBytes = 64 * 1024 * 1024;
    friend void PrintTo(const TakenListCase& c, std::ostream* out) { *out << c.Name; }
};
class TakenListTest : public BatchTest, public ::testing::WithParamInterface<TakenListCase> {};

TEST_P(TakenListTest, TakesEveryLine) {
    // The three pages sit beside my.lst, so bare names in the list are found relative to site/.
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) Write(std::string("site/") + name, "x");
    Write("site/my.lst", GetParam().Text);
    List.MaxListLines = GetParam().MaxLines;
    List.MaxListBytes = GetParam().MaxBytes;
    std::string error;
    EXPECT_TRUE(List.LoadList(Dir / "site/my.lst", true, &error)) << error;
    std::vector<std::string> expected;
    for (const std::string& name : GetParam().Expected) expected.push_back("site/" + name);
    EXPECT_EQ(Paths(), expected);
    // An accepted list must not have sent any refusal message.
    EXPECT_TRUE(Callbacks.Refusals.empty());
}

// A lone CR ends a line. A CR just before CRLF leaves a blank line, which is skipped. The accented
// name is taken as bytes, and no such file exists, so only a.htm is added. In AtBothLimits each
// "x.htm\n" is 6 bytes, so three lines make exactly 18 bytes and 3 lines, which is at the limits
// but not over them.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, TakenListTest,
    ::testing::Values(TakenListCase{"CrLf", "a.htm\r\nb.htm\r\n", {"a.htm", "b.htm"}},
                      TakenListCase{"Lf", "a.htm\nb.htm\n", {"a.htm", "b.htm"}},
                      TakenListCase{"LoneCr", "a.htm\rb.htm\rc.htm", {"a.htm", "b.htm", "c.htm"}},
                      TakenListCase{"CrBeforeCrLf", "a.htm\r\r\nb.htm", {"a.htm", "b.htm"}},
                      TakenListCase{"BlankLines", "\r\n\n\ra.htm\r\n   \r\n\r\nb.htm\n\n", {"a.htm", "b.htm"}},
                      TakenListCase{"Empty", "", {}},
                      TakenListCase{"HighBytesArePathBytes", "a.htm\r\n\xc3\xa9t\xc3\xa9.htm\r\n", {"a.htm"}},
                      TakenListCase{"AtBothLimits", "a.htm\nb.htm\nc.htm\n", {"a.htm", "b.htm", "c.htm"}, 3, 18}),
    CaseName());

// A list is refused whole: nothing of it is added, the list as it was
// stays, and the message names the list and the line or the limit.
struct RefusedListCase {
    std::string Name;
    std::string Text;
    std::string Problem;  // "@" stands for the list's path
    std::size_t MaxLines = 1000000;
    std::int64_t MaxBytes = 64 * 1024 * 1024;
    friend void PrintTo(const RefusedListCase& c, std::ostream* out) { *out << c.Name; }
};
class RefusedListTest : public BatchTest, public ::testing::WithParamInterface<RefusedListCase> {};

TEST_P(RefusedListTest, AddsNothingAndSaysWhy) {
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) Write(std::string("site/") + name, "x");
    const std::string list = Write("site/my.lst", GetParam().Text);
    List.MaxListLines = GetParam().MaxLines;
    List.MaxListBytes = GetParam().MaxBytes;
    // The list starts with one entry, a file name and a modified mark, and a refusal must leave
    // all three unchanged.
    List.AddFile(Folder("site"), TFileListing{"c.htm", 1, 0});
    List.ListFileName = Dir / "before.lst";
    List.ListModified = true;
    std::string problem = GetParam().Problem;
    // Only the first "@" is replaced, since each Problem holds one.
    problem.replace(problem.find('@'), 1, list);
    const std::string message = problem + "; nothing was loaded from it.";
    std::string error;
    EXPECT_FALSE(List.LoadList(list, true, &error));
    EXPECT_EQ(error, message);
    // The same text goes back through error and is sent to the refusal callback once.
    EXPECT_EQ(Callbacks.Refusals, std::vector<std::string>{message});
    EXPECT_EQ(Paths(), std::vector<std::string>{"site/c.htm"});
    EXPECT_EQ(List.ListFileName, Dir / "before.lst");
    EXPECT_TRUE(List.RecentLists.Items().empty());
    EXPECT_TRUE(List.ListModified);
    EXPECT_TRUE(Callbacks.Captions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    WholeOrNothing, RefusedListTest,
    ::testing::Values(
        RefusedListCase{"Nul", std::string("a.htm\r\nb") + '\0' + ".htm\r\n",
                        "Line 2 of the list file @ holds a control byte (0x00)"},
        RefusedListCase{"Tab", "a.htm\r\n\r\nb.htm\t\r\n", "Line 3 of the list file @ holds a control byte (0x09)"},
        RefusedListCase{"ControlInABlankLine", "a.htm\n \x01 \n",
                        "Line 2 of the list file @ holds a control byte (0x01)"},
        RefusedListCase{"OverTheLineLimit", "a.htm\nb.htm\nc.htm\na.htm\n",
                        "The list file @ is larger than any list of files (more than 3 lines)", 3},
        RefusedListCase{"BlankLinesCount", "a.htm\n\n\n\n",
                        "The list file @ is larger than any list of files (more than 3 lines)", 3},
        RefusedListCase{"OverTheByteLimit", "a.htm\nb.htm\nc.htm\n",
                        "The list file @ is larger than any list of files (more than 17 bytes)", 1000000, 17},
        RefusedListCase{"OneLongLine", "a.htm" + std::string(5000, 'x'),
                        "The list file @ is larger than any list of files (more than 1,024 bytes)", 1000000, 1024}),
    CaseName());

// A 200 MB list of one line passes the limit: it is refused before it is read.
TEST_F(ListFileTest, HugeSingleLineListIsRefusedUnread) {
    const std::string list = Write("huge.lst", "");
    // resize_file fills the 200 MB with zero bytes. The refusal has to come from the file's size,
    // since the message names the 64 MB limit.
    fs::resize_file(list, 200 * 1024 * 1024);  // sparse: no disk space is taken
    std::string error;
    EXPECT_FALSE(List.LoadList(list, true, &error));
    EXPECT_EQ(error, "The list file " + list +
                         " is larger than any list of files (more than 64 MB); nothing was loaded from it.");
    EXPECT_EQ(Callbacks.Refusals.size(), 1u);
}

// What is not a regular file once links are followed is refused without
// being read; a pipe is opened without waiting for a writer.
struct NotAFileCase {
    std::string Name;
    std::function<void(const std::string& path)> Make;
    std::string Kind;
    friend void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.Name; }
};
class NotAFileTest : public BatchTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefused) {
    const std::string list = Dir / "my.lst";
    GetParam().Make(list);
    ::alarm(20);  // a load that waits on the pipe ends the test run
    std::string error;
    EXPECT_FALSE(List.LoadList(list, true, &error));
    ::alarm(0);
    // Kind is the file type the message names, which is checked after links are followed: a link
    // to /dev/zero is reported as a device.
    EXPECT_EQ(error, "The list file " + list + " is " + GetParam().Kind +
                         ", not a regular file; nothing was loaded from it.");
    EXPECT_TRUE(List.EntryList.empty());
    // With no earlier list name, the refused load leaves ListFileName empty.
    EXPECT_EQ(List.ListFileName, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAFileTest,
    ::testing::Values(NotAFileCase{"Pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                                   "a pipe"},
                      NotAFileCase{"LinkToDevZero",
                                   [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, "a device"},
                      NotAFileCase{"Folder", [](const std::string& path) { fs::create_directories(path); }, "a folder"},
                      NotAFileCase{"LinkToFolder",
                                   [](const std::string& path) {
                                       // The real folder is at path + ".d" and path is a link to
                                       // it, so the refused file is a folder only when the link is
                                       // followed.
                                       fs::create_directories(path + ".d");
                                       fs::create_directory_symlink(path + ".d", path);
                                   },
                                   "a folder"}),
    CaseName());

// A list met through a folder line is held to the same rule: its refusal
// refuses the load that led to it, after that load's own lines were added,
// its folder line sorted the list and took out a duplicate. The list is put
// back as it was, entry by entry (the window's test checks the view follows).
TEST_F(ListFileTest, RefusedInnerListRefusesTheWholeLoad) {
    for (const char* name : {"a.htm", "m.htm", "z.htm"}) Write(std::string("site/") + name, "x");
    Write("site/inner/b.htm", "x");
    const std::string inner = Write("site/inner/bad.lst", "b.htm\r\n\x01\r\n");
    // The outer list's folder line site/ reaches inner/bad.lst, whose second line holds byte 0x01.
    const std::string outer = Write("outer.lst", "site/m.htm\r\nsite/a.htm\r\nsite/\r\nsite/z.htm\r\n");
    RecordingCallbacks mirror;
    TFileList list(*Engine, Options, &mirror);
    list.AddFile(Folder("site"), TFileListing{"z.htm", 1, 0});
    list.AddFile(Folder("site"), TFileListing{"a.htm", 1, 0});
    // The same file is added twice so the rollback has to restore a duplicate that the folder
    // line's deduplication took out.
    list.AddFile(Folder("site"), TFileListing{"a.htm", 1, 0});  // a list may hold a file twice
    // A descending sort is set so that the check after the load shows the folder line's sort did
    // not leave its direction behind.
    list.SortDirection = -1;
    // The entries are copied so the rollback can be checked row by row, by Id and path, not just
    // by count.
    const std::vector<TFileEntry> before = list.EntryList;
    std::string error;
    EXPECT_FALSE(list.LoadList(outer, true, &error));
    // The message blames the inner list's line but says nothing was loaded from the outer list,
    // the one that was asked for.
    EXPECT_EQ(error, "Line 2 of the list file " + inner + " holds a control byte (0x01); nothing was loaded from " +
                         outer + ".");
    EXPECT_EQ(mirror.Refusals, std::vector<std::string>{error});
    ASSERT_EQ(list.EntryList.size(), before.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        EXPECT_EQ(list.EntryList[row].Id, before[row].Id) << row;
        EXPECT_EQ(list.EntryList[row].Path(), before[row].Path()) << row;
    }
    EXPECT_EQ(list.SortDirection, -1);
    EXPECT_FALSE(list.ListModified);
    EXPECT_FALSE(list.AbortRequested);
    // Pauses and resumes still balance when the load is refused partway.
    EXPECT_EQ(mirror.Paused, mirror.Resumed);

    // The same load without the bad list is taken.
    fs::remove(inner);
    // With the bad list gone, the same outer list loads and the list ends with five entries.
    EXPECT_TRUE(list.LoadList(outer, true, &error)) << error;
    EXPECT_EQ(list.EntryList.size(), 5u);
}

// Handed over as a dropped item or a command-line path, a pipe under a
// list's name is refused aloud, not passed over.
TEST_F(ListFileTest, DroppedPipeNamedAsAListIsRefused) {
    ASSERT_EQ(::mkfifo((Dir / "pipe.lst").c_str(), 0600), 0);
    Write("site/a.htm", "x");
    ::alarm(20);
    // The pipe and a page are dropped together. The page is still added, and the pipe produces a
    // refusal message instead of being silently skipped.
    List.AddDropped({Dir / "pipe.lst", Dir / "site/a.htm"}, TDropTarget::ListView);
    ::alarm(0);
    EXPECT_EQ(Paths(), std::vector<std::string>{"site/a.htm"});
    EXPECT_EQ(Callbacks.Refusals,
              std::vector<std::string>{"The list file " + Dir / "pipe.lst" +
                                       " is a pipe, not a regular file; nothing was loaded from it."});
}

TEST_F(ListFileTest, ListThatNamesItselfIsReadOnce) {
    Write("site/index.htm", "x");
    // self.lst names its own folder and then itself, and other.lst, in the same folder, names that
    // folder too, so following lists could loop back.
    Write("site/self.lst", Folder("site") + "\r\n" + Dir / "site/self.lst" + "\r\n");
    Write("site/other.lst", Folder("site") + "\r\n");
    ASSERT_TRUE(List.LoadList(Dir / "site/self.lst", true));
    // Only index.htm and self.lst are taken, which shows no list is read a second time in the same
    // load.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"site/index.htm", "site/self.lst"}));
}

TEST_F(ListFileTest, EscStopsAfterTheCurrentLineAndIconsResume) {
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) Write(std::string("site/") + name, "x");
    Write("my.lst", Dir / "site/a.htm" + "\r\n" + Dir / "site/b.htm" + "\r\n" + Dir / "site/c.htm" + "\r\n");
    // The hook sets AbortRequested on the second event pass, so the load finishes the line it is
    // on (b.htm) and then stops. The flag is cleared again afterwards.
    Callbacks.OnEvents = [&] { List.AbortRequested = Callbacks.EventPasses == 2; };
    List.LoadList(Dir / "my.lst", true);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"site/a.htm", "site/b.htm"}));
    EXPECT_FALSE(List.AbortRequested);
    EXPECT_EQ(Callbacks.Resumed, Callbacks.Paused);

    // Esc while saving: the whole list or nothing, and the user is told.
    List.AddFile(Folder("site"), TFileListing{"c.htm", 1, 0});
    Write("saved.lst", "the list as saved before\r\n");
    List.ListFileName = Dir / "saved.lst";
    List.ListModified = true;
    // The pass count is reset so the same hook aborts the save partway. The save must then leave
    // the old file as it was and keep ListModified set.
    Callbacks.EventPasses = 0;
    std::string error;
    EXPECT_FALSE(List.SaveList(&error));
    EXPECT_NE(error.find("not saved"), std::string::npos) << error;
    EXPECT_EQ(Read("saved.lst"), "the list as saved before\r\n");
    EXPECT_TRUE(List.ListModified);
    EXPECT_FALSE(List.AbortRequested);
    // Without the hook the save runs to the end and writes all three paths.
    Callbacks.OnEvents = nullptr;
    EXPECT_TRUE(List.SaveList());
    EXPECT_EQ(Read("saved.lst"),
              Dir / "site/a.htm" + "\r\n" + Dir / "site/b.htm" + "\r\n" + Dir / "site/c.htm" + "\r\n");
    EXPECT_FALSE(List.ListModified);
}

TEST_F(ListFileTest, FailedSaveKeepsTheListModifiedAndTheOldFile) {
    Write("my.lst", "old contents\r\n");
    // blocker is a plain file, so a list file under blocker/ cannot be created and the save fails
    // before writing anything.
    Write("blocker", "a file where a folder is expected");
    List.AddFile("/s/", TFileListing{"a.htm", 1, 0});
    List.ListModified = true;
    List.ListFileName = Dir / "blocker/my.lst";
    std::string error;
    EXPECT_FALSE(List.SaveList(&error));
    EXPECT_NE(error.find("Cannot create file " + Dir / "blocker/my.lst"), std::string::npos);
    EXPECT_TRUE(List.ListModified);
    EXPECT_TRUE(List.RecentLists.Items().empty());

    // SetWriteFailureAfterForTesting makes writing fail partway, and -1 turns this off again. The
    // old contents must survive the failed write.
    SetWriteFailureAfterForTesting(4);
    List.ListFileName = Dir / "my.lst";
    EXPECT_FALSE(List.SaveList());
    SetWriteFailureAfterForTesting(-1);
    EXPECT_EQ(Read("my.lst"), "old contents\r\n");
    EXPECT_TRUE(List.ListModified);
}

TEST_F(ListFileTest, AutomaticListIsQuietAndCountsAsModified) {
    Write("site/a.htm", "x");
    List.AddDir(Dir / "site");
    // The automatic list goes in the data folder under its fixed name and is written like any
    // other list.
    ASSERT_TRUE(List.SaveAutomaticList(AutomaticListFile()));
    EXPECT_EQ(AutomaticListFile(), Dir / "data/Trimora.lst");
    EXPECT_EQ(Read("data/Trimora.lst"), Dir / "site/a.htm" + "\r\n");

    // A second TFileList shares the callbacks, and its captions are cleared so it can be checked
    // that loading the automatic list sets none.
    TFileList next(*Engine, Options, &Callbacks);
    Callbacks.Captions.clear();
    ASSERT_TRUE(next.LoadAutomaticList(AutomaticListFile()));
    EXPECT_EQ(next.EntryList.size(), 1u);
    // The loaded automatic list counts as modified, has no file name and stays out of the recent
    // lists, so it is not taken for a list the user saved.
    EXPECT_TRUE(next.ListModified);
    EXPECT_EQ(next.ListFileName, "");
    EXPECT_TRUE(next.RecentLists.Items().empty());
    EXPECT_TRUE(Callbacks.Captions.empty());
}

TEST_F(ListFileTest, RecentListIsLoadedIntoAnEmptiedList) {
    Write("site/a.htm", "x");
    Write("my.lst", Dir / "site/a.htm" + "\r\n");
    List.OpenRecentList(Dir / "my.lst");
    // Opening the same recent list twice leaves one entry, because each open empties the list
    // before loading.
    List.OpenRecentList(Dir / "my.lst");
    EXPECT_EQ(Paths(), std::vector<std::string>{"site/a.htm"});
    EXPECT_EQ(List.RecentLists.Items(), std::vector<std::string>{Dir / "my.lst"});

    fs::remove(Dir / "my.lst");
    // Opening a recent list that no longer exists still empties the list, drops the file from the
    // menu and keeps its name.
    List.OpenRecentList(Dir / "my.lst");
    EXPECT_TRUE(List.EntryList.empty());
    EXPECT_TRUE(List.RecentLists.Items().empty());
    EXPECT_EQ(List.ListFileName, Dir / "my.lst");
}

TEST(RecentLists, MostRecentFirstAtMostFour) {
    TRecentLists recent;
    for (const char* path : {"/l/1.lst", "/l/2.lst", "/l/3.lst", "/l/4.lst", "/l/5.lst", "/l/3.lst"})
        recent.AddMRU(path);
    // Adding 1 to 5 keeps the newest four, 5, 4, 3 and 2, and adding 3 again moves it to the
    // front.
    EXPECT_EQ(recent.Items(), (std::vector<std::string>{"/l/3.lst", "/l/5.lst", "/l/4.lst", "/l/2.lst"}));
    recent.DeleteMRU("/l/5.lst");
    // Deleting a path that is not there changes nothing.
    recent.DeleteMRU("/l/none.lst");
    EXPECT_EQ(recent.Items(), (std::vector<std::string>{"/l/3.lst", "/l/4.lst", "/l/2.lst"}));
    // Index 0 is shown as "&1" followed by the file's name alone, without its folder.
    EXPECT_EQ(TRecentLists::MenuCaption(0, "/l/3.lst"), "&1 3.lst");
    recent.Restore({"/a.lst", "", "/b.lst", "/a.lst", "/c.lst", "/d.lst", "/e.lst"});
    // Restore skips the empty entry and the repeated /a.lst, then keeps the first four of what
    // remains.
    EXPECT_EQ(recent.Items(), (std::vector<std::string>{"/a.lst", "/b.lst", "/c.lst", "/d.lst"}));
}

struct CommandLineCase {
    // "@" stands for an existing list file, "page" for a page, "site" for
    // a folder, "notes" for a text file: every one is opened, in order.
    std::vector<std::string> Parameters;
    bool Batch;
    std::vector<std::string> Paths;
};
class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Only "/C" or "/c" as a whole parameter turns on batch mode, in any position; "c" and "/cc" do
// not. Neither "/restore" nor a missing path is taken as a path.
TEST_P(CommandLineTest, FindsPathsAndBatchMode) {
    TempDir dir;
    WriteText(dir / "list.lst", "");
    WriteText(dir / "notes.txt", "hello");
    fs::create_directories(dir / "site");
    WriteText(dir / "site/page.html", "<p>");
    auto full = [&](const std::string& parameter) {
        if (parameter == "@") return dir / "list.lst";
        if (parameter == "page") return dir / "site/page.html";
        if (parameter == "site" || parameter == "notes.txt") return dir / parameter;
        return parameter;
    };
    std::vector<std::string> parameters, expected;
    for (const std::string& parameter : GetParam().Parameters) parameters.push_back(full(parameter));
    for (const std::string& path : GetParam().Paths) expected.push_back(full(path));
    const TCommandLineRun run = ReadCommandLine(parameters);
    EXPECT_EQ(run.BatchMode, GetParam().Batch);
    EXPECT_EQ(run.Paths, expected);
    // Minimise is set whenever any parameter is given, whether or not it is a path.
    EXPECT_EQ(run.Minimise, !parameters.empty());
}

INSTANTIATE_TEST_SUITE_P(BatchRun, CommandLineTest,
                         ::testing::Values(CommandLineCase{{}, false, {}}, CommandLineCase{{"/C", "@"}, true, {"@"}},
                                           CommandLineCase{{"@", "/c"}, true, {"@"}},
                                           CommandLineCase{{"/c", "@", "@"}, true, {"@", "@"}},
                                           CommandLineCase{{"@"}, false, {"@"}},
                                           CommandLineCase{{"page", "/c", "site", "notes.txt"}, true,
                                                           {"page", "site", "notes.txt"}},
                                           CommandLineCase{{"/restore", "/missing.lst"}, false, {}},
                                           CommandLineCase{{"c", "/cc"}, false, {}}));

// The data folder, by the environment.
struct DataFolderCase {
    const char* TrimoraHome;  // nullptr: unset; "@" stands for the temporary folder
    const char* DataHome;
    const char* Home;
    const char* Expected;
};
class DataFolderTest : public BatchTest, public ::testing::WithParamInterface<DataFolderCase> {};

TEST_P(DataFolderTest, FollowsTheEnvironment) {
    auto set = [&](const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
            return;
        }
        std::string text = value;
        // A value starting with "@" is made absolute under the temporary folder, and nullptr
        // unsets the variable.
        if (!text.empty() && text[0] == '@') text = Dir.Path().string() + text.substr(1);
        setenv(name, text.c_str(), 1);
    };
    set("TRIMORA_HOME", GetParam().TrimoraHome);
    set("XDG_DATA_HOME", GetParam().DataHome);
    set("HOME", GetParam().Home);
    std::string expected = GetParam().Expected;
    if (!expected.empty() && expected[0] == '@') expected = Dir.Path().string() + expected.substr(1);
    EXPECT_EQ(DataFolder(), expected);
}

// A set TRIMORA_HOME is used as it is, followed by "/". An empty one falls through to
// XDG_DATA_HOME. A relative or empty XDG_DATA_HOME falls through to HOME/.local/share. With none
// of the three, the folder is the empty string.
INSTANTIATE_TEST_SUITE_P(
    Environment, DataFolderTest,
    ::testing::Values(DataFolderCase{"@/t", "@/x", "@/h", "@/t/"}, DataFolderCase{"", "@/x", "@/h", "@/x/Kestrova/Trimora/"},
                      DataFolderCase{nullptr, "@/x", "@/h", "@/x/Kestrova/Trimora/"},
                      DataFolderCase{nullptr, "relative", "@/h", "@/h/.local/share/Kestrova/Trimora/"},
                      DataFolderCase{nullptr, "", "@/h", "@/h/.local/share/Kestrova/Trimora/"},
                      DataFolderCase{nullptr, nullptr, nullptr, ""}));

TEST_F(ListFileTest, UserRulesFileIsMadeFromTheModernSetOnce) {
    std::string error;
    const std::string file = UserRulesFile(&error);
    // The first call creates trimora.nti in the data folder and fills it with the Modern built-in
    // rule bytes.
    ASSERT_EQ(file, Dir / "data/trimora.nti") << error;
    const auto builtIn = BuiltInRuleBytes(BuiltInSet::Modern);
    EXPECT_EQ(ReadBytes(file), std::vector<std::uint8_t>(builtIn.begin(), builtIn.end()));
    WriteText(file, "edited by the user");
    // Once the file exists, later calls return it and do not overwrite what the user wrote.
    EXPECT_EQ(UserRulesFile(), file);
    EXPECT_EQ(Read("data/trimora.nti"), "edited by the user");

    // The data folder is pointed below an existing file, so it cannot be created. The call then
    // returns an empty path and says why in the error.
    setenv("TRIMORA_HOME", (Dir / "data/trimora.nti/below").c_str(), 1);
    EXPECT_EQ(UserRulesFile(&error), "");
    EXPECT_NE(error.find("Cannot create the data folder"), std::string::npos);
}

}  // namespace
}  // namespace trimora::test
