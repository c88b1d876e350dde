// The modern built-in set: its shape, what it does to HTML5 pages, and that
// a second run over its own output changes nothing.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_pass.h"
#include "default_rules.h"
#include "engine_test_support.h"
#include "file_io.h"

namespace trimora {
namespace {

TEST(ModernRules, FormatsInPriorityOrder) {
    const TSharedRules rules = BuiltInRules(BuiltInSet::Modern);
    const TTagInfo& formats = rules->Formats;
    ASSERT_EQ(formats.Size(), 4u);
    EXPECT_EQ(formats[0].Pattern.Str(), "*.css");
    EXPECT_EQ(formats[0].Flags, tfStyleSheet | tfKeepLicense | tfStyleComments | tfStyleMinify | tfStyleValues |
                                    tfStyleMerge);
    EXPECT_EQ(formats[1].Pattern.Str(), "*.html;*.htm");
    EXPECT_EQ(formats[1].Flags, tfRemoveQuotes | PagePassFlags | tfStyleMinify);
    EXPECT_EQ(formats[2].Pattern.Str(), "*.js;*.mjs;*.cjs");
    EXPECT_EQ(formats[2].Flags, tfJavaScript | tfKeepLicense | tfScriptMinify);
    EXPECT_EQ(formats[3].Pattern.Str(), "*.vbs");
    for (std::size_t f = 0; f < formats.Size(); ++f) EXPECT_EQ(formats[f].Name.Str(), "0");
    EXPECT_EQ(rules->FindFormat("data.xml"), -1) << "XML keeps its whitespace";
    EXPECT_EQ(rules->FindFormat("app.mjs"), 2);
}

// Decodes the stored bytes of the modern set and encodes its formats again; the result must equal
// the input byte for byte, so reading and writing lose nothing on this set. The classic set's byte
// count is pinned to a fixed number, so any change to the classic bytes makes this test fail.
TEST(ModernRules, ItsFileReadsBackWithoutDamage) {
    const auto bytes = BuiltInRuleBytes(BuiltInSet::Modern);
    TRuleTree rules;
    const SettingsLoadReport report = ReadRuleTree(bytes.data(), bytes.size(), rules);
    EXPECT_FALSE(report.Damaged);
    // Only the Formats tree is encoded, and it is compared with a vector copy of the raw bytes so
    // both sides have the same element type.
    EXPECT_EQ(EncodeRuleTree(rules.Formats), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const auto classic = BuiltInRuleBytes(BuiltInSet::Classic);
    EXPECT_EQ(classic.size(), 11235u) << "the classic set stays as it is";
}

// Looks up the script tag among the page format's children with different attribute strings, and
// checks which flags the matching rule adds beyond the ones every page node carries.
// Double-quoted, single-quoted and unquoted type values must all reach the same rule.
TEST(ModernRules, ScriptTypesChooseTheContentMode) {
    const TSharedRules rules = BuiltInRules(BuiltInSet::Modern);
    const TTagInfo& tags = rules->Formats[1].Children;
    // Returns 0 when FindTag finds no rule; otherwise it returns the rule's flags with
    // PagePassFlags and tfStyleMinify masked off, so the expected values below name only what the
    // script rule itself adds. Each attribute string starts with a space, as it would after the
    // tag name.
    const auto flags = [&](const char* attributes) {
        const TagProp* rule = FindTag(tags, NormalizeTagName("script"), attributes);
        // Every node of the page format carries the page flags too.
        EXPECT_TRUE(rule == nullptr || (rule->Flags & PagePassFlags) == PagePassFlags) << attributes;
        return rule != nullptr ? rule->Flags & ~(PagePassFlags | tfStyleMinify) : 0u;
    };
    // Scripts with no type, with only src, with the classic JavaScript type or with type module
    // get the script flags. A VBScript language switches to tfVBScript. Data types such as
    // JSON-LD, import maps and shader sources get tfDoNotCompress, so their content is copied.
    const std::uint32_t script = tfJavaScript | tfKeepLicense | tfScriptMinify;
    EXPECT_EQ(flags(""), script);
    EXPECT_EQ(flags(" src=\"a.js\""), script);
    EXPECT_EQ(flags(" type=\"text/javascript\""), script);
    EXPECT_EQ(flags(" type='module'"), script);
    EXPECT_EQ(flags(" type=module"), script);
    EXPECT_EQ(flags(" language=\"VBScript\""), tfVBScript);
    EXPECT_EQ(flags(" type=\"application/ld+json\""), tfDoNotCompress);
    EXPECT_EQ(flags(" type=\"importmap\""), tfDoNotCompress);
    EXPECT_EQ(flags(" type=\"x-shader/x-vertex\""), tfDoNotCompress);
}

// One table row. Name becomes the gtest instance name and is all that PrintTo prints, so failures
// name the row and do not dump the whole page.
struct PageCase {
    std::string Name;
    std::string Input;
    std::string Expected;
    friend void PrintTo(const PageCase& c, std::ostream* out) { *out << c.Name; }
};

// Thin wrapper that lets the table test and the sample-site test call one local name for the
// shared support helper.
std::string Compress(TTrimora& engine, const std::string& name, const std::string& text) {
    return test::CompressText(engine, name, text);
}

class ModernPageTest : public testing::TestWithParam<PageCase> {};

// Runs every row twice on a fresh engine, once with fast paths on and once byte at a time. Both
// runs must give exactly Expected, and feeding that output back must return it unchanged. Both
// sides go through test::Visible so that a mismatch prints readable text.
TEST_P(ModernPageTest, GivesExactBytesAndIsStable) {
    for (bool fastPaths : {true, false}) {
        TTrimora engine(BuiltInRules(BuiltInSet::Modern));
        engine.SetFastPathsForTesting(fastPaths);
        const std::string once = Compress(engine, "x.html", GetParam().Input);
        EXPECT_EQ(test::Visible(once), test::Visible(GetParam().Expected)) << (fastPaths ? "" : " (byte at a time)");
        EXPECT_EQ(test::Visible(Compress(engine, "x.html", once)), test::Visible(once)) << "second run";
    }
}

// Among the rows, the three menu rows differ only in their style: an inline-block rule for the
// list items, or a stylesheet the engine does not read, keeps the spaces between items and the
// </li> before each space. With no style at all, both go. In ModuleScript the imported name is
// renamed as well as squeezed. TablesLoseTheirIndentation keeps the space before a cell's text but
// drops the space after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ModernPageTest,
    testing::Values(
        PageCase{"HeadKeepsDoctypeAndMeta",
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
                 "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "  <title>A page</title>\n  <link rel=\"stylesheet\" href=\"a.css\">\n</head>",
                 "<!DOCTYPE html><html lang=en><meta charset=utf-8>"
                 "<meta name=viewport content=\"width=device-width, initial-scale=1\"><title>A page</title>"
                 "<link rel=stylesheet href=a.css>"},
        PageCase{"InlineElementsKeepNamesAndSpaces", "<p>Use   <code>x</code> and <strong>b</strong> <em>i</em>.</p>",
                 "<p>Use <code>x</code> and <strong>b</strong> <em>i</em>."},
        PageCase{"VerbatimElements", "<textarea>  a   b\n  c </textarea> <pre>  x  </pre>  <xmp> < </xmp>",
                 "<textarea>  a   b\n  c </textarea> <pre>  x  </pre> <xmp> < </xmp>"},
        PageCase{"ScriptWithoutType", "<script>\n  var a  =  1;  /*! lic */\n</script>",
                 "<script>/*! lic */\nvar a=1</script>"},
        PageCase{"ModuleScript", "<script type=\"module\">  import x   from \"y\";</script>",
                 "<script type=module>import a from\"y\"</script>"},
        PageCase{"JsonLdIsCopied", "<script type=\"application/ld+json\">  { \"a\" :  1 }</script>",
                 "<script type=application/ld+json>  { \"a\" :  1 }</script>"},
        PageCase{"TemplateIsCopied", "<script type=\"text/template\"><p>  x  </p></script>",
                 "<script type=text/template><p>  x  </p></script>"},
        PageCase{"InlineBlockMenuKeepsItsSpaces",
                 "<style>.menu li{display:inline-block}</style>"
                 "<ul class=\"menu\">\n  <li><a href=\"#\">A</a></li>\n  <li><a href=\"#\">B</a></li>\n</ul>",
                 "<style>.menu li{display:inline-block}</style>"
                 "<ul class=menu> <li><a href=#>A</a></li> <li><a href=#>B</a></ul>"},
        PageCase{"MenuStyledByAnUnreadSheetKeepsItsSpaces",
                 "<link rel=stylesheet href=menu.css>"
                 "<ul class=\"menu\">\n  <li><a href=\"#\">A</a></li>\n  <li><a href=\"#\">B</a></li>\n</ul>",
                 "<link rel=stylesheet href=menu.css>"
                 "<ul class=menu> <li><a href=#>A</a></li> <li><a href=#>B</a></ul>"},
        PageCase{"MenuWithoutStyleLosesItsSpacesAndEndTags",
                 "<ul class=\"menu\">\n  <li><a href=\"#\">A</a></li>\n  <li><a href=\"#\">B</a></li>\n</ul>",
                 "<ul class=menu><li><a href=#>A</a><li><a href=#>B</a></ul>"},
        PageCase{"CodeListingLines", "<div class=\"line\">  x  =  1</div><div class=\"other\">  y  </div>",
                 "<div class=line>  x  =  1</div><div class=other> y </div>"},
        PageCase{"MicrodataInText", "<p>Text <meta itemprop=\"x\" content=\"y\"> more</p>",
                 "<p>Text <meta itemprop=x content=y> more"},
        PageCase{"StyleBlock", "<style>\n  /* c */\n  a  { color : red; content: \"a  b\" }\n  /*! keep */\n</style>",
                 "<style>a{color:red;content:\"a  b\"}/*! keep */</style>"},
        PageCase{"TablesLoseTheirIndentation", "<table>\n <tr>\n  <td> a </td>\n </tr>\n</table>",
                 "<table><tr><td> a</table>"}),
    [](const testing::TestParamInfo<PageCase>& row) { return row.param.Name; });

// Compresses every readable regular file under TRIMORA_SAMPLE_SITE by its file name, then
// compresses the result again and expects no change. Files that cannot be read are skipped, and so
// are files whose output is the text "<no format>"; neither is counted. At least five files must
// be counted, so an empty or unmatched directory fails the test.
TEST(ModernRules, ASecondRunChangesNothingOnTheSampleSite) {
    TTrimora engine(BuiltInRules(BuiltInSet::Modern));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TRIMORA_SAMPLE_SITE)) {
        std::vector<std::uint8_t> bytes;
        if (!entry.is_regular_file() || ReadWholeFile(entry.path().string(), bytes) != ReadResult::Ok) continue;
        const std::string name = entry.path().filename().string();
        const std::string once = Compress(engine, name, std::string(bytes.begin(), bytes.end()));
        if (once == "<no format>") continue;
        ++files;
        EXPECT_EQ(test::Visible(Compress(engine, name, once)), test::Visible(once)) << name;
    }
    EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace trimora
