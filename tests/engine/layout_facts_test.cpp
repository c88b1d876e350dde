// Which elements a page's style sheets can make inline-level, take out of
// the line or make keep whitespace; and which sheets a page links.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout_facts.h"

namespace trimora {
namespace {

// Views the string's own bytes without copying. The span is valid only while that string lives.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Tag, Class and Id describe one element. Class may hold several space-separated classes, as in "y
// x". Expected is a mask of le flags.
struct ReachCase {
    std::string Name;
    std::string Sheet;
    std::string Tag, Class, Id;
    std::uint8_t Expected;
};

class SheetReach : public testing::TestWithParam<ReachCase> {};

TEST_P(SheetReach, ReachesWhatItsSubjectsName) {
    // Each row uses a fresh TLayoutFacts with its one sheet, so no effects carry over between
    // rows.
    const ReachCase& c = GetParam();
    TLayoutFacts facts;
    facts.AddStyleSheet(c.Sheet);
    EXPECT_EQ(facts.Reach(c.Tag, c.Class, c.Id), c.Expected) << c.Sheet;
}

// The mask with no effect set.
constexpr std::uint8_t None = 0;

// In these rows, type names and ids match without regard to case ("P", "#Main"). display:none
// counts as taking an element out of the line. A value the reader cannot classify, such as
// var(--d) or an unknown keyword, gives leAll. A damaged string or an unclosed parenthesis makes
// the whole sheet leAll, while a missing final brace or a stray closing brace still reads.
INSTANTIATE_TEST_SUITE_P(
    Rules, SheetReach,
    testing::Values(
        // The subject is the last compound.
        ReachCase{"DescendantSubject", ".a .b{display:inline}", "div", "b", "", leInline},
        ReachCase{"DescendantNotAncestor", ".a .b{display:inline}", "div", "a", "", None},
        ReachCase{"ChildSubject", "ul>li.x{float:left}", "li", "y x", "", leOutOfFlow},
        ReachCase{"ChildTypeIgnoredWithClass", "ul>li.x{float:left}", "li", "y", "", None},
        ReachCase{"SiblingSubject", "h1 + p { white-space: pre }", "P", "", "", leKeepsWhitespace},
        ReachCase{"IdSubject", "#Main{position:absolute}", "div", "", "main", leOutOfFlow},
        ReachCase{"ClassCaseBlind", ".Note{display:inline-block}", "div", "note", "", leInline},
        ReachCase{"ListEachSubject", "h1,.c{display:none}", "h1", "", "", leOutOfFlow},
        ReachCase{"EscapedClass", ".\\31 23{display:inline}", "div", "123", "", leInline},
        ReachCase{"NamespacedType", "svg|div{display:inline}", "div", "", "", leInline},
        // Values that reach nothing.
        ReachCase{"BlockReachesNothing", "div{display:block}", "div", "", "", None},
        ReachCase{"MultiKeywordBlock", "div{display:block flow-root}", "div", "", "", None},
        ReachCase{"PrefixedBox", "div{display:-webkit-box}", "div", "", "", None},
        ReachCase{"RelativeStays", "div{position:relative;position:sticky}", "div", "", "", None},
        ReachCase{"NowrapStays", "div{white-space:nowrap}", "div", "", "", None},
        ReachCase{"FloatNone", "div{float:none}", "div", "", "", None},
        ReachCase{"OtherType", "span{display:block}p{display:inline}", "div", "", "", None},
        // Values that reach.
        ReachCase{"InlineFlex", "div{display:inline-flex}", "div", "", "", leInline},
        ReachCase{"Contents", "div{display:contents}", "div", "", "", leInline},
        ReachCase{"RubyText", "div{display:ruby-text}", "div", "", "", leInline},
        ReachCase{"InitialIsInline", "div{display:initial}", "div", "", "", leInline},
        ReachCase{"VarIsEverything", "div{display:var(--d)}", "div", "", "", leAll},
        ReachCase{"UnknownKeyword", "div{display:sideways}", "div", "", "", leAll},
        ReachCase{"Important", "div{display:inline!important}", "div", "", "", leInline},
        ReachCase{"EscapedProperty", "div{dis\\play:none}", "div", "", "", leOutOfFlow},
        ReachCase{"PreLine", "div{white-space:pre-line}", "div", "", "", leKeepsWhitespace},
        ReachCase{"Collapse", "div{white-space-collapse:preserve}", "div", "", "", leKeepsWhitespace},
        ReachCase{"AllUnset", "div{all:unset}", "div", "", "", leAll},
        ReachCase{"Fixed", "div{position:fixed}", "div", "", "", leOutOfFlow},
        ReachCase{"Effects add up", "p{float:right}p{white-space:pre}", "p", "", "", leOutOfFlow | leKeepsWhitespace},
        // Subjects that reach every element.
        ReachCase{"Universal", "*{display:inline}", "div", "", "", leInline},
        ReachCase{"AttributeOnly", "[hidden]{display:none}", "div", "", "", leOutOfFlow},
        ReachCase{"IsOnly", ":is(.a){display:inline}", "div", "", "", leInline},
        ReachCase{"Unreadable", "div 'x'{display:inline}", "p", "", "", leInline},
        // Pseudo-elements.
        ReachCase{"FirstLine", "p::first-line{display:inline}", "p", "", "", None},
        ReachCase{"BeforeBlock", "p::before{display:block}", "p", "", "", None},
        ReachCase{"BeforeContent", "p::before{content:'x';display:block}", "p", "", "", leInline},
        ReachCase{"LegacyAfterContent", ".q:after{content:\"\"}", "p", "q", "", leInline},
        ReachCase{"ContentNone", "p::after{content:none}", "p", "", "", None},
        // At-rules.
        ReachCase{"Media", "@media print{.x{display:none}}", "div", "x", "", leOutOfFlow},
        ReachCase{"SupportsInLayer", "@layer a{@supports (display:grid){div{float:left}}}", "div", "", "",
                  leOutOfFlow},
        ReachCase{"FontFace", "@font-face{font-family:x;display:inline}", "div", "", "", None},
        ReachCase{"Page", "@page{margin:0}div{display:block}", "div", "", "", None},
        ReachCase{"KeyframesDisplay", "@keyframes k{to{display:none}}", "div", "", "", leOutOfFlow},
        ReachCase{"ImportIgnored", "@import 'x.css';div{display:block}", "div", "", "", None},
        // Nesting.
        ReachCase{"NestedRule", ".a{color:red;.b{display:inline}}", "div", "b", "", leInline},
        ReachCase{"NestedNotParent", ".a{color:red;.b{display:inline}}", "div", "a", "", None},
        ReachCase{"Ampersand", ".a{&:hover{display:inline}}", "div", "a", "", leInline},
        ReachCase{"NestedMedia", ".a{@media print{display:none}}", "div", "a", "", leOutOfFlow},
        ReachCase{"CustomPropertyBlock", ".a{--x:{display:inline};color:red}", "div", "a", "", None},
        // Damaged sheets are unknown.
        ReachCase{"BadString", "div{content:'x\n}p{display:block}", "p", "", "", leAll},
        ReachCase{"OpenParen", "div:not(.a{display:block}", "p", "", "", leAll},
        ReachCase{"Utf16", std::string("d\0i\0v\0", 6), "p", "", "", leAll},
        ReachCase{"Unterminated", "div{display:inline", "div", "", "", leInline},
        ReachCase{"StrayClose", "}div{display:inline}", "div", "", "", leInline},
        ReachCase{"CommentsAndCdo", "<!-- /*x*/ div{display:inline} -->", "div", "", "", leInline}),
    [](const auto& info) {
        // Names such as "Effects add up" contain spaces, which gtest refuses in case names, so
        // each character that is not a letter or digit becomes '_'.
        std::string name = info.param.Name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The class attribute is raw text, so "a&amp;b" still holds a character reference. Per the test's
// name, such an attribute may hold any class, so the rule reaches it. The attribute "x" holds no
// reference and is not reached.
TEST(LayoutFacts, ClassAttributeWithReferenceMayBeAnyClass) {
    TLayoutFacts facts;
    facts.AddStyleSheet(".a\\&b{display:inline}");
    EXPECT_EQ(facts.Reach("div", "x a&amp;b", ""), leInline);
    EXPECT_EQ(facts.Reach("div", "x", ""), None);
}

// The elements around one: each holds a single type, class or id.
class TAroundOnly final : public TAncestry {
public:
    TAroundOnly(TAncestorKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    bool MayBeInside(TAncestorKind kind, std::string_view name) const override { return kind == kind_ && name == name_; }

private:
    TAncestorKind kind_;
    std::string name_;
};

TEST(LayoutFacts, RulesNamingAnElementAroundTheSubjectCountOnlyInsideIt) {
    TLayoutFacts facts;
    facts.AddStyleSheet("div.related li{display:inline} #menu > a{float:left} nav span{white-space:pre} "
                        "h1 + p{display:inline} [x] em{display:inline} :hover b{display:inline}");
    // The elsewhere object names a class that no rule uses, so it stands for an element with
    // unrelated ancestors.
    const TAroundOnly related(TAncestorKind::Class, "related"), menu(TAncestorKind::Id, "menu"),
        nav(TAncestorKind::Type, "nav"), elsewhere(TAncestorKind::Class, "other");
    EXPECT_EQ(facts.Reach("li", "", "", &related), leInline);
    EXPECT_EQ(facts.Reach("li", "", "", &elsewhere), None);
    // Passing no ancestry means nothing is known about the elements around the subject, so the
    // rule counts anyway.
    EXPECT_EQ(facts.Reach("li", "", ""), leInline) << "without ancestry every rule counts";
    EXPECT_EQ(facts.Reach("a", "", "", &menu), leOutOfFlow);
    EXPECT_EQ(facts.Reach("a", "", "", &elsewhere), None);
    EXPECT_EQ(facts.Reach("span", "", "", &nav), leKeepsWhitespace);
    // A sibling combinator or an unnamed element before the subject: the rule counts everywhere.
    EXPECT_EQ(facts.Reach("p", "", "", &elsewhere), leInline);
    EXPECT_EQ(facts.Reach("em", "", "", &elsewhere), leInline);
    EXPECT_EQ(facts.Reach("b", "", "", &elsewhere), leInline);
}

TEST(LayoutFacts, MergeKeepsBothSheetsAndUnknown) {
    // Merging adds the effects of both sheets. The id rule from the second sheet and the class
    // rule from the first reach the same element.
    TLayoutFacts first, second;
    first.AddStyleSheet(".a{display:inline}");
    second.AddStyleSheet("#b{float:left}");
    first.Merge(second);
    EXPECT_EQ(first.Reach("div", "a", "b"), leInline | leOutOfFlow);
    TLayoutFacts unknown;
    // A fact set marked unknown makes every element leAll after a merge, whatever was known
    // before.
    unknown.MarkUnknown();
    first.Merge(unknown);
    EXPECT_EQ(first.Reach("div", "", ""), leAll);
}

struct DeclarationCase {
    std::string Declarations;
    std::uint8_t Expected;
};

class Declarations : public testing::TestWithParam<DeclarationCase> {};

TEST_P(Declarations, GiveTheirEffects) {
    // DeclarationEffects reads the text of a style attribute, which has declarations but no
    // selector.
    EXPECT_EQ(DeclarationEffects(GetParam().Declarations), GetParam().Expected) << GetParam().Declarations;
}

// Property names and values match without regard to case. The semicolon inside url() does not end
// the declaration, and flex has no effect. A line break inside a string makes the declarations
// unknown, so they give leAll. Empty text gives no effect.
INSTANTIATE_TEST_SUITE_P(StyleAttributes, Declarations,
                         testing::Values(DeclarationCase{"color:red", None}, DeclarationCase{"display:block", None},
                                         DeclarationCase{"DISPLAY : Inline", leInline},
                                         DeclarationCase{"color:red;float:left", leOutOfFlow},
                                         DeclarationCase{"white-space:pre;display:none", leKeepsWhitespace | leOutOfFlow},
                                         DeclarationCase{"background:url(a;b);display:flex", None},
                                         DeclarationCase{"font:'x\n';display:block", leAll}, DeclarationCase{"", None}));

struct LinkCase {
    std::string Name;
    std::string Page;
    std::vector<std::string> Expected;
};

class Links : public testing::TestWithParam<LinkCase> {};

TEST_P(Links, AreFoundInOrder) {
    // LinkedStyleSheets returns the sheets' addresses in the order the page refers to them, with
    // @import rules inside style blocks counted in place.
    EXPECT_EQ(LinkedStyleSheets(Bytes(GetParam().Page)), GetParam().Expected) << GetParam().Page;
}

// In these rows, rel is matched as a list of words without regard to case. Character references in
// href are decoded. Links inside comments, scripts, titles, or text that a quoted '>' keeps inside
// a tag are not counted. "<!-->" closes at once. An empty href is skipped. A preload with as=style
// counts. A base href resolves relative addresses, and only the first href in a tag counts.
INSTANTIATE_TEST_SUITE_P(
    Pages, Links,
    testing::Values(
        LinkCase{"Plain", "<link rel=stylesheet href=a.css>", {"a.css"}},
        LinkCase{"RelCaseAndOrder", "<LINK HREF='b.css' REL='Alternate StyleSheet'><link href=\"c.css\" rel=icon>",
                 {"b.css"}},
        LinkCase{"Entities", "<link rel=stylesheet href=\"a.css?x=1&amp;y=&#50;&#x33;\">", {"a.css?x=1&y=23"}},
        LinkCase{"InOrderWithImports",
                 "<link rel=stylesheet href=1.css><style>@import url(2.css);@import \"3.css\" print;</style>"
                 "<link rel=stylesheet href=4.css>",
                 {"1.css", "2.css", "3.css", "4.css"}},
        LinkCase{"CommentedOut", "<!-- <link rel=stylesheet href=a.css> --><link rel=stylesheet href=b.css>",
                 {"b.css"}},
        LinkCase{"InsideScript", "<script>'<link rel=stylesheet href=a.css>'</script ><p>", {}},
        LinkCase{"InsideTitle", "<title><link rel=stylesheet href=a.css></title>", {}},
        LinkCase{"QuotedGreater", "<a title='>'<link rel=stylesheet href=a.css>", {}},
        LinkCase{"EmptyComment", "<!--><link rel=stylesheet href=a.css>", {"a.css"}},
        LinkCase{"EmptyHref", "<link rel=stylesheet href=''>", {}},
        LinkCase{"Preload", "<link rel=preload as=style href=p.css onload=\"this.rel='stylesheet'\">", {"p.css"}},
        LinkCase{"Base", "<base href=\"/docs/index.html\"><link rel=stylesheet href=a.css>", {"/docs/a.css"}},
        LinkCase{"RemoteBase", "<base href=\"http://x/y/\"><link rel=stylesheet href=a.css>", {"http://x/y/a.css"}},
        LinkCase{"FirstAttributeCounts", "<link rel=stylesheet href=a.css href=b.css>", {"a.css"}}),
    [](const auto& info) { return info.param.Name; });

TEST(PageLayoutFacts, CombinesLinkedSheetsAndStyleBlocks) {
    const std::string page = "<link rel=stylesheet href=a.css><style>.b{display:inline}</style>";
    // A page that links a sheet whose facts are not supplied cannot be judged, so the result is
    // unknown.
    EXPECT_TRUE(PageLayoutFacts(Bytes(page), nullptr).Unknown());  // the linked sheet was not read
    TLayoutFacts linked;
    linked.AddStyleSheet(".a{float:left}");
    const TLayoutFacts facts = PageLayoutFacts(Bytes(page), &linked);
    // The class a reaches through the linked sheet and the class b through the style block, so the
    // two effects combine.
    EXPECT_EQ(facts.Reach("p", "a b", ""), leInline | leOutOfFlow);
    EXPECT_EQ(facts.Reach("p", "c", ""), None);

    // The style tag is upper case and has a type attribute, and its end tag has a line break
    // before '>'. A trailing, unclosed style tag holds nothing.
    const std::string blocksOnly = "<STYLE type=text/css>p{white-space:pre}</STYLE\n><style>";
    EXPECT_EQ(PageLayoutFacts(Bytes(blocksOnly), nullptr).Reach("p", "", ""), leKeepsWhitespace);
    // Inside <svg>, "<style/>" is empty; elsewhere it runs on: read neither way.
    EXPECT_TRUE(PageLayoutFacts(Bytes(std::string("<svg><style/></svg><p>")), nullptr).Unknown());
    // Inside svg, the CDATA wrapper is read through, so the rule inside still reaches the element.
    EXPECT_EQ(PageLayoutFacts(Bytes(std::string("<svg><style><![CDATA[.s{display:none}]]></style>")), nullptr)
                  .Reach("g", "s", ""),
              leOutOfFlow);
}

}  // namespace
}  // namespace trimora
