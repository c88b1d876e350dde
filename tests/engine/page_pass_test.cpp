// The page pass, row by row: where each of its rewrites applies, and where
// it must not. Every output is checked as a browser would read it (the page
// check) and must come back unchanged from a second run.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compressor.h"
#include "default_rules.h"
#include "engine_test_support.h"
#include "page_pass.h"
#include "page_verify.h"

namespace trimora {
namespace {

// One table row, held as C strings. Name is used for the test suffix and by PrintTo.
struct PassCase {
    const char* Name;
    const char* Input;
    const char* Expected;
    friend void PrintTo(const PassCase& c, std::ostream* out) { *out << c.Name; }
};

// A page format with the page flags only; comments kept, so that rows can
// put one where a tag would go.
TSharedRules PageRules(std::uint32_t flags) {
    // Builds a tree with a single format named "0" that matches *.html. tfKeepComments is added to
    // whatever flags are passed, so even PageRules(0) keeps comments.
    TTagInfo formats;
    TagRule format;
    format.Name.Assign("0");
    format.Pattern.Assign("*.html");
    format.Flags = flags | tfKeepComments;
    formats.Add(format);
    return ShareRules(TRuleTree(std::move(formats)));
}

// Hands the text to the compressor as bytes under the name page.html, so the *.html pattern
// selects the format. A failed result is recorded as a test failure, but the buffer is still
// returned.
std::string CompressPage(TCompressor& compressor, const std::string& text) {
    TByteBuffer output;
    const auto result = compressor.CompressBytes("page.html", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                                 output);
    EXPECT_TRUE(result.Ok());
    return {reinterpret_cast<const char*>(output.data()), output.size()};
}

class PagePassTest : public testing::TestWithParam<PassCase> {};

// For each row, checks three things: the exact bytes, that a second run changes nothing, and that
// VerifyPage reads the original input and the output as the same page. Detail is printed when the
// two are read differently.
TEST_P(PagePassTest, WritesTheSamePageShorter) {
    TCompressor compressor(PageRules(PagePassFlags));
    const std::string input = GetParam().Input;
    const std::string once = CompressPage(compressor, input);
    EXPECT_EQ(once, GetParam().Expected);
    EXPECT_EQ(CompressPage(compressor, once), once) << "a second run changes nothing";
    const VerifyResult verified = VerifyPage(input, once);
    EXPECT_TRUE(verified.Same()) << verified.Detail;
}


// An end tag is dropped only where the next thing closes it implicitly. A comment or text after
// </li>, an enclosing a or video, foreign content, template content, or a stray or outer end tag
// keeps it. </p> before a table goes only in standards mode; with no doctype or with a
// limited-quirks doctype it stays. References become raw characters where the declared charset can
// hold them. Quotes go from values except empty values, and from foreign values that come before a
// slash. Spaces between blocks go only when no style, including an unread stylesheet, could make
// them matter.
INSTANTIATE_TEST_SUITE_P(
    Table, PagePassTest,
    testing::Values(
        // Optional tags.
        PassCase{"ListItems", "<!DOCTYPE html><ul><li>a</li><li>b</li></ul>", "<!DOCTYPE html><ul><li>a<li>b</ul>"},
        PassCase{"WholeDocument",
                 "<!DOCTYPE html><html><head><title>t</title></head><body><p>a</p></body></html>",
                 "<!DOCTYPE html><title>t</title><p>a"},
        PassCase{"HtmlWithAttributesStays", "<!DOCTYPE html><html lang=en><head><meta charset=utf-8></head><body>x</body></html>",
                 "<!DOCTYPE html><html lang=en><meta charset=utf-8>x"},
        PassCase{"CommentAfterEndTag", "<!DOCTYPE html><ul><li>a</li><!-- c --><li>b</li></ul>",
                 "<!DOCTYPE html><ul><li>a</li><!-- c --><li>b</ul>"},
        PassCase{"TextAfterEndTag", "<!DOCTYPE html><ul><li>a</li>x<li>b</li></ul>", "<!DOCTYPE html><ul><li>a</li>x<li>b</ul>"},
        PassCase{"ParagraphBeforeBlock", "<!DOCTYPE html><p>a</p><div>b</div>", "<!DOCTYPE html><p>a<div>b</div>"},
        PassCase{"ParagraphInsideLinkKeepsItsEnd", "<!DOCTYPE html><a href=x><p>a</p></a>", "<!DOCTYPE html><a href=x><p>a</p></a>"},
        PassCase{"ParagraphInsideVideoKeepsItsEnd", "<!DOCTYPE html><video><p>a</p></video>",
                 "<!DOCTYPE html><video><p>a</p></video>"},
        PassCase{"QuirksParagraphBeforeTable", "<p>a</p><table><tr><td>b</td></tr></table>",
                 "<p>a</p><table><tr><td>b</table>"},
        PassCase{"StandardsParagraphBeforeTable", "<!DOCTYPE html><p>a</p><table><tr><td>b</td></tr></table>",
                 "<!DOCTYPE html><p>a<table><tr><td>b</table>"},
        PassCase{"StrayParagraphEnd", "<!DOCTYPE html><div>a</p>b</div><ul><li>c</li></ul>",
                 "<!DOCTYPE html><div>a</p>b</div><ul><li>c</li></ul>"},
        PassCase{"TableParts", "<!DOCTYPE html><table><tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></tbody></table>",
                 "<!DOCTYPE html><table><tr><td>1<td>2<tr><td>3</table>"},
        PassCase{"DefinitionsAndOptions",
                 "<!DOCTYPE html><dl><dt>a</dt><dd>b</dd></dl><select><option>x</option><option>y</option></select>",
                 "<!DOCTYPE html><dl><dt>a<dd>b</dl><select><option>x<option>y</select>"},
        PassCase{"ForeignContentKeepsEverything", "<!DOCTYPE html><svg><circle r=\"1\"/><g></g></svg>",
                 "<!DOCTYPE html><svg><circle r=\"1\"/><g></g></svg>"},
        PassCase{"HeadBeforeNoscriptKeepsItsEnd",
                 "<!DOCTYPE html><head><title>t</title></head><noscript>n</noscript><p>a</p>",
                 "<!DOCTYPE html><title>t</title></head><noscript>n</noscript><p>a"},
        PassCase{"CdataInSvg", "<!DOCTYPE html><svg><style><![CDATA[a>b{fill:red} &amp;]]></style></svg><p>x</p>",
                 "<!DOCTYPE html><svg><style><![CDATA[a>b{fill:red} &amp;]]></style></svg><p>x"},
        PassCase{"FormattingElementTheParserOpensAgain", "<!DOCTYPE html><p><b>x<div>y</div><ul><li>z</li></ul>",
                 "<!DOCTYPE html><p><b>x<div>y</div><ul><li>z</li></ul>"},
        PassCase{"EndTagOfAnOuterElement", "<!DOCTYPE html><div><span>a</div><ul><li>b</li></ul>",
                 "<!DOCTYPE html><div><span>a</div><ul><li>b</li></ul>"},
        PassCase{"LimitedQuirksParagraphBeforeTable",
                 "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x.dtd\"><p>a</p><table><tr><td>b</td></tr></table>",
                 "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x.dtd\"><p>a</p><table><tr><td>b</table>"},
        PassCase{"ListItemOutsideAList", "<!DOCTYPE html><div><li>a</li></div><p>b</p>", "<!DOCTYPE html><div><li>a</li></div><p>b"},
        PassCase{"OptionGroups",
                 "<!DOCTYPE html><select><optgroup label=a><option>x</option></optgroup><optgroup label=b><option>y</option>"
                 "</optgroup></select>",
                 "<!DOCTYPE html><select><optgroup label=a><option>x<optgroup label=b><option>y</select>"},
        PassCase{"TableSections",
                 "<!DOCTYPE html><table><caption>c</caption><colgroup><col><col></colgroup><thead><tr><th>h</th></tr></thead>"
                 "<tbody><tr><td>d</td></tr></tbody></table>",
                 "<!DOCTYPE html><table><caption>c<colgroup><col><col><thead><tr><th>h<tbody><tr><td>d</table>"},
        PassCase{"ColumnGroupStartTag", "<!DOCTYPE html><table><colgroup><col></colgroup><tr><td>x</td></tr></table>",
                 "<!DOCTYPE html><table><col><tr><td>x</table>"},
        PassCase{"NestedTables",
                 "<!DOCTYPE html><table><tr><td><table><tr><td>x</td></tr></table></td><td>y</td></tr></table>",
                 "<!DOCTYPE html><table><tr><td><table><tr><td>x</table><td>y</table>"},
        PassCase{"TemplateContentKeepsItsTags", "<!DOCTYPE html><template><ul><li>a</li></ul></template><p>b</p>",
                 "<!DOCTYPE html><template><ul><li>a</li></ul></template><p>b"},
        PassCase{"Ruby", "<!DOCTYPE html><ruby>a<rp>(</rp><rt>b</rt><rp>)</rp></ruby>",
                 "<!DOCTYPE html><ruby>a<rp>(<rt>b<rp>)</ruby>"},
        PassCase{"ScriptWithEscapedScriptTags", "<!DOCTYPE html><script><!--<script>x</script>--></script><p>z</p>",
                 "<!DOCTYPE html><script><!--<script>x</script>--></script><p>z"},
        PassCase{"UpperCaseTags", "<!DOCTYPE html><UL><LI>a</LI><LI>b</LI></UL>", "<!DOCTYPE html><UL><LI>a<LI>b</UL>"},
        PassCase{"EndTagWithAttributes", "<!DOCTYPE html><ul><li>a</li class=x><li>b</li></ul>",
                 "<!DOCTYPE html><ul><li>a<li>b</ul>"},
        PassCase{"TagCutOffAtTheEnd", "<!DOCTYPE html><ul><li>a</li></ul><div", "<!DOCTYPE html><ul><li>a</ul><div"},
        PassCase{"BodyWithAttributesStays", "<!DOCTYPE html><html><head><title>t</title></head><body class=x><p>a</p></body></html>",
                 "<!DOCTYPE html><title>t</title><body class=x><p>a"},
        // Character references.
        PassCase{"ReferencesInValues", "<!DOCTYPE html><meta charset=utf-8><a title=\"&lt;x&gt; &amp; y&nbsp;\" href=\"?a=1&amp;copy=2\">t</a>",
                 "<!DOCTYPE html><meta charset=utf-8><a title=\"&lt;x> & y\xC2\xA0\" href=?a=1&copy=2>t</a>"},
        PassCase{"AmpersandBeforeALegacyName", "<!DOCTYPE html><meta charset=utf-8><p>&amp;copy and &amp;copy= and &amp;#38;",
                 "<!DOCTYPE html><meta charset=utf-8><p>&amp;copy and &amp;copy= and &amp;#38;"},
        PassCase{"ReferencesAsCharacters", "<!DOCTYPE html><meta charset=utf-8><p>a&nbsp;b &mdash; &#8217;&#x2019; &#150;",
                 "<!DOCTYPE html><meta charset=utf-8><p>a\xC2\xA0" "b \xE2\x80\x94 \xE2\x80\x99\xE2\x80\x99 \xE2\x80\x93"},
        PassCase{"ReferencesThatStay", "<!DOCTYPE html><meta charset=utf-8><p>&lt;b&gt; &amp;copy; &#13; &#0; &#97; &amp;x",
                 "<!DOCTYPE html><meta charset=utf-8><p>&lt;b> &amp;copy; &#13; &#0; &#97; &x"},
        PassCase{"QuotesInText", "<!DOCTYPE html><p>&#39;a&#39; &quot;b&#34; <a title=\"&#39;&quot;\">t</a>",
                 "<!DOCTYPE html><p>'a' \"b\" <a title=\"'&#34;\">t</a>"},
        PassCase{"AmpersandBeforeSpace", "<!DOCTYPE html><meta charset=utf-8><p>a &amp; b",
                 "<!DOCTYPE html><meta charset=utf-8><p>a & b"},
        PassCase{"LegacyPageKeepsWhatItsCodePageLacks",
                 "<!DOCTYPE html><meta charset=windows-1252><p>&#150; &mdash; &gt;",
                 "<!DOCTYPE html><meta charset=windows-1252><p>&#150; &mdash; >"},
        PassCase{"TitleAndTextarea", "<!DOCTYPE html><meta charset=utf-8><title>a &#8212; b &lt;/title&gt;</title><textarea>&amp; &hellip;</textarea>",
                 "<!DOCTYPE html><meta charset=utf-8><title>a \xE2\x80\x94 b &lt;/title></title><textarea>& \xE2\x80\xA6</textarea>"},
        PassCase{"RawTextUntouched", "<!DOCTYPE html><script>a = '&amp;';</script><style>a::after{content:'&gt;'}</style>",
                 "<!DOCTYPE html><script>a = '&amp;';</script><style>a::after{content:'&gt;'}</style>"},
        // Attribute values.
        PassCase{"QuotesGo", "<!DOCTYPE html><a href=\"x.html?a=1&amp;b=2\" class='a'>t</a>",
                 "<!DOCTYPE html><a href=x.html?a=1&b=2 class=a>t</a>"},
        PassCase{"QuoteThatNeedsNoEscape", "<!DOCTYPE html><a title=\"a &quot;b&quot;\">t</a>",
                 "<!DOCTYPE html><a title='a \"b\"'>t</a>"},
        PassCase{"EmptyValueKeepsQuotes", "<!DOCTYPE html><input value=\"\">", "<!DOCTYPE html><input value=\"\">"},
        PassCase{"ValueEndingInSlash", "<!DOCTYPE html><a href=\"x/\">t</a>", "<!DOCTYPE html><a href=x/>t</a>"},
        PassCase{"VoidElementLosesItsSlash", "<!DOCTYPE html><br /><img src=\"a.png\" />",
                 "<!DOCTYPE html><br><img src=a.png>"},
        PassCase{"DefaultTypes",
                 "<!DOCTYPE html><script type=\"text/javascript\">a</script><style type=\"text/css\">b{}</style>"
                 "<link rel=\"stylesheet\" type=\"text/css\" href=\"a.css\"><input type=\"text\">",
                 "<!DOCTYPE html><script>a</script><style>b{}</style><link rel=stylesheet href=a.css><input type=text>"},
        PassCase{"TypeWithLanguageStays", "<!DOCTYPE html><script type=\"text/javascript\" language=\"vbscript\">a</script>",
                 "<!DOCTYPE html><script type=text/javascript language=vbscript>a</script>"},
        PassCase{"ModuleTypeStays", "<!DOCTYPE html><script type=\"module\">a</script>",
                 "<!DOCTYPE html><script type=module>a</script>"},
        PassCase{"ForeignValuesKeepQuotesBeforeTheirSlash", "<!DOCTYPE html><svg><rect width=\"10\" height=\"2\"/></svg>",
                 "<!DOCTYPE html><svg><rect width=10 height=\"2\"/></svg>"},
        // Style and event attributes.
        PassCase{"InlineStyleAndHandler", "<!DOCTYPE html><p style=\"color : red ;  margin : 0\" onclick=\"f( 1 ) ;\n g()\">a",
                 "<!DOCTYPE html><p style=color:red;margin:0 onclick=\"f( 1 );\ng()\">a"},
        // Whitespace, decided by the page's style.
        PassCase{"BlocksWithoutStyle", "<!DOCTYPE html><body><div>a</div> <div>b</div> <p>c</p>",
                 "<!DOCTYPE html><div>a</div><div>b</div><p>c"},
        PassCase{"InlineBlockClassKeepsItsSpace",
                 "<!DOCTYPE html><style>.x{display:inline-block}</style><body><div class=x>a</div> <div>b</div>",
                 "<!DOCTYPE html><style>.x{display:inline-block}</style><div class=x>a</div> <div>b</div>"},
        PassCase{"HiddenClassKeepsItsSpace",
                 "<!DOCTYPE html><style>.h{display:none}</style><body><div>a</div> <div class=h>b</div>",
                 "<!DOCTYPE html><style>.h{display:none}</style><div>a</div> <div class=h>b</div>"},
        PassCase{"PreMadeByStyleKeepsItsSpace",
                 "<!DOCTYPE html><style>.c{white-space:pre}</style><body><div class=c><div>a</div> <div>b</div></div>",
                 "<!DOCTYPE html><style>.c{white-space:pre}</style><div class=c><div>a</div> <div>b</div></div>"},
        PassCase{"RuleInsideAClassReachesOnlyThere",
                 "<!DOCTYPE html><style>div.nav li{display:inline}</style><div class=nav><ul><li>a</li> <li>b</li></ul></div>"
                 "<ul><li>c</li> <li>d</li></ul>",
                 "<!DOCTYPE html><style>div.nav li{display:inline}</style><div class=nav><ul><li>a</li> <li>b</ul></div>"
                 "<ul><li>c<li>d</ul>"},
        PassCase{"ClassAScriptMayAddCountsEverywhere",
                 "<!DOCTYPE html><style>.js li{display:inline}</style><ul><li>c</li> <li>d</li></ul>",
                 "<!DOCTYPE html><style>.js li{display:inline}</style><ul><li>c</li> <li>d</ul>"},
        PassCase{"NoscriptAfterBody",
                 "<!DOCTYPE html><body><noscript><iframe src=x></iframe></noscript><div>a</div> <div>b</div></body>",
                 "<!DOCTYPE html><body><noscript><iframe src=x></iframe></noscript><div>a</div><div>b</div>"},
        PassCase{"OpenLinkAroundBlocksKeepsItsSpace", "<!DOCTYPE html><body><a href=x><div>a</div> <div>b</div></a>",
                 "<!DOCTYPE html><a href=x><div>a</div> <div>b</div></a>"},
        PassCase{"UnreadSheetKeepsSpaces", "<!DOCTYPE html><link rel=stylesheet href=a.css><body><div>a</div> <div>b</div>",
                 "<!DOCTYPE html><link rel=stylesheet href=a.css><div>a</div> <div>b</div>"}),
    [](const testing::TestParamInfo<PassCase>& row) { return std::string(row.param.Name); });

// With no page flags the page comes back exactly as given. With tfOptionalTags alone, only the
// </li> goes: the reference, the self-closing slash and the quotes all stay, which shows that each
// rewrite has its own flag. PagePassWanted reports false for a format that has none of the flags.
TEST(PagePass, RulesWithoutItsFlagsLeaveThePageAsTheMarkupPassWroteIt) {
    const std::string page = "<!DOCTYPE html><ul><li>a &amp; b</li></ul><br /><a href=\"x\">t</a>";
    TCompressor plain(PageRules(0));
    EXPECT_EQ(CompressPage(plain, page), page);
    TCompressor onlyTags(PageRules(tfOptionalTags));
    EXPECT_EQ(CompressPage(onlyTags, page), "<!DOCTYPE html><ul><li>a &amp; b</ul><br /><a href=\"x\">t</a>");
    EXPECT_FALSE(PagePassWanted(PageRules(0)->Formats[0]));
}

// A tag name or attribute list longer than the pass keeps count of: the
// page is copied from that tag on.
TEST(PagePass, TagsBeyondItsCountsAreCopied) {
    // Two oversized tags are tried in turn: a tag name of 70000 letters, and a p with 70000
    // attributes. In each page the list before the tag loses its </li>, while everything from the
    // tag on, including the second list's </li>, is expected exactly as written.
    TCompressor compressor(PageRules(PagePassFlags));
    std::string manyAttributes = "<p";
    for (int i = 0; i < 70000; ++i) manyAttributes += " a";
    manyAttributes += ">";
    for (const std::string& tag : {"<x" + std::string(70000, 'y') + ">", manyAttributes}) {
        const std::string rest = tag + "<ul><li>b</li></ul>";
        EXPECT_EQ(CompressPage(compressor, "<!DOCTYPE html><ul><li>a</li></ul>" + rest),
                  "<!DOCTYPE html><ul><li>a</ul>" + rest);
    }
}

// A large page's style facts are read beside the markup pass: the same
// decisions as on a small page.
TEST(PagePass, LargePagesReadTheirStyleAsSmallOnesDo) {
    // The filler is a div holding 3 << 19 = 1572864 letters, placed after the part being checked.
    // The first row's inline-block rule matches class x, so the space between the two divs stays.
    // The second row's rule targets .z, which matches nothing, so the space goes. In both rows the
    // <body> tag is dropped.
    const std::string filler = "<div>" + std::string(std::size_t{3} << 19, 'y') + "</div>";
    struct Row {
        const char* Style;
        const char* Expected;
    };
    for (const Row& row : {Row{"<style>.x{display:inline-block}</style>", "<div class=x>a</div> <div>b</div>"},
                           Row{"<style>.z{display:inline-block}</style>", "<div class=x>a</div><div>b</div>"}}) {
        const std::string body = "<body><div class=x>a</div> <div>b</div>";
        TCompressor compressor(PageRules(PagePassFlags));
        const std::string once = CompressPage(compressor, std::string("<!DOCTYPE html>") + row.Style + body + filler);
        // Only the text before the filler is compared, so the outcome does not depend on how the
        // long div itself is written.
        EXPECT_EQ(once.substr(0, once.find(filler)), std::string("<!DOCTYPE html>") + row.Style + row.Expected);
    }
}

}  // namespace
}  // namespace trimora

namespace trimora {
namespace {

// Deeper than browsers build trees: the pass stops following at that depth
// and copies the rest, in time linear in the page.
TEST(PagePass, DeepNestingIsCopiedFromWhereBrowsersStopNesting) {
    // The rule div.a li would reach the inner list, whose items sit inside 100000 nested div
    // elements of class a. The first list, before the nesting, still loses its </li>. The inner
    // list is expected verbatim, with its space and end tags, because the pass has stopped
    // following the nesting before it reaches that list.
    std::string page = "<!DOCTYPE html><style>div.a li{display:inline}</style><ul><li>x</li></ul>";
    for (int i = 0; i < 100000; ++i) page += "<div class=a>";
    page += "<ul><li>y</li> <li>z</li></ul>";
    for (int i = 0; i < 100000; ++i) page += "</div>";
    TCompressor compressor(PageRules(PagePassFlags));
    const std::string once = CompressPage(compressor, page);
    // Everything up to the first <div is the part written before the nesting starts.
    EXPECT_EQ(once.substr(0, once.find("<div")), "<!DOCTYPE html><style>div.a li{display:inline}</style><ul><li>x</ul>");
    EXPECT_NE(once.find("<ul><li>y</li> <li>z</li></ul>"), std::string::npos) << "copied as it stands";
}

}  // namespace
}  // namespace trimora

namespace trimora {
namespace {

// The seed comes from TRIMORA_PAGE_SEED when it is set, and is 23 otherwise, so failures repeat by
// default. atoi turns text that is not a number into 0, and that 0 becomes the seed.
unsigned SeedForTesting() {
    const char* seed = std::getenv("TRIMORA_PAGE_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : 23u;
}
// The round count comes from TRIMORA_PAGE_ROUNDS, with a default of 3000. A value of zero, a
// negative value, or text that atoi cannot read as a number runs no rounds.
int RoundsForTesting() {
    const char* rounds = std::getenv("TRIMORA_PAGE_ROUNDS");
    return rounds != nullptr ? std::atoi(rounds) : 3000;
}

// Random pages of pieces the pass treats specially: whatever the markup pass
// leaves reads the same to a parser, the page pass's output reads as that.
TEST(PagePass, RandomPagesReadTheSameAfterIt) {
    // Besides tags, references and whitespace, the list holds lone quotes, an equals sign and bare
    // angle brackets, which cut tags and attribute values apart at random places.
    static constexpr const char* Pieces[] = {
        "<!DOCTYPE html>", "<html>", "</html>", "<head>", "</head>", "<body>", "</body>", "<p>", "</p>", "<li>",
        "</li>", "<ul>", "</ul>", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<tbody>", "</tbody>",
        "<div>", "</div>", "<a href=\"x\">", "</a>", "<b>", "</b>", "<span class=\"c\">", "</span>", "<svg>",
        "</svg>", "<circle r=\"1\"/>", "<select>", "<option>", "</option>", "</select>", "<template>", "</template>",
        "<dl>", "<dt>", "<dd>", "</dd>", "<pre>", "</pre>", "<br />", "<!-- c -->", " ", "  ", "\n", "x", "&amp;",
        "&nbsp;", "&lt;", "&#150;", "&copy", "<style>.c{display:inline}</style>", "<script>a</script>",
        "<input value=\"\">", "<img alt=\"a b\">", "<p style=\"color : red\">", "<title>t &amp; u</title>",
        "<![CDATA[ > ]]>", "<colgroup>", "<col>", "<caption>", "</caption>", "<h1>", "</h1>",
        "<meta charset=utf-8>", "'", "\"", "=", "<", ">"};
    // (No noscript: the page check parses its content as markup, as a browser with scripts
    // off does, while the pass copies it as a browser with scripts on reads it.)
    std::mt19937 random(SeedForTesting());
    // Both compressors use comment-keeping page formats. The pass output is compared with the
    // output of the markup pass alone, not with the raw page, so only what the page pass itself
    // changes is checked here.
    TCompressor withPass(PageRules(PagePassFlags)), without(PageRules(0));
    // The modern set, and the same set with the page flags taken off every node.
    TCompressor modern(BuiltInRules(BuiltInSet::Modern));
    // Walks the copied tree depth-first with an explicit stack of child lists and clears
    // PagePassFlags on every node. No list gains or loses entries during the walk, so the stored
    // pointers stay valid.
    TRuleTree bare = BuiltInRules(BuiltInSet::Modern)->Copy();
    std::vector<TTagInfo*> pending{&bare.Formats};
    while (!pending.empty()) {
        TTagInfo& nodes = *pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < nodes.Size(); ++i) {
            nodes[i].Flags &= ~PagePassFlags;
            pending.push_back(&nodes[i].Children);
        }
    }
    TCompressor modernWithout(ShareRules(std::move(bare)));
    // Each round joins between 0 and 29 randomly chosen pieces; a count of 0 gives an empty page.
    for (int round = 0; round < RoundsForTesting(); ++round) {
        std::string page;
        for (int count = static_cast<int>(random() % 30); count > 0; --count)
            page += Pieces[random() % (sizeof Pieces / sizeof *Pieces)];
        const std::string markup = CompressPage(without, page);
        const std::string output = CompressPage(withPass, page);
        const VerifyResult verified = VerifyPage(markup, output);
        // ASSERT stops at the first page that reads differently and prints the markup-only output,
        // the pass output and the detail.
        ASSERT_TRUE(verified.Same()) << test::Visible(markup) << "\n" << test::Visible(output) << "\n" << verified.Detail;
        // Under the modern set: a page its markup pass keeps, its page pass keeps too.
        if (!VerifyPage(page, CompressPage(modernWithout, page)).Same()) continue;
        const std::string modernOutput = CompressPage(modern, page);
        const VerifyResult kept = VerifyPage(page, modernOutput);
        ASSERT_TRUE(kept.Same()) << test::Visible(page) << "\n" << test::Visible(modernOutput) << "\n" << kept.Detail;
    }
}

}  // namespace
}  // namespace trimora
