// Page verification: damage a browser would show is caught; what the
// compressor does to a page, and end tags a page may leave out, pass.
#include "page_verify.h"

#include <string>

#include <gtest/gtest.h>

namespace trimora {
namespace {

// One page-verification case. Input and Output are the two pages given to VerifyPage. In
// PageBreakageTest, Detail only has to appear somewhere in the result's detail. In
// CharacterSetTest, it must equal the detail exactly. PageAcceptedTest never reads it. PrintTo
// prints only the name, so a failing case does not dump its inputs, some of which are large.
struct VerifyCase {
    std::string Name;
    std::string Input;
    std::string Output;
    std::string Detail;  // a part of the detail, for the pages that differ
    friend void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.Name; }
};

// Gives each instantiated case its Name as the test suffix, so every Name in a suite must be
// unique and contain only letters, digits or underscores.
std::string CaseName(const testing::TestParamInfo<VerifyCase>& info) { return info.param.Name; }

// A full head with doctype and charset meta. Cases that start both pages with it agree on document
// mode and character set. Their first difference therefore falls in the body, and the expected
// path starts at html>body.
const std::string Head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>T</title></head><body>";

class PageBreakageTest : public testing::TestWithParam<VerifyCase> {};

// The outcome must be Differs, and the reported first difference must contain the case's fragment.
// On failure, the whole detail is streamed so the mismatch can be read.
TEST_P(PageBreakageTest, IsCaughtWithTheFirstDifference) {
    // GetParam() returns the same case on each call, so Input and Output here belong to one row.
    const VerifyResult result = VerifyPage(GetParam().Input, GetParam().Output);
    EXPECT_EQ(result.Outcome, VerifyOutcome::Differs) << result.Detail;
    EXPECT_NE(result.Detail.find(GetParam().Detail), std::string::npos) << result.Detail;
}

// Details read "path: what differs: first page / second page". The path names elements from html
// down, and ":N" counts only earlier siblings with the same name. In PathCountsSiblingsOfOneName,
// the second div is "div:2" even with a p between the two divs, and the second p inside it is
// "p:2", giving html>body>div:2>p:2. Text in a page declared as Latin-1, windows-1252 or Shift_JIS
// is reported in its UTF-8 form, as the escaped expected strings show.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageBreakageTest,
    testing::Values(
        VerifyCase{"DoctypeRemoved", "<!DOCTYPE html><p>a", "<p>a", "document mode differs: no-quirks / quirks"},
        VerifyCase{"DoctypeChanged", "<!DOCTYPE html><p>a",
                   "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><p>a",
                   "doctype differs"},
        VerifyCase{"CharsetMetaRemoved", Head + "<p>caf\xC3\xA9",
                   "<!DOCTYPE html><html><head><title>T</title></head><body><p>caf\xC3\xA9",
                   "html>head>meta: element missing: meta"},
        VerifyCase{"CharsetChanged", "<meta charset=iso-8859-1><p>a", "<meta charset=utf-8><p>a",
                   "character set differs: windows-1252 / UTF-8"},
        VerifyCase{"StrongRenamed", Head + "<p>a <strong>b</strong> c", Head + "<p>a <b>b</b> c",
                   "html>body>p: inline element differs: \"<strong>\" / \"<b>\""},
        VerifyCase{"BlockRenamed", Head + "<div>a</div><div>b</div>", Head + "<div>a</div><section>b</section>",
                   "html>body>div:2: element differs: div / section"},
        VerifyCase{"BlockTagRemoved", Head + "<p>a</p><p>b</p>", Head + "<p>a</p>b", "html>body>p:2: element missing: p"},
        VerifyCase{"InlineTagRemoved", Head + "<p>a <em>b</em> c", Head + "<p>a b c", "html>body>p: text differs"},
        VerifyCase{"AttributeChanged", Head + "<div class=\"a\">x</div>", Head + "<div class=\"b\">x</div>",
                   "html>body>div: attribute differs: class=\"a\" / class=\"b\""},
        VerifyCase{"LinkTargetChanged", Head + "<p><a href=\"x.html\">x</a>", Head + "<p><a href=\"y.html\">x</a>",
                   "inline element differs"},
        VerifyCase{"QuotesRemovedFromValueWithSpace", Head + "<div class=\"a b\">x</div>", Head + "<div class=a b>x</div>",
                   "attribute differs: class=\"a b\" / class=\"a\""},
        VerifyCase{"AttributeDropped", Head + "<div id=x hidden>x</div>", Head + "<div id=x>x</div>",
                   "attribute missing: hidden=\"\""},
        VerifyCase{"ScriptEndLost", Head + "<script>var a=1;</script><p>x</p>", Head + "<script>var a=1;<p>x</p>",
                   "html>body>script: script differs"},
        VerifyCase{"WordsGlued", Head + "<p>a <b>b</b></p>", Head + "<p>a<b>b</b></p>",
                   "html>body>p: text differs: \"a <b>b</b>\" / \"a<b>b</b>\""},
        VerifyCase{"TextMovedIntoInline", Head + "<p>ab <b>c</b>", Head + "<p>a<b>b c</b>", "text differs"},
        VerifyCase{"SpaceAfterImageRemoved", Head + "<p><img src=a.png> x", Head + "<p><img src=a.png>x", "text differs"},
        VerifyCase{"PreTextChanged", Head + "<pre>a  b\n c</pre>", Head + "<pre>a b\n c</pre>",
                   "html>body>pre: text differs: \"a  b\\n c\" / \"a b\\n c\""},
        VerifyCase{"PreInlineTextChanged", Head + "<pre><b>a </b> b</pre>", Head + "<pre><b>a</b> b</pre>", "text differs"},
        VerifyCase{"TextareaCollapsed", Head + "<textarea>a\n\nb</textarea>", Head + "<textarea>a b</textarea>",
                   "text differs"},
        VerifyCase{"TitleChanged", Head + "<p>x", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>U</title>",
                   "html>head>title: text differs: \"T\" / \"U\""},
        VerifyCase{"StyleDescendantJoined", Head + "<style>.a .b{color:red}</style>", Head + "<style>.a.b{color:red}</style>",
                   "html>body>style: style differs"},
        VerifyCase{"ReturnLineJoined", Head + "<script>function f(){return\nx}</script>",
                   Head + "<script>function f(){return x}</script>", "script differs"},
        VerifyCase{"TemplateScriptKeptExactly", Head + "<script type=text/template><p>a  b</p></script>",
                   Head + "<script type=text/template><p>a b</p></script>", "script differs: \"<p>a  b</p>\""},
        VerifyCase{"Latin1ByteChanged", "<meta charset=\"ISO-8859-1\"><p>caf\xE9 cr\xE8me",
                   "<meta charset=\"ISO-8859-1\"><p>caf\xE8 cr\xE8me",
                   "html>body>p: text differs: \"caf\xC3\xA9 cr\xC3\xA8me\" / \"caf\xC3\xA8 cr\xC3\xA8me\""},
        VerifyCase{"UndeclaredLatin1ByteChanged", "<p>caf\xE9", "<p>caf\xE8", "text differs"},
        VerifyCase{"Windows1252QuoteChanged", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><p>\x93q\x94",
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><p>\x91q\x94",
                   "\"\xE2\x80\x9Cq\xE2\x80\x9D\" / \"\xE2\x80\x98q\xE2\x80\x9D\""},
        VerifyCase{"ShiftJisByteChanged", "<meta charset=shift_jis><p>\x82\xA0", "<meta charset=shift_jis><p>\x82\xA2",
                   "\"\xE3\x81\x82\" / \"\xE3\x81\x84\""},
        VerifyCase{"Utf16PageChanged", std::string("\xFF\xFE<\0p\0>\0a\0", 10), std::string("\xFF\xFE<\0p\0>\0b\0", 10),
                   "text differs: \"a\" / \"b\""},
        VerifyCase{"PathCountsSiblingsOfOneName", Head + "<div>a</div><p>b</p><div><p>c</p><p>d</p></div>",
                   Head + "<div>a</div><p>b</p><div><p>c</p><p>e</p></div>", "html>body>div:2>p:2: text differs"},
        VerifyCase{"ListItemAdded", Head + "<ul><li>a</ul>", Head + "<ul><li>a<li></ul>", "element added: li"}),
    CaseName);

// The same cases in reverse: a page and the compressor's kind of rewrite of it must be judged
// identical.
class PageAcceptedTest : public testing::TestWithParam<VerifyCase> {};

// Same() alone is not enough. The detail must also be empty, so an accepted page carries no
// leftover message.
TEST_P(PageAcceptedTest, ReadsTheSame) {
    const VerifyResult result = VerifyPage(GetParam().Input, GetParam().Output);
    EXPECT_TRUE(result.Same()) << result.Detail;
    EXPECT_TRUE(result.Detail.empty());
}

// The outputs drop whitespace between blocks, comments, quotes and optional end tags, and write
// entities as characters. Each must read back to the same tree. In InvalidUtf8ReadAsReplacement,
// the two different invalid bytes count as equal, because each decodes to the replacement
// character.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageAcceptedTest,
    testing::Values(
        VerifyCase{"WhitespaceBetweenBlocksRemoved", Head + "<div>\n  <p>a</p>\n  <ul>\n    <li>b</li>\n  </ul>\n</div>\n",
                   Head + "<div><p>a</p><ul><li>b</li></ul></div>", ""},
        VerifyCase{"TrailingSpaceInCellRemoved", Head + "<table><tr><td>a </td><td> b\n</td></tr></table>",
                   Head + "<table><tr><td>a</td><td>b</td></tr></table>", ""},
        VerifyCase{"OptionalEndTagsOmitted",
                   "<!DOCTYPE html>\n<html>\n<head>\n<title>T</title>\n</head>\n<body>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"
                   "<p>c</p>\n<p>d</p>\n<table>\n<tbody>\n<tr>\n<td>e</td>\n<td>f</td>\n</tr>\n<tr><th>g</th></tr>\n</tbody>\n"
                   "</table>\n<dl><dt>h</dt><dd>i</dd></dl>\n<select><option>j</option><option>k</option></select>\n"
                   "</body>\n</html>\n",
                   "<!DOCTYPE html><html><head><title>T</title><body><ul><li>a<li>b</ul><p>c<p>d<table><tbody><tr><td>e<td>f"
                   "<tr><th>g</table><dl><dt>h<dd>i</dl><select><option>j<option>k</select>",
                   ""},
        VerifyCase{"AttributeQuotesRemoved", Head + "<div class=\"a\" id='b' title=\"x-y\">x</div>",
                   Head + "<div class=a id=b title=x-y>x</div>", ""},
        VerifyCase{"CommentsRemoved", "<!-- head -->" + Head + "<p>a <!-- x --> b<!--y-->c</p><!-- end -->",
                   Head + "<p>a bc</p>", ""},
        VerifyCase{"WhitespaceCollapsed", Head + "<p>\n  a   \t b\n  <b> c </b>\n  d\n</p>", Head + "<p>a b <b>c </b>d</p>", ""},
        VerifyCase{"SpaceAroundBreakRemoved", Head + "<p>a <br> b <br>\n</p>", Head + "<p>a<br>b<br></p>", ""},
        VerifyCase{"HeadWhitespaceRemoved", "<!DOCTYPE html>\n<html>\n <head>\n  <meta charset=utf-8>\n  <title>\n  T  x\n  </title>\n </head>",
                   "<!DOCTYPE html><html><head><meta charset=utf-8><title>T x</title></head>", ""},
        VerifyCase{"ReconstructedFormattingAroundWhitespace", Head + "<div><p><b>x</p>\n</div><p>y",
                   Head + "<div><p><b>x</p></div><p>y", ""},
        VerifyCase{"EntitiesWrittenAsCharacters", Head + "<p title=\"&quot;a&quot;\">&eacute; &amp; &#x41;",
                   Head + "<p title='\"a\"'>\xC3\xA9 &amp A", ""},
        VerifyCase{"Latin1PageWhitespaceRemoved", "<meta charset=latin1>\n<div>\n<p>caf\xE9</p>\n</div>",
                   "<meta charset=latin1><div><p>caf\xE9</p></div>", ""},
        VerifyCase{"PreLeadingNewlineDropped", Head + "<pre>\na  b</pre>", Head + "<pre>a  b</pre>", ""},
        VerifyCase{"SvgWhitespaceRemoved", Head + "<svg viewBox=\"0 0 1 1\">\n <g>\n  <path d=\"M0 0\"/>\n </g>\n</svg>",
                   Head + "<svg viewBox=\"0 0 1 1\"><g><path d=\"M0 0\"/></g></svg>", ""},
        VerifyCase{"InvalidUtf8ReadAsReplacement", "<meta charset=utf-8><p>a\xFF", "<meta charset=utf-8><p>a\xFE", ""}),
    CaseName);

// Each page is read by the character set its own bytes name; a change of
// that set is a difference even when the text reads alike.
class CharacterSetTest : public testing::TestWithParam<VerifyCase> {};

// The detail is compared whole. An empty expected detail therefore means the two pages read the
// same.
TEST_P(CharacterSetTest, IsFoundAsBrowsersFindIt) {
    const VerifyResult result = VerifyPage(GetParam().Input, GetParam().Output);
    EXPECT_EQ(result.Detail, GetParam().Detail);
}

// These cases pin down which declarations count. A byte order mark counts. An http-equiv meta
// counts only with its http-equiv attribute. A meta inside a comment does not count. A utf-16
// label reads as UTF-8, and an unknown label declares nothing. In
// MetaPastTheFirstKilobyteIsNotSeen, the 1100-byte title pushes the meta past where it is looked
// for, so only the changed attribute is reported. In LabelsOfOneSet, both labels give the same
// set, so again only the attribute differs.
INSTANTIATE_TEST_SUITE_P(
    Pages, CharacterSetTest,
    testing::Values(
        VerifyCase{"ByteOrderMark", "\xEF\xBB\xBF<p>a", "<meta charset=latin1><p>a", "character set differs: UTF-8 / windows-1252"},
        VerifyCase{"HttpEquiv", "<meta http-equiv=Content-Type content='text/html; charset=KOI8-R'><p>a",
                   "<meta charset=utf-8><p>a", "character set differs: KOI8-R / UTF-8"},
        VerifyCase{"HttpEquivWithoutPragmaIsNoDeclaration", "<meta content='text/html; charset=KOI8-R'><p>a",
                   "<meta content='text/html; charset=KOI8-R'><p>b", "html>body>p: text differs: \"a\" / \"b\""},
        VerifyCase{"LabelsOfOneSet", "<meta charset=' us-ascii '><p>a", "<meta charset=ISO-8859-1><p>a",
                   "html>head>meta: attribute differs: charset=\" us-ascii \" / charset=\"ISO-8859-1\""},
        VerifyCase{"Utf16LabelReadsAsUtf8", "<meta charset=utf-16><p>a", "<meta charset=gbk><p>a",
                   "character set differs: UTF-8 / gb18030"},
        VerifyCase{"MetaInCommentDoesNotCount", "<!-- <meta charset=koi8-r> --><meta charset=big5><p>a",
                   "<meta charset=euc-kr><p>a", "character set differs: Big5 / EUC-KR"},
        VerifyCase{"MetaPastTheFirstKilobyteIsNotSeen", "<title>" + std::string(1100, 'x') + "</title><meta charset=koi8-r>",
                   "<title>" + std::string(1100, 'x') + "</title><meta charset=koi8-u>",
                   "html>head>meta: attribute differs: charset=\"koi8-r\" / charset=\"koi8-u\""},
        VerifyCase{"UnknownLabelIsNoDeclaration", "<meta charset=x-none><p>caf\xE9", "<meta charset=x-none><p>caf\xE9 ",
                   ""}),
    CaseName);

// A stress case. It has no expected detail, because only the outcome is checked.
struct HostileCase {
    std::string Name;
    std::string Input;
    std::string Output;
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }
};

// Builds piece repeated times times, reserving the full size first so a 200000-fold repeat grows
// the string only once. Zero times gives an empty string.
std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

class HostilePageTest : public testing::TestWithParam<HostileCase> {};

// Pages built to be slow, deep or odd end with an answer, never a crash.
TEST_P(HostilePageTest, EndsWithAnAnswer) {
    // The outputs are the inputs with newlines taken out (ManySiblings adds one at the end).
    // Differs would therefore count as a failure, while hitting a limit is an accepted answer.
    const VerifyResult result = VerifyPage(GetParam().Input, GetParam().Output);
    EXPECT_TRUE(result.Outcome == VerifyOutcome::Same || result.Outcome == VerifyOutcome::CannotVerify) << result.Detail;
}

// HugeAttribute builds a title of 4u << 20, that is 4 MiB, of 'x'. It can be written unquoted
// because it holds no space. The other cases nest or repeat elements tens of thousands of times,
// or mix template, foreign content and frameset tags.
INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePageTest,
    testing::Values(HostileCase{"UnclosedDivs", Repeat("<div>\n", 50000), Repeat("<div>", 50000)},
                    HostileCase{"UnclosedFormatting", Repeat("<b><i>\n", 20000), Repeat("<b><i>", 20000)},
                    HostileCase{"ManySiblings", Repeat("<i></i>\n", 200000), Repeat("<i></i>", 200000) + "\n"},
                    HostileCase{"NestedTables", Repeat("<table><tr><td>\n", 3000), Repeat("<table><tr><td>", 3000)},
                    HostileCase{"HugeAttribute", "<p title=\"" + std::string(4u << 20, 'x') + "\">a",
                                "<p title=" + std::string(4u << 20, 'x') + ">a"},
                    HostileCase{"ForeignTemplateFrameset",
                                "<template><svg><math><mi><frameset><tr>\n<select><option>\n</template><frameset>",
                                "<template><svg><math><mi><frameset><tr><select><option></template><frameset>"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.Name; });

// 600 unclosed divs go past the depth of 512 named in the detail, so the answer is CannotVerify
// rather than Same.
TEST(PageVerifyLimitsTest, DeepNestingCannotBeVerified) {
    const VerifyResult result = VerifyPage(Repeat("<div>\n", 600), Repeat("<div>", 600));
    EXPECT_EQ(result.Outcome, VerifyOutcome::CannotVerify);
    EXPECT_EQ(result.Detail, "cannot verify: elements nested deeper than 512");
}

// One page of 20000 short paragraphs is checked under three sets of bounds: a tight memory bound,
// a zero time bound, and the defaults, which must let it pass.
TEST(PageVerifyLimitsTest, MemoryAndTimeBoundsStopTheParser) {
    const std::string input = Repeat("<p>a <b>b</b>\n", 20000);
    const std::string output = Repeat("<p>a <b>b</b>", 20000);
    // With the per-input-byte share set to zero, the detail reports the 1 MB set in BaseMemory,
    // whatever the page's size.
    PageVerifyLimits memory;
    memory.BaseMemory = 1u << 20;
    memory.MemoryPerInputByte = 0;
    VerifyResult result = VerifyPage(input, output, memory);
    EXPECT_EQ(result.Outcome, VerifyOutcome::CannotVerify);
    EXPECT_EQ(result.Detail, "cannot verify: the parser needed more memory than 1 MB");

    PageVerifyLimits time;
    // Zeroing both time fields gives a bound of 0 s, which the parser exceeds at once.
    time.BaseSeconds = 0;
    time.SecondsPerMegabyte = 0;
    result = VerifyPage(input, output, time);
    EXPECT_EQ(result.Outcome, VerifyOutcome::CannotVerify);
    EXPECT_EQ(result.Detail, "cannot verify: the parser took longer than 0 s");

    // The same pages pass under the default bounds. The two failures above therefore come from the
    // bounds, not from the pages.
    EXPECT_TRUE(VerifyPage(input, output).Same()) << "the same page within the default bounds";
}

// Fixed-seed pseudo-random bytes make the same 200000-byte page on every run. Any failure can
// therefore be reproduced.
TEST(PageVerifyBytesTest, AnyBytesGiveAnAnswer) {
    std::string bytes;
    std::uint32_t seed = 7;
    for (int i = 0; i < 200000; ++i) {
        // A linear congruential step that wraps modulo 2^32 on the unsigned type. Its upper bits
        // pick the byte.
        seed = seed * 1103515245u + 12345u;
        // Index (seed >> 16) % 20 stays within the literal's array, terminator included, so the
        // page can also hold zero bytes.
        const char pick = "<>/=\"' \nabp!-\0\xFF\xC3\xE9&;"[(seed >> 16) % 20];
        bytes.push_back(pick);
    }
    std::string changed = bytes;
    // The middle byte becomes 'b' if it was 'a', and 'a' otherwise, so the two pages always differ
    // in exactly one byte.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'a' ? 'b' : 'a';
    const VerifyResult result = VerifyPage(bytes, changed);
    // Any answer but CannotVerify passes. Random bytes must stay within the default bounds,
    // whether or not the one-byte change is visible.
    EXPECT_NE(result.Outcome, VerifyOutcome::CannotVerify) << result.Detail;
    // Identical bytes must always compare as Same, including zero bytes and invalid UTF-8.
    EXPECT_TRUE(VerifyPage(bytes, bytes).Same());
}

}  // namespace
}  // namespace trimora
