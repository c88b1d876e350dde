/*
 * Tests the comparers that decide whether two CSS, JavaScript or VBScript texts read alike token
 * by token. Each comparer returns nullopt, or one line giving the input's line number and the
 * first difference. Table rows give an input, an output and the expected message, where empty
 * means alike. Each row also checks that its output compares equal to itself. Further tests feed
 * broken and very large inputs to all three comparers, check that messages stay one line of valid
 * UTF-8 and compress the sample site with both built-in rule sets. Every CSS, JS and VBS file in
 * it must then read as its original.
 */
#include "js_verify.h"
#include "token_verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "default_rules.h"
#include "engine_test_support.h"
#include "file_io.h"

namespace trimora {
namespace {

enum class Language { Css, Js, Vbs };

// Routes to the comparer for the language. The final return is reached only for a value outside
// the three enumerators.
std::optional<std::string> CompareAs(Language language, std::string_view input, std::string_view output) {
    switch (language) {
        case Language::Css: return CompareStyleSheets(input, output);
        case Language::Js: return CompareScripts(input, output);
        case Language::Vbs: return CompareVBScripts(input, output);
    }
    return std::nullopt;
}

// One row. Difference holds the whole expected message, and empty means the comparer must find the
// texts alike.
struct TokenCase {
    std::string Name;
    Language Lang;
    std::string Input;
    std::string Output;
    std::string Difference = {};  // empty: the two read alike
};

class TokenTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, JudgesAsABrowserReads) {
    const TokenCase& row = GetParam();
    const auto difference = CompareAs(row.Lang, row.Input, row.Output);
    // value_or("") lets one string field express both outcomes: no difference, or one exact
    // message.
    EXPECT_EQ(difference.value_or(""), row.Difference);
    // Every text reads as itself.
    EXPECT_EQ(CompareAs(row.Lang, row.Output, row.Output), std::nullopt);
}

// Uses the row's Name as the test name, so names must be unique within each suite and use only
// letters, digits and underscores.
const auto CaseName = [](const testing::TestParamInfo<TokenCase>& row) { return row.param.Name; };
// Short aliases that keep the table rows on fewer lines.
constexpr Language Css = Language::Css;
constexpr Language Js = Language::Js;
constexpr Language Vbs = Language::Vbs;

INSTANTIATE_TEST_SUITE_P(
    StyleSheets, TokenTable,
    testing::Values(
        TokenCase{"CommentsIndentationAndSeparatorSpacesGo", Css, "/* c */\na {\n  color : red ;\n}\n\n",
                  "a{color:red;}"},
        TokenCase{"CrLfAndTabs", Css, "a {\r\n\tb: c;\r\n}\r\n", "a{b:c;}"},
        TokenCase{"LicenceCommentKept", Css, "/*! MIT */\na { b: c }", "/*! MIT */a{b:c}"},
        TokenCase{"CommentBetweenWordsLeavesAnEmptyOne", Css, "a{margin:1px/* x */2px}", "a{margin:1px/**/2px}"},
        TokenCase{"CommentBetweenTokensThatDoNotJoin", Css, ".a/* x */.b{}", ".a.b{}"},
        TokenCase{"CombinatorsLoseTheirSpaces", Css, "a > b + c ~ d , e { }", "a>b+c~d,e{}"},
        TokenCase{"DescendantBeforeColonStays", Css, ".a :hover , div ::before { x : y }",
                  ".a :hover,div ::before{x:y}"},
        TokenCase{"MediaQueryParentheses", Css, "@media screen and ( max-width : 10px ) { a { b : c } }",
                  "@media screen and (max-width :10px){a{b:c}}"},
        TokenCase{"PageCommentMarkersAreNothing", Css, "<!--\na { b: c }\n-->", "a{b:c}"},
        TokenCase{"UrlInnerSpaces", Css, "a{b:url( x.png )}", "a{b:url(x.png)}"},
        TokenCase{"ImportantAndCalcProduct", Css, "a{b:calc(2 * 3px) !important}", "a{b:calc(2*3px)!important}"},
        TokenCase{"NegativeValueKeepsItsSpace", Css, "a{margin:0 -1px}", "a{margin:0 -1px}"},
        // How the tokenizer reads names, numbers and escapes shows when one is split.
        TokenCase{"ExponentWithUnit", Css, "a{b:1e3px}", "a{b:1e3 px}", "line 1: \"1e3px\" became \"1e3\""},
        TokenCase{"Percentage", Css, "a{b:5%}", "a{b:5 %}", "line 1: \"5%\" became \"5\""},
        TokenCase{"HashWithEscape", Css, "#a\\:b{}", "#a\\: b{}", "line 1: \"#a\\:b\" became \"#a\\:\""},
        TokenCase{"AtKeyword", Css, "@media screen{}", "@mediascreen{}", "line 1: \"@media\" became \"@mediascreen\""},
        TokenCase{"HexEscapeEndsAtItsSpace", Css, ".\\31 0{}", ".\\310{}", "line 1: \"\\31 0\" became \"\\310\""},
        TokenCase{"CustomProperty", Css, "a{ --x : 1px }", "a{--x:1px}"},
        TokenCase{"DescendantJoined", Css, ".a .b{}", ".a.b{}", "line 1: the space between \"a\" and \".\" is gone"},
        TokenCase{"DescendantBeforeColonJoined", Css, ".a :hover{}", ".a:hover{}",
                  "line 1: the space between \"a\" and \":\" is gone"},
        TokenCase{"UniversalJoined", Css, "a *{}", "a*{}", "line 1: the space between \"a\" and \"*\" is gone"},
        TokenCase{"AttributeThenClassJoined", Css, "[x] .b{}", "[x].b{}",
                  "line 1: the space between \"]\" and \".\" is gone"},
        TokenCase{"StringContent", Css, "a{content:\"x  y\"}", "a{content:\"x y\"}",
                  "line 1: '\"x  y\"' became '\"x y\"'"},
        TokenCase{"WordsJoined", Css, "a{\n  border:1px solid;\n}", "a{border:1pxsolid;}",
                  "line 2: \"1px\" became \"1pxsolid\""},
        TokenCase{"CalcSumJoined", Css, "a{b:calc(1px + 2px)}", "a{b:calc(1px+2px)}", "line 1: \"+\" became \"+2px\""},
        TokenCase{"CalcDifferenceLosesItsSpaces", Css, "a{b:calc((1px) - (2px))}", "a{b:calc((1px)-(2px))}",
                  "line 1: the space between \")\" and \"-\" is gone"},
        TokenCase{"SemicolonMissing", Css, "a{b:c;d:e}", "a{b:c d:e}", "line 1: \";\" is missing"},
        TokenCase{"ValueAdded", Css, "a{b:c}", "a{b:c d}", "line 1: \"d\" was added before \"}\""},
        TokenCase{"ValueChanged", Css, "a{\n\nb:c}", "a{b:d}", "line 3: \"c\" became \"d\""},
        TokenCase{"TextCutShort", Css, "a{b:c}", "a{b", "line 1: \":\" and what follows are missing"},
        // An escaped SPACE belongs to the name; the SPACE after it is a combinator.
        TokenCase{"EscapedSpaceThenDescendant", Css, ".x\\  .y{}", ".x\\ .y{}",
                  "line 1: the space between \"x\\ \" and \".\" is gone"},
        // The prelude ends at '{', not at a ';' inside a string.
        TokenCase{"SemicolonInAttributeValue", Css, ".a :hover[t=\";\"] {}", ".a:hover[t=\";\"]{}",
                  "line 1: the space between \"a\" and \":\" is gone"},
        TokenCase{"CommentLikeTextInAnUrl", Css, "a{b:url(x/*y*/z.png)}", "a{b:url(x/**/z.png)}",
                  "line 1: \"url(x/*y*/z.png)\" became \"url(x/**/z.png)\""},
        TokenCase{"CommentBeforeParenthesis", Css, "@media screen and/**/(x){}", "@media screen and(x){}",
                  "line 1: \"and\" became \"and(\""}),
    CaseName);

// Line ends count only where a script reader depends on them: after return, before "++", between
// "}" or ")" and what follows on the next line. Other line ends may go, as in
// LineEndsAsiDoesNotRead. Whether '/' starts a regex or divides is decided from the token before
// it. After a block or "if (a)" it is a regex; after "(a)", "{}" in an expression or a keyword
// used as a property, it divides. "-->" opens a comment only at a line start, so "a-->b" may
// become "a-- >b". Long tokens in messages are cut with an ellipsis. When they part late, they are
// shown from near that point, with the line it falls on.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TokenTable,
    testing::Values(
        TokenCase{"CommentsIndentationAndSpacesGo", Js, "// c\nfunction f(a) {\n    /* b */\n    return a + 1;\n}\n",
                  "function f(a){return a+1;}"},
        TokenCase{"LineEndsAsiDoesNotRead", Js, "x = a\n(b)\ny = c +\n  d\nz = [\n1]", "x = a(b)\ny = c+d\nz=[1]"},
        TokenCase{"CrLfAndLoneCr", Js, "a\r\nb\r\n", "a\rb"},
        TokenCase{"LicenceAndBlankLines", Js, "/*! l */\na;\n\n\n  b;", "/*! l */\na;\nb;"},
        TokenCase{"PageCommentMarkers", Js, "<!--\nx = 1\n  --> y\n//-->", "x = 1"},
        TokenCase{"Hashbang", Js, "#!/usr/bin/env node\nx", "x"},
        TokenCase{"LineEndsBeforeWhatGoesOn", Js, "if (a)\n{\n  b()\n}\nelse\n  c()\ntry {}\ncatch (e) {}\nfinally {}",
                  "if(a){b()}else c()\ntry{}catch(e){}finally{}"},
        TokenCase{"RestrictedBeforeClosingBrace", Js, "function f() {\n  return\n}", "function f(){return}"},
        TokenCase{"RegexAfterControlParenthesis", Js, "if (a)\n  /x  [/]y/g.test(b)", "if(a)\n/x  [/]y/g.test(b)"},
        TokenCase{"CloseCommentOnlyAtLineStart", Js, "x = a-->b", "x=a-- >b"},
        TokenCase{"BlockThenRegexContent", Js, "{}\n/a  b/.test(c)", "{}\n/a b/.test(c)",
                  "line 2: \"/a  b/\" became \"/a b/\""},
        TokenCase{"RegexClassHoldsSlash", Js, "x = /[/]  a/", "x = /[/] a/", "line 1: \"/[/]  a/\" became \"/[/] a/\""},
        TokenCase{"DivisionAfterParenthesis", Js, "x = (a) / b / c", "x=(a)/b/c"},
        TokenCase{"RegexAfterBlock", Js, "{}\n/ a /.test(b)", "{}/ a /.test(b)"},
        TokenCase{"DivisionAfterObject", Js, "x = {} / 2 / 3", "x={}/2/3"},
        TokenCase{"NestedTemplates", Js, "x = `a ${ b + `c ${ d }` }  e`", "x=`a ${b+`c ${d}`}  e`"},
        TokenCase{"OptionalChainNotBeforeDigit", Js, "x = a ?.5 : b", "x=a?.5:b"},
        TokenCase{"UnicodeSpaces", Js,
                  "a\xC2\xA0=\xE2\x80\x89"
                  "1",
                  "a=1"},
        TokenCase{"StringLineContinuation", Js, "x = 'a\\\r\nb'", "x='a\\\r\nb'"},
        TokenCase{"NumericForms", Js, "x = 0x1F + 1_000n + .5e-3 + 017", "x=0x1F+1_000n+.5e-3+017"},
        TokenCase{"NumberThenName", Js, "1 in x", "1in x", "line 1: \"1\" became \"1in\""},
        TokenCase{"PrivateNames", Js, "this.#a = #a in b", "this.#a=#a in b"},
        TokenCase{"PrivateNameSplit", Js, "this.#a", "this.# a", "line 1: \"#a\" became \"#\""},
        TokenCase{"LongestPunctuators", Js, "a >>>= b ?? c ?.d **= e", "a>>>=b??c?.d**=e"},
        TokenCase{"PunctuatorSplit", Js, "a >>>= b", "a >> >= b", "line 1: \">>>=\" became \">>\""},
        TokenCase{"OptionalChainSplit", Js, "a?.b", "a? .b", "line 1: \"?.\" became \"?\""},
        TokenCase{"EscapedName", Js, "var \\u0061b = 1", "var \\u0061 b = 1",
                  "line 1: \"\\u0061b\" became \"\\u0061\""},
        TokenCase{"LineSeparatorIsALineEnd", Js, "return\xE2\x80\xA8x", "return x",
                  "line 1: the line end after \"return\" is gone"},
        TokenCase{"KeywordAsPropertyDivides", Js, "x.return / 2 / 3", "x.return/2/3"},
        TokenCase{"RegexAfterTypeof", Js, "typeof /a  b/", "typeof /a b/", "line 1: \"/a  b/\" became \"/a b/\""},
        TokenCase{"ReturnLineEnd", Js, "return\nx", "return x", "line 1: the line end after \"return\" is gone"},
        TokenCase{"IncrementLineEnd", Js, "a\n++b", "a++b", "line 1: the line end after \"a\" is gone"},
        TokenCase{"BlockThenName", Js, "if (a) {}\nfoo()", "if(a){}foo()", "line 1: the line end after \"}\" is gone"},
        TokenCase{"CallThenBlock", Js, "f(a)\n{}", "f(a){}", "line 1: the line end after \")\" is gone"},
        TokenCase{"LineEndAdded", Js, "return x", "return\nx", "line 1: a line end was added before \"x\""},
        TokenCase{"StringContent", Js, "x = \"x  y\"", "x = \"x y\"", "line 1: '\"x  y\"' became '\"x y\"'"},
        TokenCase{"RegexContent", Js, "x = /a  b/", "x = /a b/", "line 1: \"/a  b/\" became \"/a b/\""},
        TokenCase{"TemplateText", Js, "x = `a  b`", "x = `a b`", "line 1: \"`a  b`\" became \"`a b`\""},
        TokenCase{"TemplateTextAfterExpression", Js, "`${a}  b`", "`${a} b`", "line 1: \"}  b`\" became \"} b`\""},
        TokenCase{"UnaryMinusJoined", Js, "a - -b", "a--b", "line 1: \"-\" became \"--\""},
        TokenCase{"CommentJoinedNames", Js, "var/**/x", "varx", "line 1: \"var\" became \"varx\""},
        TokenCase{"CommentWithLineEndRemoved", Js, "a /*\n*/ b", "a b", "line 1: the line end after \"a\" is gone"},
        TokenCase{"RegexAfterIfSpacesCollapsed", Js, "if (a) /x  y/.test(b)", "if (a) / x y/.test(b)",
                  "line 1: \"/x  y/\" became \"/ x y/\""},
        TokenCase{"CommaDropped", Js, "f(a, b)", "f(a b)", "line 1: \",\" is missing"},
        TokenCase{"LineNumberOfTheInput", Js, "a;\r\nb;\r\nc = 1;", "a;b;c=2;", "line 3: \"1\" became \"2\""},
        TokenCase{"LongTokenCut", Js, "x = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'", "x = 'b'",
                  "line 1: \"'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xE2\x80\xA6\" became \"'b'\""},
        // Long tokens that part late are shown from near where they part, on its line.
        TokenCase{"LongTokensShownWhereTheyPart", Js,
                  "x = `<ul class=\"menu\">\n  <li>one</li>\n  <li>two  three</li>\n</ul>`",
                  "x = `<ul class=\"menu\">\n  <li>one</li>\n  <li>two three</li>\n</ul>`",
                  "line 3: \"\xE2\x80\xA6  <li>two  three</li>\\n</ul>`\" became \"\xE2\x80\xA6  <li>two "
                  "three</li>\\n</ul>`\""}),
    CaseName);

// An earlier rule that a later one in the same context repeats may go; no other.
INSTANTIATE_TEST_SUITE_P(
    RepeatedStyleRules, TokenTable,
    testing::Values(
        TokenCase{"EarlierCopyCut", Css, "a:x{b:c}d{e:f}a:x{b:c}", "d{e:f}a:x{b:c}"},
        TokenCase{"SameMediaContext", Css, "@media q{a{b:c}}d{e:f}@media q{a{b:c}}", "d{e:f}@media q{a{b:c}}"},
        TokenCase{"RulesMeetingWhereOneWasCutMerge", Css, "a{b:c}x{y:z}d{b:c}x{y:z}", "a{b:c}d{b:c}x{y:z}"},
        TokenCase{"PastAnImportWithAPlainRuleFirst", Css, "p{q:r}a:x{b:c}@import \"i\";a:x{b:c}",
                  "p{q:r}@import \"i\";a:x{b:c}"},
        TokenCase{"RuleBeforeABlockLeftEmptyStaysBeforeTheNextBlock", Css,
                  "a{b:c}@media q{x{y:z}}@media r{e{f:g}}@media q{x{y:z}}", "a{b:c}@media r{e{f:g}}@media q{x{y:z}}"},
        TokenCase{"NamedLayerLeftEmpty", Css, "@layer l{a{b:c}}d{e:f}@layer l{a{b:c}}", "@layer l{}d{e:f}@layer l{a{b:c}}"},
        TokenCase{"LaterCopyCut", Css, "a{b:c}d{b:e}a{b:c}", "a{b:c}d{b:e}", "line 1: \"a\" and what follows are missing"},
        TokenCase{"AcrossAnImport", Css, "a:x{b:c}@import \"i\";a:x{b:c}", "@import \"i\";a:x{b:c}", "line 1: \"a\" became \"@import\""},
        TokenCase{"OtherMediaContext", Css, "@media q{a{b:c}}d{e:f}@media r{a{b:c}}", "d{e:f}@media r{a{b:c}}", "line 1: \"@media\" became \"d\""},
        TokenCase{"TopAndMedia", Css, "a{b:c}d{e:f}@media q{a{b:c}}", "d{e:f}@media q{a{b:c}}", "line 1: \"a\" became \"d\""},
        TokenCase{"AnonymousLayers", Css, "@layer{a{b:c}}d{e:f}@layer{a{b:c}}", "@layer{}d{e:f}@layer{a{b:c}}", "line 1: \"a\" became \"}\""},
        TokenCase{"NamedLayerDropped", Css, "@layer l{a{b:c}}d{e:f}@layer l{a{b:c}}", "d{e:f}@layer l{a{b:c}}", "line 1: \"@layer\" became \"d\""},
        TokenCase{"OtherImportance", Css, "a{b:c!important}d{e:f}a{b:c}", "d{e:f}a{b:c}", "line 1: \"a\" became \"d\""},
        TokenCase{"FontFaces", Css, "@font-face{b:c}d{e:f}@font-face{b:c}", "d{e:f}@font-face{b:c}", "line 1: \"@font-face\" became \"d\""}),
    CaseName);

// Spaces collapse outside strings, dates and bracketed names but count inside them. Comments,
// whether ' or REM, go, and "Remove" is not taken for REM. A line continuation "_" joins its
// lines. Case is compared as written, so "If" and "if" differ. The space in "foo .bar" counts,
// because joining it or moving ".bar" to a new line changes how the member reads.
INSTANTIATE_TEST_SUITE_P(
    VBScripts, TokenTable,
    testing::Values(
        TokenCase{"SpacesAndTabsCollapsed", Vbs, "x  =  \"a  b\"\t' c  c\r\n\tIf x Then y",
                  "x = \"a  b\" ' c c\r\n If x Then y"},
        TokenCase{"CommentsAndBlankLines", Vbs, "a\n\n' c\nREM d\r\nb ' e\nc : Rem f", "a\nb\nc :"},
        TokenCase{"LineContinuation", Vbs, "x = a _\r\n    + b", "x = a + b"},
        TokenCase{"DateSpacesCollapsed", Vbs, "x = #1/2/2003  10:00#", "x = #1/2/2003 10:00#"},
        TokenCase{"DateChanged", Vbs, "x = #1/2/2003#", "x = #1/2/2004#",
                  "line 1: \"#1/2/2003#\" became \"#1/2/2004#\""},
        TokenCase{"BracketedNameSpacesCollapsed", Vbs, "[a  b] = 1", "[a b] = 1",
                  "line 1: \"[a  b]\" became \"[a b]\""},
        TokenCase{"WordsStartingWithRem", Vbs, "Remove x", "Remove x"},
        TokenCase{"NumberForms", Vbs, "x = &H1F& + 1.5E+3 : y = a <> b", "x=&H1F&+1.5E+3:y=a<>b"},
        TokenCase{"NumberSplit", Vbs, "x = 1.5E+3", "x = 1.5 E+3", "line 1: \"1.5E+3\" became \"1.5\""},
        TokenCase{"ComparisonSplit", Vbs, "a <> b", "a < > b", "line 1: \"<>\" became \"<\""},
        TokenCase{"LinesJoined", Vbs, "a\nb", "a b", "line 1: the line end after \"a\" is gone"},
        TokenCase{"StringContent", Vbs, "x = \"a  b\"", "x = \"a b\"", "line 1: '\"a  b\"' became '\"a b\"'"},
        TokenCase{"DoubledQuoteSplit", Vbs, "x = \"a\"\"b\"", "x = \"a\" \"b\"", "line 1: '\"a\"\"b\"' became '\"a\"'"},
        TokenCase{"CaseChanged", Vbs, "If a Then b", "if a then b", "line 1: \"If\" became \"if\""},
        TokenCase{"WithMemberJoined", Vbs, "foo .bar", "foo.bar",
                  "line 1: the space between \"foo\" and \".\" is gone"},
        TokenCase{"MemberMovedToTheNextLine", Vbs, "foo .bar", "foo\n.bar",
                  "line 1: a line end was added before \".\""},
        TokenCase{"SeparatorDropped", Vbs, "a : b", "a b", "line 1: \":\" is missing"},
        TokenCase{"WordsJoined", Vbs, "Dim x", "Dimx", "line 1: \"Dim\" became \"Dimx\""},
        TokenCase{"HexNumberSplit", Vbs, "x = &H1F", "x = & H1F", "line 1: \"&H1F\" became \"&\""}),
    CaseName);

// Broken text of every kind is read to its end: unterminated constructs,
// control and invalid bytes, deep nesting and one very long line.
TEST(TokenVerify, AnyBytesAreReadToTheEndAndStillCompared) {
    // Unclosed constructs, NUL and invalid UTF-8 bytes, a lone line separator, runs of 200000 open
    // or close brackets, nested template openings and multi-megabyte runs of one character. Each
    // goes to all three languages, so every comparer meets input written for the others.
    std::vector<std::string> texts = {
        "a{b:\"unterminated",
        "a{b:url(x",
        "a{b:url(x y)}",
        "/* open comment",
        "x = 'open\nstring'",
        "x = `open ${ a",
        "x = /open[/ regex\ny",
        "\\",
        "a\\",
        "#",
        "@",
        "-",
        "--",
        "<!-",
        std::string("a\0b\0{\0}", 7),
        "\xff\xfe\xc3\x28 \xe2\x80",
        "\xe2\x80\xa8\xe2\x80",
        "x = \"\"\"",
        "#1/1/2000",
        "[open",
        "&H",
        "_",
        std::string(200000, '{'),
        std::string(200000, '}'),
        std::string(200000, '('),
        std::string(200000, '['),
        std::string(100000, '`') + "${",
        [] {
            // 50000 nested "`${" openings: 150000 bytes whose templates never close.
            std::string nested;
            for (int i = 0; i < 50000; ++i) nested += "`${";
            return nested;
        }(),
        std::string(4 << 20, 'a'),
        std::string(1 << 20, '"'),
        std::string(1 << 20, '/'),
    };
    // All three languages for every text, since the texts mix CSS, JS and VBS fragments.
    for (Language language : {Css, Js, Vbs}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 20));
            // Whatever the bytes, a text must compare alike with itself, which means it was read
            // to its end.
            EXPECT_EQ(CompareAs(language, text, text), std::nullopt);
            // (a comment left open swallows whatever follows it)
            EXPECT_NE(CompareAs(language, text, "x1 " + text), std::nullopt);
            EXPECT_NE(CompareAs(language, "x1 " + text, text), std::nullopt);
        }
    }
}

// Messages are one line of valid UTF-8, whatever bytes the tokens hold.
TEST(TokenVerify, MessagesAreOneReadableLine) {
    // The expected message shows the invalid byte as '?' and holds nothing past the raw line
    // break, so the message stays one line.
    const auto difference = CompareScripts("x = \"\xff\n\x01\xc3\xa9\"", "x = 1");
    ASSERT_TRUE(difference.has_value());
    EXPECT_EQ(*difference, "line 1: '\"?' became \"1\"");
    // Line ends inside a template are shown escaped as \n and \r\n. LF and CRLF there are a real
    // difference yet still fit on one line.
    const auto multiline = CompareScripts("x = `a\nb`", "x = `a\r\nb`");
    ASSERT_TRUE(multiline.has_value());
    EXPECT_EQ(*multiline, "line 1: \"`a\\nb`\" became \"`a\\r\\nb`\"");
}

// What the compressor makes of the sample site with either built-in set
// reads as the original.
TEST(TokenVerify, CompressedSampleFilesReadAsTheirOriginals) {
    // Counts the compared files across both sets, so an empty or missing sample folder fails the
    // final check.
    int files = 0;
    for (BuiltInSet set : {BuiltInSet::Classic, BuiltInSet::Modern}) {
        TTrimora engine(BuiltInRules(set));
        // TRIMORA_SAMPLE_SITE is a path macro given to the build; every regular file below it is
        // visited.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TRIMORA_SAMPLE_SITE)) {
            std::vector<std::uint8_t> bytes;
            // Directories and files that cannot be read are skipped without counting.
            if (!entry.is_regular_file() || ReadWholeFile(entry.path().string(), bytes) != ReadResult::Ok) continue;
            const std::string extension = entry.path().extension().string();
            // Chosen before the extension filter, so any other extension maps to Vbs here but is
            // skipped on the next line.
            const Language language = extension == ".css" ? Css : extension == ".js" ? Js : Vbs;
            if (extension != ".css" && extension != ".js" && extension != ".vbs") continue;
            const std::string name = entry.path().filename().string();
            const std::string original(bytes.begin(), bytes.end());
            const std::string compressed = test::CompressText(engine, name, original);
            // Each file must actually change, so a set that left a file as it was cannot pass just
            // by equality.
            ASSERT_NE(compressed, original) << name << " was not compressed";
            // the modern set's scripts are minified: compared as trees
            EXPECT_EQ(language == Js ? CompareJavaScripts(original, compressed, ScriptKind::Either)
                                     : CompareAs(language, original, compressed),
                      std::nullopt)
                << BuiltInSetName(set) << " " << name;
            ++files;
        }
    }
    // Six is the least total over both sets, that is at least three files a set if each has the
    // same number.
    EXPECT_GE(files, 6);
}

}  // namespace
}  // namespace trimora
