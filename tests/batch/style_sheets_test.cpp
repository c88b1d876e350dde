// The style sheets a page links are read from its tree only, each once a
// run; whatever cannot be reached there leaves the facts unknown.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "compress_run.h"
#include "style_sheets.h"

namespace trimora {
namespace {

namespace fs = std::filesystem;
using test::BatchTest;
using test::TempDir;
using test::WriteText;

// The span points into text's own storage, so it is valid only while that string lives unchanged.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The trailing "<p>x" gives the page a p element, whose reach the tests query.
std::string LinkTo(const std::string& address) { return "<link rel=stylesheet href=\"" + address + "\"><p>x"; }

struct ResolveCase {
    std::string Name;
    std::string Folder;   // below the root
    std::string Address;
    std::string Expected;  // below the root; empty: nothing
};

class ResolveAddress : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveAddress, StaysInsideTheTree) {
    const ResolveCase& c = GetParam();
    const std::string root = "/srv/site/";
    // Any result is the full path, and the check below requires it to begin with root. Expected is
    // that path with root cut off.
    const auto path = ResolveSheetAddress(root, root + c.Folder, c.Address);
    EXPECT_EQ(path ? path->Path().substr(root.size()) : std::string(), c.Expected) << c.Address;
    if (path) {
        EXPECT_EQ(path->Path().rfind(root, 0), 0u);
    }
}

// These rows show that query and fragment are dropped, "%20" is decoded and a backslash counts as
// a separator. They also show that a path leaving the root at any step yields nothing, even if it
// returns later. Remote, scheme-prefixed (of any case) and host-relative addresses yield nothing,
// and so does a folder.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ResolveAddress,
    testing::Values(ResolveCase{"Relative", "docs/", "a.css", "docs/a.css"},
                    ResolveCase{"QueryAndFragment", "", "css/a.css?v=1#top", "css/a.css"},
                    ResolveCase{"DotDotInside", "docs/api/", "../../css/a.css", "css/a.css"},
                    ResolveCase{"DotDotOutside", "docs/", "../../a.css", ""},
                    ResolveCase{"DotDotOutsideThenBack", "", "x/../../site/a.css", ""},
                    ResolveCase{"FromRoot", "docs/api/", "/css/a.css", "css/a.css"},
                    ResolveCase{"Remote", "", "http://example.org/a.css", ""},
                    ResolveCase{"SchemeCaseBlind", "", "HTTPS:a.css", ""},
                    ResolveCase{"OtherHost", "", "//example.org/a.css", ""},
                    ResolveCase{"Percent", "", "my%20sheet.css", "my sheet.css"},
                    ResolveCase{"EscapedSlash", "", "a%2F..%2F..%2Fb.css", ""},
                    ResolveCase{"Folder", "", "css/", ""},
                    ResolveCase{"DotAndSpaces", "docs/", "  ./a.css\n", "docs/a.css"},
                    ResolveCase{"Backslash", "docs/", "..\\a.css", "a.css"}),
    test::CaseName());

// A site below a temporary folder, with a sheet outside it.
class LinkedSheets : public testing::Test {
protected:
    // Builds outside.css above the site, an import chain, an import cycle, and a chain of ten
    // sheets in deep/. It also adds a symbolic link from a sheet to outside.css and one from
    // site/linked to a folder outside the tree.
    LinkedSheets() {
        Write("outside.css", ".o{display:inline}");
        Write("site/css/a.css", ".a{display:inline}");
        Write("site/css/imports.css", "@import 'a.css';");
        Write("site/css/cycle1.css", "@import url(cycle2.css);.c{float:left}");
        Write("site/css/cycle2.css", "@import \"cycle1.css\";");
        // Each of 0.css to 8.css imports the next one, and only 9.css holds a rule.
        for (int i = 0; i < 9; ++i)
            Write("site/deep/" + std::to_string(i) + ".css", "@import '" + std::to_string(i + 1) + ".css';");
        Write("site/deep/9.css", ".a{display:inline}");
        fs::create_symlink(Dir / "outside.css", Dir / "site/css/link.css");
        fs::create_directories(Dir / "elsewhere");
        WriteText(Dir / "elsewhere/a.css", ".a{display:inline}");
        fs::create_symlink(Dir / "elsewhere", Dir / "site/linked");
    }
    void Write(const std::string& relative, const std::string& text) {
        // Makes the parent folders first, so any relative path can be written.
        fs::create_directories(fs::path(Dir / relative).parent_path());
        WriteText(Dir / relative, text);
    }
    TLayoutFacts Facts(const std::string& folder, const std::string& page) {
        // The site folder is the root, and the page's folder is given below it.
        return Sheets.LinkedFacts(Dir / "site/", Dir / ("site/" + folder), Bytes(page));
    }

    TempDir Dir;
    // One TStyleSheets serves every call in a test, so SheetsRead counts across pages.
    TStyleSheets Sheets;
};

struct LinkedCase {
    std::string Name;
    std::string Folder;
    std::string Page;
    bool Unknown;
};

class LinkedSheetFacts : public LinkedSheets, public testing::WithParamInterface<LinkedCase> {};

TEST_P(LinkedSheetFacts, ComeFromTheTreeOnly) {
    const LinkedCase& c = GetParam();
    const TLayoutFacts facts = Facts(c.Folder, c.Page);
    EXPECT_EQ(facts.Unknown(), c.Unknown);
    if (!c.Unknown) {
        // Class a gets leInline from a.css's display:inline. Class b has no rule and gets 0.
        EXPECT_EQ(facts.Reach("p", "a", ""), leInline);
        EXPECT_EQ(facts.Reach("p", "b", ""), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LinkedSheetFacts,
    testing::Values(LinkedCase{"Relative", "", LinkTo("css/a.css"), false},
                    LinkedCase{"DotDotInside", "docs/", LinkTo("../css/a.css"), false},
                    LinkedCase{"FromRoot", "docs/api/", LinkTo("/css/a.css"), false},
                    LinkedCase{"Imported", "", LinkTo("css/imports.css"), false},
                    LinkedCase{"ImportedByStyleBlock", "", "<style>@import 'css/a.css';</style>", false},
                    LinkedCase{"DotDotOutside", "", LinkTo("../outside.css"), true},
                    LinkedCase{"Remote", "", LinkTo("http://example.org/css/a.css"), true},
                    LinkedCase{"Missing", "", LinkTo("css/missing.css"), true},
                    LinkedCase{"OneMissingOfTwo", "", LinkTo("css/a.css") + LinkTo("b.css"), true},
                    LinkedCase{"LinkOutOfTheTree", "", LinkTo("css/link.css"), true},
                    LinkedCase{"ThroughLinkedFolder", "", LinkTo("linked/a.css"), true},
                    LinkedCase{"AFolder", "", LinkTo("css"), true},
                    LinkedCase{"ImportsTooDeep", "", LinkTo("deep/0.css"), true}),
    test::CaseName());

// cycle1 imports cycle2, which imports cycle1 again. Each is read once, giving two reads, and
// cycle1's float:left yields leOutOfFlow.
TEST_F(LinkedSheets, AnImportCycleEnds) {
    const TLayoutFacts facts = Facts("", LinkTo("css/cycle1.css"));
    EXPECT_FALSE(facts.Unknown());
    EXPECT_EQ(facts.Reach("p", "c", ""), leOutOfFlow);
    EXPECT_EQ(Sheets.SheetsRead(), 2u);
}

TEST_F(LinkedSheets, EachSheetIsReadOnce) {
    // A page that links no sheet reads nothing and still has known facts.
    EXPECT_FALSE(Facts("", "<p class=a>").Unknown());
    EXPECT_EQ(Facts("", LinkTo("css/a.css")).Reach("p", "a", ""), leInline);
    // Changed after it was read: the run keeps what it read.
    Write("site/css/a.css", ".a{float:left}");
    // "../css/a.css" from docs/ and the import inside imports.css both reach a.css, which is
    // served from what was read before the rewrite. So the run reads only two sheets.
    EXPECT_EQ(Facts("docs/", LinkTo("../css/a.css") + LinkTo("/css/imports.css")).Reach("p", "a", ""), leInline);
    EXPECT_EQ(Sheets.SheetsRead(), 2u);  // a.css and imports.css
}

class RunSheets : public BatchTest {
protected:
    // The built-in rules with the whitespace of pages decided by their sheets.
    void DecideWhitespaceBySheets() {
        // Works on a copy of the rules, and SetRules installs it. The flag goes on the format that
        // FindFormat returns for an ".html" name.
        TRuleTree rules = Engine->CopyRules();
        const std::int32_t format = rules.FindFormat("x.html");
        ASSERT_GE(format, 0);
        rules.Formats[static_cast<std::size_t>(format)].Flags |= tfLayoutWhitespace;
        Engine->SetRules(std::move(rules));
    }
};

TEST_F(RunSheets, PagesOfARunGetTheFactsOfTheSheetsTheyLinkReadOnce) {
    DecideWhitespaceBySheets();
    Write("site/a.html", LinkTo("style.css"));
    Write("site/docs/b.html", LinkTo("../style.css"));
    Write("site/docs/c.html", LinkTo("../../outside.css"));
    Write("site/style.css", ".x{display:inline}");
    Write("outside.css", ".x{display:inline}");
    List.AddDir(Dir / "site");
    ASSERT_EQ(List.EntryList.size(), 4u);
    std::map<std::string, std::uint8_t> reach;
    std::map<std::string, bool> unknown;
    TRunSettings settings;
    // Called once per page, with the page's index in EntryList.
    settings.PageFacts = [&](std::size_t index, const TLayoutFacts& facts) {
        reach[List.EntryList[index].Name] = facts.Reach("p", "x", "");
        unknown[List.EntryList[index].Name] = facts.Unknown();
    };
    // Once read, a sheet changed by the run (or anyone) meanwhile does not matter.
    settings.BeforeFile = [&](std::size_t index) {
        // Before every file except a.html, style.css is rewritten without the .x rule. b.html
        // still gets leInline, so it uses the copy read earlier, not the file on disk.
        if (List.EntryList[index].Name != "a.html") WriteText(Dir / "site/style.css", "p{color:red}");
    };
    CompressFiles(List, settings);
    // Four entries are listed, but only the three pages report facts.
    EXPECT_EQ(reach.size(), 3u);  // the style sheet itself is no page
    EXPECT_EQ(reach["a.html"], leInline);
    EXPECT_EQ(reach["b.html"], leInline);
    EXPECT_FALSE(unknown["b.html"]);
    // c.html's sheet lies outside the tree, so its facts are unknown.
    EXPECT_TRUE(unknown["c.html"]);
}

}  // namespace
}  // namespace trimora
