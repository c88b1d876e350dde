/*
 * Checks the style-sheet minifier with tables of exact expected output, with targeted tests, with
 * a seeded random run and through the compressor. Each table row goes through the parameterised
 * test. The row's option bits become StyleMinifyOptions, and MinifySheet writes the output, which
 * must match the row byte for byte. CompareStyleSheets must then find no difference from the
 * input, and a second run on that output must change nothing. The other tests cover the refusal
 * statuses, which leave the output string untouched. They also cover sheets joined from copies of
 * one, declaration lists without braces, and the compressor's choice between minifying and falling
 * back with a note. Within each test one TStyleMinifier is reused for every call.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compressor.h"
#include "engine_test_support.h"
#include "style_minify.h"
#include "token_verify.h"

namespace trimora {
namespace {

// What a row turns on besides whitespace, semicolons, empty rules and quotes.
enum Also : unsigned { Nothing = 0, Values = 1, Merge = 2, Licence = 4, Block = 8 };

// One table row. Name becomes the test's name through CaseName, and PrintTo makes gtest show only
// that name when a row fails, not the long input and output strings. Rows that test only the
// always-on steps give three strings, because Options defaults to Nothing.
struct MinifyCase {
    std::string Name;
    std::string Input;
    std::string Expected;
    // Holds Also bits OR-ed together, so Merge | Licence is 6 and turns on merging and licence
    // keeping only.
    unsigned Options = Nothing;
    friend void PrintTo(const MinifyCase& c, std::ostream* out) { *out << c.Name; }
};

// Maps each Also bit to exactly one StyleMinifyOptions field: Licence sets KeepLicense and Block
// sets StyleBlock. Any other field keeps whatever a default StyleMinifyOptions holds. For example,
// Values | Merge (3) sets Values and Merge and leaves KeepLicense and StyleBlock false.
StyleMinifyOptions OptionsOf(unsigned also) {
    StyleMinifyOptions options;
    options.Values = (also & Values) != 0;
    options.Merge = (also & Merge) != 0;
    options.KeepLicense = (also & Licence) != 0;
    options.StyleBlock = (also & Block) != 0;
    return options;
}

// Carries no state of its own; TEST_P and INSTANTIATE_TEST_SUITE_P need a TestWithParam type to
// hang the rows on.
class StyleMinifyTable : public testing::TestWithParam<MinifyCase> {};

// Each row: the exact output, which still reads as its input, and which a
// second run leaves as it is.
TEST_P(StyleMinifyTable, GivesExactBytesThatVerifyAndSettle) {
    const MinifyCase& c = GetParam();
    TStyleMinifier minifier;
    std::string once;
    // A refused sheet stops the row here, so the byte comparison below only ever sees output the
    // minifier accepted.
    ASSERT_TRUE(minifier.MinifySheet(c.Input, OptionsOf(c.Options), once).Ok());
    EXPECT_EQ(once, c.Expected);
    // nullopt means the two read alike; otherwise gtest prints the one-line difference message.
    EXPECT_EQ(CompareStyleSheets(c.Input, once), std::nullopt);
    std::string twice;
    // The same options are used again, because a row counts as settled only under the flags that
    // produced it.
    ASSERT_TRUE(minifier.MinifySheet(once, OptionsOf(c.Options), twice).Ok());
    EXPECT_EQ(twice, once) << "a second run changed it";
}

// gtest needs names unique within a suite and made only of letters, digits and underscores. The
// same name, such as NotWithoutTheFlag, may repeat in other suites because the suite prefix
// differs.
std::string CaseName(const testing::TestParamInfo<MinifyCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(
    Whitespace, StyleMinifyTable,
    testing::Values(
        MinifyCase{"AroundSeparators", "a { color : red ; }\n", "a{color:red}"},
        MinifyCase{"DescendantBeforeColon", ".x :hover { a : b }", ".x :hover{a:b}"},
        MinifyCase{"Descendant", "a  b\n.c{x:y}", "a b .c{x:y}"},
        MinifyCase{"Combinators", "a > b + c ~ d , e { x : y }", "a>b+c~d,e{x:y}"},
        MinifyCase{"CombinatorInFunctionKeepsSpaces", "li:nth-child( 2n + 1 ){x:y}", "li:nth-child(2n + 1){x:y}"},
        MinifyCase{"CalcSum", "a { width : calc( 1px + 2px ) }", "a{width:calc(1px + 2px)}"},
        MinifyCase{"BetweenValues", "a{border : 1px  solid\tred}", "a{border:1px solid red}"},
        MinifyCase{"SlashAndImportant", "a{font:12px / 1.5 x ! important}", "a{font:12px/1.5 x!important}"},
        MinifyCase{"MediaCondition", "@media screen and ( max-width : 10px ) { a { b : c } }",
                   "@media screen and (max-width:10px){a{b:c}}"},
        MinifyCase{"SemicolonsBeforeBraceAndEmpty", "a{b:c;;d:e;}", "a{b:c;d:e}"},
        MinifyCase{"AtStatement", "@import url( \"x.css\" ) screen ;\na{b:c}", "@import url(x.css) screen;a{b:c}"},
        MinifyCase{"CharsetAsWritten", "@charset \"UTF-8\";\na{b:c}", "@charset \"UTF-8\";a{b:c}"},
        MinifyCase{"PageMarkersAtTopLevel", "<!--\na{b:c}\n-->", "a{b:c}"},
        MinifyCase{"CommentsGo", "/* x */a /* y */ { b : c /* z */ }", "a{b:c}"},
        MinifyCase{"CommentBetweenWordsStays", "a{margin:1px/* x */2px}", "a{margin:1px/**/2px}"},
        MinifyCase{"LicenceKept", "/*! MIT */\na{b:c}", "/*! MIT */a{b:c}", Licence},
        MinifyCase{"LicenceGoesWithoutKeep", "/*! MIT */\na{b:c}", "a{b:c}"},
        MinifyCase{"StringsAsWritten", "a{content:\"x  y\" ' z '}", "a{content:\"x  y\" ' z '}"},
        MinifyCase{"EscapedSpaceThenDescendant", ".x\\  .y{a:b}", ".x\\  .y{a:b}"},
        MinifyCase{"HexEscapeKeepsItsSpace", ".\\31 0{a:b}", ".\\31 0{a:b}"},
        MinifyCase{"IdentThenNumberStayApart", "a{left:calc(--0.05rem - 1em)}", "a{left:calc(--0.05rem - 1em)}"},
        MinifyCase{"NestedRuleAsWritten", "a { color : red ; & :hover { b : c } ; d : e }",
                   "a{color:red;& :hover{b:c};d:e}"},
        MinifyCase{"ByteOrderMarkStaysInFront", "\xEF\xBB\xBF@charset \"x\";a{b:c}",
                   "\xEF\xBB\xBF@charset \"x\";a{b:c}"}),
    CaseName);

// A rule whose block holds only whitespace goes, and so does an at-rule block left empty by that.
// In NestedMediaGoes this removal cascades through @supports and @media down to an empty output.
// An empty @layer keeps its braces, and empty keyframe selectors and empty nested rules stay as
// written.
INSTANTIATE_TEST_SUITE_P(
    EmptyRules, StyleMinifyTable,
    testing::Values(MinifyCase{"RuleGoes", "a{}b{c:d}", "b{c:d}"},
                    MinifyCase{"MediaLeftEmptyGoes", "@media x{a{ }}\nb{c:d}", "b{c:d}"},
                    MinifyCase{"NestedMediaGoes", "@media x{@supports (y:z){a{}}}", ""},
                    // An empty layer still orders the layers; empty keyframes and nested rules stay.
                    MinifyCase{"LayerStays", "@layer x{a{}}", "@layer x{}"},
                    MinifyCase{"KeyframeStays", "@keyframes k{from{}to{a:b}}", "@keyframes k{from{}to{a:b}}"},
                    MinifyCase{"NestedRuleStays", "a{&:hover{}}", "a{&:hover{}}"}),
    CaseName);

// Quotes inside url() go only when the content is non-empty and holds no space, parenthesis or
// escape. An attribute value loses its quotes only when the bare text would still read as a name.
// A leading digit, empty text, leading "--" or a space keeps them. Strings elsewhere, such as in
// content, are never touched.
INSTANTIATE_TEST_SUITE_P(
    Quotes, StyleMinifyTable,
    testing::Values(MinifyCase{"UrlQuotesGo", "a{b:url(\"x.png\") url( 'y' )}", "a{b:url(x.png) url(y)}"},
                    MinifyCase{"UrlInnerSpacesGo", "a{b:url( x.png )}", "a{b:url(x.png)}"},
                    MinifyCase{"UrlWithSpaceKeepsQuotes", "a{b:url(\"a b\")}", "a{b:url(\"a b\")}"},
                    MinifyCase{"UrlWithParenthesisKeepsQuotes", "a{b:url('a(1)')}", "a{b:url('a(1)')}"},
                    MinifyCase{"EmptyUrlKeepsQuotes", "a{b:url(\"\")}", "a{b:url(\"\")}"},
                    MinifyCase{"UrlWithEscapeKeepsQuotes", "a{b:url(\"a\\\"b\")}", "a{b:url(\"a\\\"b\")}"},
                    MinifyCase{"AttributeQuotesGo", "input[type=\"text\"]{a:b}", "input[type=text]{a:b}"},
                    MinifyCase{"AttributeOperatorQuotesGo", "[class^='col-']{a:b}", "[class^=col-]{a:b}"},
                    MinifyCase{"AttributeDigitKeepsQuotes", "[a=\"1x\"]{b:c}", "[a=\"1x\"]{b:c}"},
                    MinifyCase{"AttributeEmptyKeepsQuotes", "[a=\"\"]{b:c}", "[a=\"\"]{b:c}"},
                    MinifyCase{"AttributeDashesKeepQuotes", "[a=\"--x\"]{b:c}", "[a=\"--x\"]{b:c}"},
                    MinifyCase{"AttributeSpaceKeepsQuotes", "[a=\"x y\"]{b:c}", "[a=\"x y\"]{b:c}"},
                    MinifyCase{"StringOutsideAttributeStays", "a{content:\"x\"}", "a{content:\"x\"}"}),
    CaseName);

// All rows but ProductInCalc and NotWithoutTheFlag set Values; ProductInCalc shows that the spaces
// around '*' go even without it. Each shortening is taken only when it is shorter. For example,
// 500ms becomes .5s, but 1ms would become .001s and so stays. Box sides collapse when the opposite
// sides match: 1px 2px 1px 2px becomes 1px 2px, and 1px 2px 3px 2px becomes 1px 2px 3px. The rows
// after "Where none of it may apply" list contexts left exactly as written.
INSTANTIATE_TEST_SUITE_P(
    Values, StyleMinifyTable,
    testing::Values(
        MinifyCase{"Numbers", "a{margin:0.50em 10.0px 010px -0.5px;opacity:1.0}", "a{margin:.5em 10px 10px -.5px;opacity:1}",
                   Values},
        MinifyCase{"ZeroLengths", "a{margin:0px 1em 0.0rem;padding:0%}", "a{margin:0 1em;padding:0%}", Values},
        MinifyCase{"BoxSides", "a{margin:0 0 0 0;padding:1px 2px 1px 2px !important;inset:1px 2px 3px 2px}",
                   "a{margin:0;padding:1px 2px!important;inset:1px 2px 3px}", Values},
        MinifyCase{"NotBoxSidesWithFunctions", "a{margin:calc(1px) 1px calc(1px) 1px}", "a{margin:calc(1px) 1px calc(1px) 1px}",
                   Values},
        MinifyCase{"Milliseconds", "a{transition:color 500ms,top 1500ms;animation-delay:100ms}",
                   "a{transition:color .5s,top 1.5s;animation-delay:.1s}", Values},
        MinifyCase{"NotMillisecondsWhenLonger", "a{transition-duration:1ms}", "a{transition-duration:1ms}", Values},
        MinifyCase{"ProductInCalc", "a{width:calc(2 * 3px)}", "a{width:calc(2*3px)}"},
        MinifyCase{"KeyframeSelectors", "@keyframes k{from{top:0}100%{top:1px}}", "@keyframes k{0%{top:0}to{top:1px}}",
                   Values},
        MinifyCase{"PseudoElementsWithOneColon", "a::before,b::after,c::first-line,d::selection{x:y}",
                   "a:before,b:after,c:first-line,d::selection{x:y}", Values},
        MinifyCase{"Colours", "a{color:#FFFFFF;background:#ff0000 url(x);border-color:#aabbcc #123456 white}",
                   "a{color:#fff;background:red url(x);border-color:#abc #123456 #fff}", Values},
        MinifyCase{"ColourWithAlpha", "a{color:#ffffffaa}", "a{color:#fffa}", Values},
        MinifyCase{"ColourInGradient", "a{background-image:linear-gradient(#ffffff,#000000)}",
                   "a{background-image:linear-gradient(#fff,#000)}", Values},
        MinifyCase{"FontWeight", "a{font-weight:bold}b{font-weight:normal}", "a{font-weight:700}b{font-weight:400}",
                   Values},
        MinifyCase{"VendorPrefixLookedThrough", "a{-webkit-box-shadow:0px 0px #ffffff}",
                   "a{-webkit-box-shadow:0 0 #fff}", Values},
        MinifyCase{"NameBecomesHashAfterWord", "a{border:1px solid white}", "a{border:1px solid #fff}", Values},
        // Where none of it may apply.
        MinifyCase{"NotWithoutTheFlag", "a{margin:0.50em 0px;color:#ffffff}", "a{margin:0.50em 0px;color:#ffffff}"},
        MinifyCase{"NotInCustomProperty", "a{--x:0.50em 0px #ffffff}", "a{--x:0.50em 0px #ffffff}", Values},
        MinifyCase{"NotZeroInCalc", "a{width:calc(0px + 1em);margin:min(0px,1em) max(0px,1em) clamp(0px,1em,2em)}",
                   "a{width:calc(0px + 1em);margin:min(0px,1em) max(0px,1em) clamp(0px,1em,2em)}", Values},
        MinifyCase{"NotZeroInVarFallback", "a{width:var(--w,0px)}", "a{width:var(--w,0px)}", Values},
        MinifyCase{"NotZeroInFlex", "a{flex:1 1 0px;flex-basis:0px}", "a{flex:1 1 0px;flex-basis:0px}", Values},
        MinifyCase{"NotZeroTime", "a{transition-duration:0s}", "a{transition-duration:0s}", Values},
        MinifyCase{"NotUnknownProperty", "a{foo:0.50px #ffffff bold}", "a{foo:0.50px #ffffff bold}", Values},
        MinifyCase{"NotUnicodeRange", "@font-face{unicode-range:U+0025-00FF,u+4??}",
                   "@font-face{unicode-range:U+0025-00FF,u+4??}", Values},
        MinifyCase{"NotColourNameInFontFamily", "a{font-family:red,white}", "a{font-family:red,white}", Values},
        MinifyCase{"NotIdSelector", "#ffffff{color:red}", "#ffffff{color:red}", Values},
        MinifyCase{"NotBoldInFontShorthand", "a{font:bold 12px x}", "a{font:bold 12px x}", Values}),
    CaseName);

// A custom property's value keeps its inner bytes, including runs of spaces and comments, and only
// the whitespace at its ends is trimmed. An all-whitespace value keeps one space, because "--x: ;"
// and "--x:;" are kept apart. A braced value is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    CustomProperties, StyleMinifyTable,
    testing::Values(MinifyCase{"EmptyKeepsItsSpace", "a{--x: ;--y:  }", "a{--x: ;--y: }"},
                    MinifyCase{"ValueByteForByte", "a{--x:  a  b ;}", "a{--x:a  b}"},
                    MinifyCase{"NoSpaceStaysNone", "a{--x:a}", "a{--x:a}"},
                    MinifyCase{"EmptyWithoutSpaceStays", "a{--x:;b:c}", "a{--x:;b:c}"},
                    MinifyCase{"Important", "a{--x: 1px ! important}", "a{--x:1px!important}"},
                    MinifyCase{"BlockValue", "a{--x: { b : c } ; d:e}", "a{--x:{ b : c };d:e}"},
                    MinifyCase{"CommentInsideStays", "a{--x: 1 /* c */ 2 }", "a{--x:1 /* c */ 2}"}),
    CaseName);

// Neighbouring rules with the same selector pool their declarations, and rules with identical
// declarations pool their selectors. This happens only when every selector uses forms the minifier
// accepts for merging. The Not rows show what blocks it: :is, :has, :focus-visible, vendor
// prefixes, :not, an attribute flag, keyframes, a non-empty @media between the rules, a kept
// licence comment, or nested rules. An empty rule or empty @media between them does not block
// merging, since it is removed.
INSTANTIATE_TEST_SUITE_P(
    Merging, StyleMinifyTable,
    testing::Values(
        MinifyCase{"SameSelector", "a{x:1}a{y:2}", "a{x:1;y:2}", Merge},
        MinifyCase{"SameDeclarations", "a{x:1}.b{x:1}#c{x:1}", "a,.b,#c{x:1}", Merge},
        MinifyCase{"ChainedBack", "a{x:1;y:2}b{x:1}b{y:2}", "a,b{x:1;y:2}", Merge},
        MinifyCase{"OldPseudoClassesAndAttributes", "a:hover{x:1}[t=u] b:first-child:before{x:1}",
                   "a:hover,[t=u] b:first-child:before{x:1}", Merge},
        MinifyCase{"AcrossAnEmptyRule", "a{x:1}b{}c{x:1}", "a,c{x:1}", Merge},
        MinifyCase{"InsideMedia", "@media q{a{x:1}b{x:1}}", "@media q{a,b{x:1}}", Merge},
        MinifyCase{"NotWithoutTheFlag", "a{x:1}a{y:2}", "a{x:1}a{y:2}"},
        MinifyCase{"NotDifferentRules", "a{x:1}b{y:2}", "a{x:1}b{y:2}", Merge},
        MinifyCase{"NotIs", ":is(a){x:1}b{x:1}", ":is(a){x:1}b{x:1}", Merge},
        MinifyCase{"NotHas", "a:has(b){x:1}c{x:1}", "a:has(b){x:1}c{x:1}", Merge},
        MinifyCase{"NotFocusVisible", "a:focus-visible{x:1}b{x:1}", "a:focus-visible{x:1}b{x:1}", Merge},
        MinifyCase{"NotVendorPrefix", "::-moz-selection{x:1}::selection{x:1}", "::-moz-selection{x:1}::selection{x:1}",
                   Merge},
        MinifyCase{"NotUnknownInAList", "a,b:not(c){x:1}d{x:1}", "a,b:not(c){x:1}d{x:1}", Merge},
        MinifyCase{"NotAttributeFlag", "[a=b i]{x:1}c{x:1}", "[a=b i]{x:1}c{x:1}", Merge},
        MinifyCase{"NotInKeyframes", "@keyframes k{from{x:1}to{x:1}}", "@keyframes k{from{x:1}to{x:1}}", Merge},
        MinifyCase{"NotAcrossAMediaBlock", "a{x:1}@media q{b{y:2}}c{x:1}", "a{x:1}@media q{b{y:2}}c{x:1}", Merge},
        MinifyCase{"AcrossAnEmptyMediaBlock", "a{x:1}@media q{}c{x:1}", "a,c{x:1}", Merge},
        MinifyCase{"NotAcrossALicence", "a{x:1}/*! l */c{x:1}", "a{x:1}/*! l */c{x:1}", Merge | Licence},
        MinifyCase{"NotWithNestedRules", "a{x:1;&:hover{y:2}}a{x:1}", "a{x:1;&:hover{y:2}}a{x:1}", Merge}),
    CaseName);

// An earlier rule the same as a later one in the same context goes.
INSTANTIATE_TEST_SUITE_P(
    EarlierDuplicates, StyleMinifyTable,
    testing::Values(
        MinifyCase{"Cut", "a:hover{x:1}b{y:2}a:hover{x:1}", "b{y:2}a:hover{x:1}", Merge},
        MinifyCase{"EveryEarlierCopy", "a{x:1}b{y:2}a{x:1}c{z:3}a{x:1}", "b{y:2}c{z:3}a{x:1}", Merge},
        MinifyCase{"AfterMerging", "a{x:1}a{y:2}c{z:3}a{x:1;y:2}", "c{z:3}a{x:1;y:2}", Merge},
        MinifyCase{"SameMediaContextEmptyBlockGoes", "@media q{a{x:1}}b{y:2}@media q{a{x:1}}",
                   "b{y:2}@media q{a{x:1}}", Merge},
        MinifyCase{"InTheSameBlock", "@media q{a{x:1}b{y:2}a{x:1}}", "@media q{b{y:2}a{x:1}}", Merge},
        MinifyCase{"NamedLayerStays", "@layer l{a{x:1}}b{y:2}@layer l{a{x:1}}", "@layer l{}b{y:2}@layer l{a{x:1}}",
                   Merge},
        MinifyCase{"PastAKeptImportWithAPlainRuleFirst", "b{y:2}a:x{x:1}@import \"i\";a:x{x:1}b{y:2}",
                   "b{y:2}@import \"i\";a:x{x:1}b{y:2}", Merge},
        MinifyCase{"NotWithoutTheFlag", "a{x:1}b{y:2}a{x:1}", "a{x:1}b{y:2}a{x:1}"},
        MinifyCase{"NotDifferentDeclarations", "a{x:1}b{y:2}a{x:2}", "a{x:1}b{y:2}a{x:2}", Merge},
        MinifyCase{"NotDifferentOrder", "a{x:1;y:2}b{y:2}a{y:2;x:1}", "a{x:1;y:2}b{y:2}a{y:2;x:1}", Merge},
        MinifyCase{"NotImportance", "a{x:1!important}b{y:2}a{x:1}", "a{x:1!important}b{y:2}a{x:1}", Merge},
        MinifyCase{"NotOtherMedia", "@media q{a{x:1}}b{y:2}@media r{a{x:1}}", "@media q{a{x:1}}b{y:2}@media r{a{x:1}}",
                   Merge},
        MinifyCase{"NotTopAndMedia", "a{x:1}b{y:2}@media q{a{x:1}}", "a{x:1}b{y:2}@media q{a{x:1}}", Merge},
        MinifyCase{"NotMediaAndTop", "@media q{a{x:1}}b{y:2}a{x:1}", "@media q{a{x:1}}b{y:2}a{x:1}", Merge},
        MinifyCase{"NotAnonymousLayers", "@layer{a{x:1}}b{y:2}@layer{a{x:1}}", "@layer{a{x:1}}b{y:2}@layer{a{x:1}}",
                   Merge},
        MinifyCase{"NotAcrossAnImport", "a:x{x:1}@import \"i\";b{y:2}a:x{x:1}", "a:x{x:1}@import \"i\";b{y:2}a:x{x:1}",
                   Merge},
        MinifyCase{"NotAcrossANamespace", "a:x{x:1}@namespace s \"u\";a:x{x:1}",
                   "a:x{x:1}@namespace s \"u\";a:x{x:1}", Merge},
        MinifyCase{"NotFontFaces", "@font-face{x:1}b{y:2}@font-face{x:1}", "@font-face{x:1}b{y:2}@font-face{x:1}", Merge},
        MinifyCase{"NotKeyframes", "@keyframes k{to{x:1}}b{y:2}@keyframes k{to{x:1}}",
                   "@keyframes k{to{x:1}}b{y:2}@keyframes k{to{x:1}}", Merge},
        MinifyCase{"NotNestedRules", "a{x:1;&:hover{y:2}}b{y:2}a{x:1;&:hover{y:2}}",
                   "a{x:1;&:hover{y:2}}b{y:2}a{x:1;&:hover{y:2}}", Merge},
        MinifyCase{"NotInsideAUrl", "a{x:url(a}b{)}c{y:2}a{x:url(a}b{)}", "c{y:2}a{x:url(a}b{)}", Merge},
        MinifyCase{"NotPastAString", "a{x:\"}b{y:2}\"}c{y:2}a{x:\"}b{y:2}\"}", "c{y:2}a{x:\"}b{y:2}\"}", Merge},
        MinifyCase{"InAStyleBlock", "a{x:1}b{y:2}a{x:1}", "b{y:2}a{x:1}", Merge | Block},
        MinifyCase{"ThePinnedRuleStaysPastTheImport", "b{y:2}@import \"i\";b{y:2}", "b{y:2}@import \"i\";b{y:2}", Merge},
        MinifyCase{"NotAfterAnEscapedUrl", "a{x:\\75rl(a)}c{y:2}a{x:\\75rl(a)}", "a{x:\\75rl(a)}c{y:2}a{x:\\75rl(a)}",
                   Merge},
        MinifyCase{"NotTheLastCopyInsideMedia", "@media q{a{x:1}c{y:2}}a{x:1}", "@media q{a{x:1}c{y:2}}a{x:1}", Merge}),
    CaseName);

// Sheets joined from copies of one (as a site's bundles often are) keep the
// last copy of each rule: the same bytes as one copy where it holds only
// style rules and conditional blocks, and they still read as the input.
TEST(StyleMinify, CopiesOfASheetComeDownToOne) {
    // Uses only style rules and conditional blocks (@media, @supports), so three copies must come
    // down to exactly the bytes of one. The comment and the #ff0000 colour also exercise comment
    // removal and the Values step.
    const std::string sheet =
        "/* base */\nhtml { margin : 0 }\n.a , .b { color : #ff0000 }\n.a:hover { color : blue }\n"
        "@media (min-width: 40em) { .a { float : left } .c { x : 1 } }\n"
        "@supports (display: grid) { @media print { .d { display : none } } }\n.b { color : red }\n";
    // Holds @font-face and @keyframes, which are not style rules, so every copy of them is kept
    // when the sheet is doubled.
    const std::string mixed = "@font-face { font-family : f }\n@keyframes k { to { top : 0 } }\n";
    TStyleMinifier minifier;
    // Values and Merge together, so merging and the cutting of earlier duplicates run on values
    // that were already shortened.
    const StyleMinifyOptions options = OptionsOf(Values | Merge);
    std::string once, thrice;
    ASSERT_TRUE(minifier.MinifySheet(sheet, options, once).Ok());
    ASSERT_TRUE(minifier.MinifySheet(sheet + sheet + sheet, options, thrice).Ok());
    // Every earlier copy of a rule is cut in favour of the last one in the same context, which is
    // why three copies equal one.
    EXPECT_EQ(thrice, once);
    EXPECT_EQ(CompareStyleSheets(sheet + sheet + sheet, thrice), std::nullopt);

    // @font-face and @keyframes are no style rules: each copy stays, and so
    // does every style rule before an @import no plain rule has made void.
    const std::string withAtRules = mixed + sheet;
    std::string joined;
    ASSERT_TRUE(minifier.MinifySheet(withAtRules + withAtRules, options, joined).Ok());
    // When find and rfind differ, the text occurs at least twice, so both copies of each at-rule
    // survived.
    EXPECT_NE(joined.find("@font-face"), joined.rfind("@font-face"));
    EXPECT_NE(joined.find("@keyframes"), joined.rfind("@keyframes"));
    // Equal positions mean .c{x:1} occurs at most once. They would also be equal if it were
    // absent, so this row checks for at most one copy.
    EXPECT_EQ(joined.find(".c{x:1}"), joined.rfind(".c{x:1}"));
    EXPECT_EQ(CompareStyleSheets(withAtRules + withAtRules, joined), std::nullopt);
    // Starts with @import, so prefixing it with a plain copy of the hover rule puts a style rule
    // before an @import.
    const std::string imported = "@import \"x.css\";\n.a:hover { color : blue }\n";
    std::string kept;
    ASSERT_TRUE(minifier.MinifySheet(".a:hover{color:blue}" + imported, options, kept).Ok());
    // That earlier rule is not made void by any plain rule before it, so it stays in front of the
    // @import next to its later copy.
    EXPECT_EQ(kept, ".a:hover{color:blue}@import \"x.css\";.a:hover{color:blue}");
}

// Block means the output goes inside an HTML style element. There "</style" even as a prefix, as
// in "</stylex", gets its slash escaped inside strings, and a comment that keeps '<' and "/styles"
// apart is kept. In a file neither matters, so the string stays as written and the comment goes.
INSTANTIATE_TEST_SUITE_P(
    StyleBlocks, StyleMinifyTable,
    testing::Values(MinifyCase{"ClosingTagInStringEscaped", "a{content:\"</stylex\"}", "a{content:\"<\\/stylex\"}",
                               Block},
                    MinifyCase{"ClosingTagInFileStays", "a{content:\"</stylex\"}", "a{content:\"</stylex\"}"},
                    MinifyCase{"ClosingTagAcrossAComment", "a<//**/styles{b:c}", "a<//**/styles{b:c}", Block},
                    MinifyCase{"CommentGoesInAFile", "a<//**/styles{b:c}", "a</styles{b:c}"}),
    CaseName);

// A sheet the tokenizer cannot read to its end: nothing is written, and the
// status says why.
TEST(StyleMinify, RefusesWhatItCannotReadToTheEnd) {
    // Each row pairs an input with the status MinifySheet must give for it. The causes are:
    // unclosed strings or comments (BadString), a space or quote in a bare url (BadUrl), and any
    // brace or parenthesis mismatch, trailing text, an @import without ';', or 100000 open braces
    // (Unbalanced).
    const struct {
        std::string Input;
        StyleMinifyStatus Status;
    } rows[] = {
        {"a{b:\"x\n}c{d:e}", StyleMinifyStatus::BadString},
        {"a{b:'x", StyleMinifyStatus::BadString},
        {"a{b:c}/* open", StyleMinifyStatus::BadString},
        {"a{b:url(x y)}", StyleMinifyStatus::BadUrl},
        {"a{b:url(x\"y)}", StyleMinifyStatus::BadUrl},
        {"a{b:c", StyleMinifyStatus::Unbalanced},
        {"a{b:c}}", StyleMinifyStatus::Unbalanced},
        {"a{b:f(c}", StyleMinifyStatus::Unbalanced},
        {"a{b:c}d", StyleMinifyStatus::Unbalanced},
        {"@import x", StyleMinifyStatus::Unbalanced},
        {std::string(100000, '{'), StyleMinifyStatus::Unbalanced},
    };
    // Reused across rows, so a refusal must not leave state that alters the next row.
    TStyleMinifier minifier;
    for (const auto& row : rows) {
        // Filled beforehand so the check below proves that a refusal writes nothing at all, not
        // even a partial sheet.
        std::string out = "kept";
        // Values and Merge are on, so refusal is shown to happen regardless of the optional steps.
        const StyleMinifyResult result = minifier.MinifySheet(row.Input, OptionsOf(Values | Merge), out);
        // The prefix keeps the message short for the 100000-brace row.
        EXPECT_EQ(result.Status, row.Status) << row.Input.substr(0, 20);
        EXPECT_EQ(out, "kept") << row.Input.substr(0, 20);
    }
    // With both KeepLicense and StyleBlock set, a kept licence comment holding "</style" is
    // refused with ClosingTag rather than written into a style block.
    std::string out;
    StyleMinifyOptions block;
    block.KeepLicense = block.StyleBlock = true;
    EXPECT_EQ(minifier.MinifySheet("/*! </style */a{b:c}", block, out).Status, StyleMinifyStatus::ClosingTag);
}

// Sheets joined at random from pieces that repeat, merge, nest and hide
// braces: every output reads as its input, and a second run changes nothing.
TEST(StyleMinify, RandomJoinsOfRepeatingPiecesVerifyAndSettle) {
    // These pieces repeat, merge, nest, name layers and contexts, and hide braces or "url(" inside
    // urls, strings, escapes and custom-property blocks. Random joins of them therefore hit the
    // duplicate cutting and merging paths in many orders.
    const std::string pieces[] = {
        "a{x:1}", ".b{y:2}", "a:hover{x:1}", "a,.b{x:1}", "a{x:1!important}", "b{}", "c{x:1;y:2}",
        "@media q{a{x:1}}", "@media q{.b{y:2}}", "@media r{a{x:1}}", "@supports (d:e){@media q{a{x:1}}}",
        "@layer l{a{x:1}}", "@layer{a{x:1}}", "@layer m;", "@import \"i\";", "@namespace s \"u\";",
        "@font-face{x:1}", "@keyframes k{to{x:1}}", "a{x:url(a}b)}", "a{x:\"}\"}", "c{--v:{a}}",
        "a{x:1;&:hover{y:2}}", "/*! l */", "a{x:\\75rl(a)}", "d e>f{x:1}",
    };
    // The fixed seed makes every run build the same 3000 sheets, so a failure can be reproduced.
    std::mt19937 random(24);
    TStyleMinifier minifier;
    const StyleMinifyOptions options = OptionsOf(Values | Merge | Licence);
    for (int round = 0; round < 3000; ++round) {
        std::string sheet;
        // Takes 0 to 13 pieces, so the empty sheet is among the inputs.
        const int count = static_cast<int>(random() % 14);
        for (int k = 0; k < count; ++k) sheet += pieces[random() % std::size(pieces)];
        std::string once;
        // Joins the minifier refuses are skipped; only accepted outputs must verify and settle.
        if (!minifier.MinifySheet(sheet, options, once).Ok()) continue;
        EXPECT_EQ(CompareStyleSheets(sheet, once), std::nullopt) << sheet << "\n" << once;
        std::string twice;
        // The minifier's own output must always be accepted. ASSERT stops the loop at the first
        // case where it is not.
        ASSERT_TRUE(minifier.MinifySheet(once, options, twice).Ok()) << once;
        EXPECT_EQ(twice, once) << sheet;
    }
}

// MinifyDeclarations takes a bare declaration list, like a style attribute's value. The ends are
// trimmed, the final ';' goes and, with Values, 0px becomes 0 and 0.50em becomes .5em. A braced
// rule or a stray '}' is refused as Unbalanced.
TEST(StyleMinify, DeclarationListOfAnAttribute) {
    TStyleMinifier minifier;
    std::string out;
    ASSERT_TRUE(minifier.MinifyDeclarations(" color : red ; margin : 0px 0.50em ; ", OptionsOf(Values), out).Ok());
    EXPECT_EQ(out, "color:red;margin:0 .5em");
    // Cleared so the last check shows that neither refusal below wrote anything.
    out.clear();
    EXPECT_EQ(minifier.MinifyDeclarations("a{b:c}", OptionsOf(Values), out).Status, StyleMinifyStatus::Unbalanced);
    EXPECT_EQ(minifier.MinifyDeclarations("b:c}", OptionsOf(Values), out).Status, StyleMinifyStatus::Unbalanced);
    EXPECT_EQ(out, "");
}

// Through the compressor: files and style blocks under tfStyleMinify, and a
// sheet the minifier refuses compressed as without it, with a note.
TEST(StyleMinify, CompressorUsesItUnderTheFlagAndFallsBack) {
    // The mask for the "STYLE" entry of the rule tree combines the sheet and comment flags with
    // the minify, values and merge bits. The same optional bits are also passed to test::MakeTree
    // as its last argument.
    const std::uint32_t minify = tfStyleSheet | tfStyleComments | tfStyleMinify | tfStyleValues | tfStyleMerge;
    TCompressor compressor(std::make_shared<const TRuleTree>(
        test::MakeTree(0, 0, {{"STYLE", minify}}, tfStyleComments | tfStyleMinify | tfStyleValues | tfStyleMerge)));
    // Hands the text to CompressBytes as bytes, copies the result's note into the caller's string
    // and returns the output as text. The name's extension sets how the text is read: .css as a
    // sheet, .htm as a page with style blocks.
    const auto run = [&](std::string_view name, std::string_view text, std::string& note) {
        std::vector<std::uint8_t> output;
        const CompressResult result = compressor.CompressBytes(
            name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, output);
        note = result.Note;
        return std::string(output.begin(), output.end());
    };
    std::string note;
    // With 0px shortened to 0, both rules hold margin:0 and merge into one selector list.
    EXPECT_EQ(run("x.css", "a { margin : 0px }\nb { margin : 0 }", note), "a,b{margin:0}");
    EXPECT_EQ(note, "");
    // The unclosed string makes the minifier refuse. The sheet is still compressed without it,
    // keeping the string and its line break, and the note gives the line and the cause.
    EXPECT_EQ(run("x.css", "a { b : \"x\n}", note), "a{b:\"x\n}");
    EXPECT_EQ(note, "style sheet at line 1 compressed without minifying: a string or comment is not closed");
    // Only the block's contents are minified. The closing tag keeps its case and inner space, and
    // the two spaces after it shrink to one.
    EXPECT_EQ(run("x.htm", "<style> a { b : c } </STYLE >  <p>x", note), "<style>a{b:c}</STYLE > <p>x");
    EXPECT_EQ(run("x.htm", "<style>a{b:c}</style/><p>x", note), "<style>a{b:c}</style/><p>x");
    // The expected output equals the input and a note is set, so this block is not minified.
    EXPECT_EQ(run("x.htm", "<style>a{content:\"</style>\"}</style>", note), "<style>a{content:\"</style>\"}</style>");
    EXPECT_NE(note, "");
    // A style block with no closing tag is still minified up to the end of the text.
    EXPECT_EQ(run("x.htm", "<style>a { b : c }", note), "<style>a{b:c}");
}

}  // namespace
}  // namespace trimora
