/*
 * Tests the path helpers on plain strings and on one temporary folder. Most tests are tables: each
 * row holds an input and the exact text expected, and one TEST_P runs the helper on every row. The
 * helpers cover folder normalizing, splitting text into lines, joining a relative part onto a
 * base, the absolute test, folder and name parts, lexical absolute paths, the common folder of
 * entries, and making folder chains. Only the ForceFolders test touches the disk.
 */
#include <gtest/gtest.h>

#include "file_entry.h"
#include "paths.h"
#include "test_support.h"

namespace trimora {
namespace {

// One row of a text-in, text-out table. Both pointers refer to string literals, so they stay valid
// for the whole run.
struct TextCase {
    const char* Input;
    const char* Expected;
};

class NormalizeFolderTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NormalizeFolderTest, Normalizes) {
    std::string folder = GetParam().Input;
    // NormalizeFolder changes the string in place. The rows show it collapses runs of '/' and adds
    // one trailing '/'. The rows "", "b" and "/" come back unchanged, while "backup" gains its
    // slash.
    NormalizeFolder(folder);
    EXPECT_EQ(folder, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, NormalizeFolderTest,
                         ::testing::Values(TextCase{"", ""}, TextCase{"b", "b"}, TextCase{"/", "/"},
                                           TextCase{"backup", "backup/"}, TextCase{"backup/", "backup/"},
                                           TextCase{"/site//a///b", "/site/a/b/"},
                                           // The root stays: dropping it would make the folder relative.
                                           TextCase{"//server/share", "/server/share/"}));

// The lines of a text, joined by '|': CR LF, LF and a lone CR each end one.
class NextLineTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NextLineTest, EndsLinesAtEveryLineEnd) {
    const std::string_view text = GetParam().Input;
    std::string lines;
    // NextLine moves start past the line end it consumes, so the loop stops once start reaches the
    // size. '|' goes only between lines, so a final line end adds no empty line. For example,
    // "a\r\r\nb" gives "a", "" and "b", joined as "a||b".
    for (std::size_t start = 0; start < text.size();) {
        if (start != 0) lines += '|';
        lines += NextLine(text, start);
    }
    EXPECT_EQ(lines, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, NextLineTest,
                         ::testing::Values(TextCase{"", ""}, TextCase{"a", "a"}, TextCase{"a\r\nb\r\n", "a|b"},
                                           TextCase{"a\nb\n", "a|b"}, TextCase{"a\rb\r", "a|b"},
                                           TextCase{"a\r\r\nb", "a||b"}, TextCase{"a\n\rb", "a||b"},
                                           TextCase{"\r\n\r\n", "|"}, TextCase{"a\tb %0D", "a\tb %0D"}));

struct CombineCase {
    const char* Base;
    const char* Relative;
    const char* Expected;
};

class CombinePathTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombinePathTest, Combines) {
    EXPECT_EQ(CombinePath(GetParam().Base, GetParam().Relative), GetParam().Expected);
}

// These rows show that both inputs are trimmed of spaces and tabs, and that a non-empty result
// always ends in '/'. They also show that n leading dots climb n-1 folders: "../bak/" from
// "/site/a/b/" drops "b/" and "a/".
INSTANTIATE_TEST_SUITE_P(
    Paths, CombinePathTest,
    ::testing::Values(CombineCase{"", "", ""}, CombineCase{" \t", " ", ""},
                      CombineCase{"/site/", "backup/", "/site/backup/"},
                      CombineCase{"/site", "backup", "/site/backup/"},
                      CombineCase{"/site/", "/backup/", "/site/backup/"},
                      CombineCase{" /site/ ", " min ", "/site/min/"},
                      CombineCase{"/site/", "", "/site/"},
                      CombineCase{"", "backup", "backup/"},
                      // Every leading dot climbs one folder.
                      CombineCase{"/site/a/", "./bak/", "/site/bak/"},
                      CombineCase{"/site/a/b/", "../bak/", "/site/bak/"},
                      CombineCase{"/site/a/", ".bak/", "/site/bak/"},
                      // Climbing stops at the root instead of turning relative.
                      CombineCase{"/site/", "../x/", "/x/"}, CombineCase{"/", "..../x", "/x/"},
                      CombineCase{"/site/", "./", "/"},
                      // A base without a separator stays as it is.
                      CombineCase{"site", "./x", "site/x/"}));

// In these rows only a leading '/' makes a path absolute. The empty string does not count.
TEST(Paths, IsAbsolutePath) {
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_TRUE(IsAbsolutePath("/out"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("backup/"));
    EXPECT_FALSE(IsAbsolutePath("./x"));
}

TEST(Paths, FolderAndNameParts) {
    EXPECT_EQ(FolderPart("/site/index.htm"), "/site/");
    EXPECT_EQ(NamePart("/site/index.htm"), "index.htm");
    EXPECT_EQ(FolderPart("index.htm"), "");
    EXPECT_EQ(NamePart("/site/"), "");
    // CommonPrefix compares bytes case-sensitively and may stop inside a name. For example,
    // "/site/abc/" and "/site/abd/" share "/site/ab".
    EXPECT_EQ(CommonPrefix("/site/abc/", "/site/abd/"), "/site/ab");
    EXPECT_EQ(CommonPrefix("/Site/", "/site/"), "/");
    EXPECT_EQ(CommonPrefix("a", "b"), "");
}

TEST(Paths, AbsolutePathIsLexicallyNormal) {
    // "." and ".." are resolved as text. A relative first argument is joined to the second.
    // Doubled separators fold to one, and a trailing '/' is kept but never added.
    EXPECT_EQ(AbsolutePath("/site/./a/../index.htm"), "/site/index.htm");
    EXPECT_EQ(AbsolutePath("x/y.htm", "/site/"), "/site/x/y.htm");
    EXPECT_EQ(AbsolutePath("/site/a//"), "/site/a/");
    EXPECT_EQ(AbsolutePath("/site/a"), "/site/a");
}

TEST(Paths, CommonFolderIsAWholeFolder) {
    // Only Folder is set, because CommonFolder reads just that field in these cases.
    auto entry = [](const char* folder) {
        TFileEntry e;
        e.Folder = folder;
        return e;
    };
    EXPECT_EQ(CommonFolder({}), "");
    EXPECT_EQ(CommonFolder({entry("/site/"), entry("/site/img/")}), "/site/");
    EXPECT_EQ(CommonFolder({entry("/site/img/"), entry("/site/img/")}), "/site/img/");
    // The common text "/site/ab" is not a folder: output below it would land
    // in folders "c" and "d" instead of "abc" and "abd".
    EXPECT_EQ(CommonFolder({entry("/site/abc/"), entry("/site/abd/")}), "/site/");
}

TEST(Paths, ForceFoldersMakesParentsAndRefusesAFileInTheWay) {
    test::TempDir dir;
    EXPECT_TRUE(ForceFolders(dir / "a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    // A second call on a chain that already exists still succeeds. A regular file fails the call,
    // whether it is the target itself or a parent of it.
    EXPECT_TRUE(ForceFolders(dir / "a/b/c/"));
    test::WriteText(dir / "file", "x");
    EXPECT_FALSE(ForceFolders(dir / "file/sub/"));
    EXPECT_FALSE(ForceFolders(dir / "file/"));
}

}  // namespace
}  // namespace trimora
