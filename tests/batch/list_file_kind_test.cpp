// Which files hold a list of files: what the window loads from its command
// line and what a save may write over.

#include <filesystem>

#include <sys/stat.h>

#include "batch_fixture.h"
#include "list_file_kind.h"

namespace trimora::test {
namespace {

namespace fs = std::filesystem;

// "@" in Content stands for the temporary folder; "<folder>", "<missing>"
// and "<link>TARGET" make a folder, nothing, or a link to TARGET.
struct KindCase {
    std::string Name;
    std::string File;
    std::string Content;
    TListFileKind Kind;
    std::size_t Line = 0;
    std::int64_t MaxBytes = MaxListCheckBytes;
};

class ListFileKindTest : public BatchTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ListFileKindTest, Decides) {
    Write("site/index.html", "<p>page</p>");
    Write("site/style.css", "p{}");
    fs::create_directories(Dir / "site/sub");
    const KindCase& c = GetParam();
    std::string content = c.Content;
    // Each "@" in the case text becomes the temporary folder's path before the file is made, so
    // list lines name real files under the fixture's site folder.
    for (std::size_t at = content.find('@'); at != std::string::npos; at = content.find('@', at))
        content.replace(at, 1, Dir.Path().string());
    const std::string path = Dir / c.File;
    if (content == "<folder>") {
        fs::create_directories(path);
    } else if (content.rfind("<link>", 0) == 0) {
        fs::create_symlink(Dir / content.substr(6), path);
    } else if (content != "<missing>") {
        Write(c.File, content);
    }
    // The file on disk stands in for what the window might load from its command line; MaxBytes is
    // passed in so the too_large case can set a small limit instead of making a big file.
    const TListFileCheck check = CheckListFile(path, *Engine, c.MaxBytes);
    EXPECT_EQ(check.Kind, c.Kind) << check.Reason;
    EXPECT_EQ(check.Line, c.Line);
    // Only a list of files comes back with an empty Reason, and the Reason is printed when the
    // kind check fails.
    EXPECT_EQ(check.Reason.empty(), c.Kind == TListFileKind::ListFile);
    // MayHoldList is true for a missing file as well as a list, so a path that does not exist yet
    // may still be written as a new list.
    EXPECT_EQ(check.MayHoldList(), c.Kind == TListFileKind::ListFile || c.Kind == TListFileKind::Missing);
}

using enum TListFileKind;
INSTANTIATE_TEST_SUITE_P(
    Files, ListFileKindTest,
    ::testing::Values(
        KindCase{"lst", "my.lst", "@/site/index.html\r\n", ListFile},
        KindCase{"empty_lst", "empty.lst", "", ListFile},
        KindCase{"text_list_crlf", "pages.txt", "@/site/index.html\r\n@/site/sub\r\n@/site/style.css\r\n", ListFile},
        KindCase{"text_list_lf_relative_and_blank_lines", "site/list.txt", "index.html\n\n  \nsub/\nstyle.css",
                 ListFile},
        KindCase{"dangling_link", "current", "<link>pages.lst", Missing},
        KindCase{"page_naming_files", "site/page.html", "@/site/index.html\r\n", Supported},
        KindCase{"lst_link_to_a_page", "page.lst", "<link>site/index.html", Supported},
        KindCase{"notes", "notes.txt", "hello\n", NamesNothing, 1},
        KindCase{"line_holding_a_tab", "tabbed.txt", "\r\n@/site/index.html\tsize\r\n", NotText, 2},
        KindCase{"empty_text", "empty.txt", "", Empty},
        KindCase{"binary", "data.bin", std::string("@/site/index.html\r\nx\0", 21), NotText, 2},
        KindCase{"folder", "site", "<folder>", Folder},
        KindCase{"missing", "gone.txt", "<missing>", Missing},
        KindCase{"too_large", "big.txt", "@/site/index.html\r\n", TooLarge, 0, 8}),
    CaseName());

// Saving never replaces a file that is not a list, whatever ListFileName
// says: the file stays, the list stays modified.
struct SaveCase {
    std::string Name;
    std::string File;
    std::string Content;
    bool Saved;
};
class SaveOverTest : public BatchTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveOverTest, OnlyOverAList) {
    Write("site/a.html", "<p>a</p>");
    List.AddDir(Dir / "site");
    List.ListModified = true;
    const std::string path = Write(GetParam().File, GetParam().Content);
    // After a successful save the file holds the one path AddDir found, ended by CRLF. After a
    // refused save it must still hold exactly what was written.
    const std::string expected = GetParam().Saved ? Dir / "site/a.html" + "\r\n" : GetParam().Content;
    List.ListFileName = path;
    std::string error;
    EXPECT_EQ(List.SaveList(&error), GetParam().Saved) << error;
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_EQ(List.ListModified, !GetParam().Saved);
    // A save adds the file to the recent lists only when it writes the file.
    EXPECT_EQ(List.RecentLists.Items().empty(), !GetParam().Saved);
    if (!GetParam().Saved) {
        EXPECT_NE(error.find("The list was not saved over it."), std::string::npos) << error;
    }

    // The file is made again with its first content because a successful save above has replaced
    // it. SaveAutomaticList is then held to the same rule.
    fs::remove(path);
    Write(GetParam().File, GetParam().Content);
    error.clear();
    EXPECT_EQ(List.SaveAutomaticList(path, &error), GetParam().Saved) << error;
    EXPECT_EQ(ReadText(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveOverTest,
                         ::testing::Values(SaveCase{"lst", "old.lst", "whatever", true},
                                           SaveCase{"text_list", "list.txt", "site/a.html\n", true},
                                           SaveCase{"page", "site/index.html", "<p>home</p>", false},
                                           SaveCase{"notes", "notes.txt", "hello\n", false},
                                           SaveCase{"empty_notes", "todo.txt", "", false}),
                         CaseName());

// The automatic list's name is a link to a page, so saving through it would overwrite the page.
// The save must fail and leave the page's text as it was.
TEST_F(ListFileKindTest, AutomaticListLinkedToAPageIsNotWritten) {
    const std::string page = Write("site/index.html", "<p>home</p>");
    fs::create_directories(Dir / "data");
    fs::create_symlink(page, Dir / "data/Trimora.lst");
    std::string error;
    EXPECT_FALSE(List.SaveAutomaticList(Dir / "data/Trimora.lst", &error));
    EXPECT_EQ(ReadText(page), "<p>home</p>");
}

// A file that cannot be read is no list, and loading it leaves the list's
// file as it was: a later save would replace it.
TEST_F(ListFileKindTest, UnreadableFileIsNoListAndNamesNothing) {
    // The file's content is its own path, so it would name a file if it could be read. chmod 0
    // clears every permission bit, and the callback returns false if that fails.
    const std::string locked = Write("locked.txt", Dir / "locked.txt");
    const std::string earlier = Dir / "earlier.lst";
    EXPECT_TRUE(AsOrdinaryUser(Dir.Path(), [&] {
        if (::chmod(locked.c_str(), 0) != 0) return false;
        const bool unreadable = CheckListFile(locked, *Engine).Kind == TListFileKind::Unreadable;
        List.ListFileName = earlier;
        const bool refused = !List.LoadList(locked, true);
        // ListFileName must still be the earlier name and no recent list may be added, so a later
        // save goes where it went before.
        return unreadable && refused && List.ListFileName == earlier && List.RecentLists.Items().empty();
    }));
}

}  // namespace
}  // namespace trimora::test
