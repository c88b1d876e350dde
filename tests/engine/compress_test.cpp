/*
 * Checks the compression engine, TTrimora, byte for byte against tables of input and expected
 * output for markup, tag rewriting, scripts and style sheets. A few tests also run over a whole
 * page and over large generated inputs. Each CompressCase either loads the built-in rules or
 * builds a rule tree from its flags, tags, length limit and whole-file flags. GivesExactBytes runs
 * every case twice, with the engine's fast paths on and off, so both ways of reading must give the
 * same bytes. The script and style tables come from functions that reuse their rows, for example
 * script rows run again inside a page.
 */
#include <cstdio>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace trimora {
namespace {

using test::TestTag;

// One row: input -> output under a rule tree. Tags apply to "*.htm;*.html";
// the file name chooses the format ("x.js", "x.css" and "x.vbs" are whole files).
struct CompressCase {
    // Name is also the gtest name of the case, through CaseName.
    std::string Name;
    std::string Input;
    std::string Expected;
    // Flags for the markup format of the built tree, such as Quotes or tfKeepComments; they are
    // ignored when BuiltInRules is set.
    std::uint32_t FormatFlags = 0;
    std::vector<TestTag> Tags = {};
    // Zero means no line wrapping. A nonzero limit also turns off the second-run check in
    // GivesExactBytes.
    int MaxLength = 0;
    // The file's extension picks the format. "/srv/site.htm/readme" has no extension, so that row
    // expects the "<no format>" result.
    std::string FileName = "x.htm";
    // When true, the built-in rules are loaded, and FormatFlags, Tags, MaxLength and
    // WholeFileFlags are not used.
    bool BuiltInRules = false;
    std::uint32_t WholeFileFlags = 0;  // added to the "*.js", "*.css" and "*.vbs" formats
    friend void PrintTo(const CompressCase& c, std::ostream* out) { *out << c.Name; }
};

class CompressTable : public testing::TestWithParam<CompressCase> {};

TEST_P(CompressTable, GivesExactBytes) {
    const CompressCase& c = GetParam();
    // A new engine is built for each mode, so nothing cached while the fast paths ran can carry
    // into the byte-at-a-time run.
    for (bool fastPaths : {true, false}) {
        TTrimora engine("");
        engine.SetFastPathsForTesting(fastPaths);
        if (c.BuiltInRules)
            test::LoadBuiltInRules(engine);
        else
            test::BuildTree(engine, c.FormatFlags, c.MaxLength, c.Tags, c.WholeFileFlags);
        const std::string output = test::CompressText(engine, c.FileName, c.Input);
        EXPECT_EQ(test::Visible(output), test::Visible(c.Expected))
            << "input: " << test::Visible(c.Input) << (fastPaths ? "" : " (byte at a time)");
        // Style sheets and VBScript: a second run finds nothing more to do
        // (scripts only under the rules that settle them, tested below).
        if (c.FileName != "x.htm" && c.FileName != "x.js" && c.MaxLength == 0) {
            EXPECT_EQ(test::Visible(test::CompressText(engine, c.FileName, output)), test::Visible(output))
                << "second run over " << test::Visible(c.Input);
        }
    }
}

// gtest requires each name to be unique within one instantiation and made only of letters, digits
// and underscores, which every row name follows.
std::string CaseName(const testing::TestParamInfo<CompressCase>& info) { return info.param.Name; }

// A short name for the flag that most tag-rewriting rows use.
constexpr std::uint32_t Quotes = tfRemoveQuotes;

// ------------------------------------------------------------ the markup pass

INSTANTIATE_TEST_SUITE_P(
    MarkupPass, CompressTable,
    testing::Values(
        CompressCase{"SpaceRunBecomesOne", "a   b", "a b"},
        CompressCase{"AnyWhitespaceBecomesSpace", "a\r\n\tb", "a b"},
        CompressCase{"FinalSpaceDropped", "a b ", "a b"},
        CompressCase{"QuotedValueKeepsWhitespace", "<p  title=\"x  y\">", "<p title=\"x  y\">"},
        CompressCase{"SpaceBeforeGreaterStays", "<a href=\"x\" >", "<a href=\"x\" >"},
        CompressCase{"CommentAndSpaceBeforeGo", "a <!-- c --> b", "a b"},
        CompressCase{"ShortestComment", "<!-->x", "x"},
        CompressCase{"UnclosedCommentRemovesRest", "a <!-- c", "a"},
        CompressCase{"GreaterInQuotesDoesNotEndTag", "<p title=\"a>b\">", "<p title=\"a>b\">"},
        CompressCase{"WrapAtMaxLength", "aaaa bbbb cccc", "aaaa bbbb\r\ncccc", 0, {}, 10},
        CompressCase{"WrapFirstLineOneEarly", "aaaa bbbbb", "aaaa\r\nbbbbb", 0, {}, 10},
        CompressCase{"WrapAfterGreater", "<b>xxxxxxxxxx</b>", "<b>xxxxxxxxxx</b>", 0, {}, 10},
        CompressCase{"WrapReplacesSpaceEvenInTextQuotes", "aaa \"b c\"dddddd", "aaa \"b\r\nc\"dddddd", 0, {}, 10},
        // The space that set the break point was removed with the tag moved
        // over it: the byte now there goes to the new line.
        CompressCase{"WrapMovesByteBeforeBreak", "aaaa <x>bbbbbbbb", "aaaa\r\n<x>bbbbbbbb", 0,
                     {{"X", tfRemoveWhitespace}}, 10},
        CompressCase{"KeptComment", "a <!-- c --> b", "a <!-- c --> b", tfKeepComments},
        CompressCase{"KeptCommentEndsAtGreater", "a <!-- x > y --> b", "a <!-- x > y --> b", tfKeepComments},
        CompressCase{"EmptyInput", "", ""},
        CompressCase{"SelfClosingLooksUpNameWithSlash", "a <br/> b", "a <br/> b", 0, {{"BR", tfRemoveWhitespace}}},
        CompressCase{"SpacedSelfClosingFindsRule", "a <br /> b", "a<br /> b", 0, {{"BR", tfRemoveWhitespace}}},
        CompressCase{"DoNotCompressKeepsNestedContent", "<pre> a  <pre>b</pre>  c </pre>  d",
                     "<pre> a  <pre>b</pre>  c </pre> d", 0, {{"PRE", tfDoNotCompress}}},
        CompressCase{"DoNotCompressClosingTagGetsItsRule", "x <pre> a </pre>", "x<pre> a</pre>", 0,
                     {{"PRE", tfDoNotCompress | tfRemoveWhitespace}}},
        CompressCase{"RemoveContentKeepsTags", "<x>abc<b>d</b></x> e", "<x></x> e", 0, {{"X", tfRemoveContent}}},
        CompressCase{"RemoveContentAndTag", "a <x>abc</x> b", "a  b", 0, {{"X", tfRemoveContent | tfRemoveTag}}},
        CompressCase{"UnclosedTagRunsToEnd", "a <b c=\"d  e", "a <b c=\"d  e"},
        CompressCase{"EmptyTagDoesNothing", "a <> b > c", "a <> b > c"},
        CompressCase{"BytesAbove127AreOrdinary", "\xe9t\xe9   \xff", "\xe9t\xe9 \xff"}),
    CaseName);

// ------------------------------------------------------------ tag rewriting

INSTANTIATE_TEST_SUITE_P(
    TagRewriting, CompressTable,
    testing::Values(
        CompressCase{"Unquote", "<a href=\"x.htm\">", "<a href=x.htm>", Quotes},
        CompressCase{"UnquoteApostrophes", "<a href='x.htm'>", "<a href=x.htm>", Quotes},
        CompressCase{"SpaceKeepsQuotes", "<a title=\"a b\">", "<a title=\"a b\">", Quotes},
        CompressCase{"OtherQuoteKeepsQuotes", "<a title=\"it's\">", "<a title=\"it's\">", Quotes},
        CompressCase{"GreaterKeepsQuotes", "<a title=\"a>b\">", "<a title=\"a>b\">", Quotes},
        CompressCase{"EqualsNeedsNoQuotes", "<a title=\"a=b\">", "<a title=a=b>", Quotes},
        CompressCase{"TabKeepsQuotes", "<a title=\"a\tb\">", "<a title=\"a\tb\">", Quotes},
        CompressCase{"LineBreakKeepsQuotes", "<a title=\"a\r\nb\">", "<a title=\"a\r\nb\">", Quotes},
        CompressCase{"ValueEndingInEquals", "<a href=\"?x=\">", "<a href=?x=>", Quotes},
        CompressCase{"SpacesAroundEquals", "<a href = \"x\">", "<a href = x>", Quotes},
        // Quotes that open no value are part of a name.
        CompressCase{"QuoteWithoutEqualsStays", "<a href\"https://x.org/a\">y</a>", "<a href\"https://x.org/a\">y</a>",
                     Quotes},
        CompressCase{"NoRemoveQuotesFlag", "<a href=\"x.htm\" alt=\"\">", "<a href=\"x.htm\" alt=\"\">"},
        CompressCase{"SeveralValues", "<a  href=\"x\"   class='y z'  id=\"q\">", "<a href=x class='y z' id=q>", Quotes},
        CompressCase{"RemovePrecedingSpace", "a <x> b", "a<x> b", 0, {{"X", tfRemoveWhitespace}}},
        CompressCase{"RemoveTagKeepsBothSpaces", "a <x> b", "a  b", 0, {{"X", tfRemoveTag}}},
        CompressCase{"RemoveTagAndSpace", "a <x> b", "a b", 0, {{"X", tfRemoveTag | tfRemoveWhitespace}}},
        CompressCase{"ReplaceTagName", "<em class=\"c\">t</em>", "<I class=c>t</I>", Quotes,
                     {{"EM", tfReplaceTag, "I"}}},
        CompressCase{"ReplaceWithLongerName", "<b>t</B>", "<STRONG>t</STRONG>", 0, {{"B", tfReplaceTag, "STRONG"}}},
        CompressCase{"ReplaceWithEmptyNameChangesNothing", "<em>t</em>", "<em>t</em>", 0, {{"EM", tfReplaceTag, ""}}},
        CompressCase{"RemoveSpaceAtVeryStart", "<x>", "<x>", 0, {{"X", tfRemoveWhitespace}}},
        CompressCase{"RemoveSpaceOnlyOneSpace", "a\n\n<x>", "a<x>", 0, {{"X", tfRemoveWhitespace}}},
        // The closing tag has no attribute text of its own: it keeps the tag's rule.
        CompressCase{"RuleOfSubTag", "<script language=\"vbscript\"> a </script>", "</script>", Quotes,
                     {{"SCRIPT", tfDoNotCompress, "", {{"*vb*", tfRemoveContent | tfRemoveTag}}}}}),
    CaseName);

// ------------------------------------------------------------ mended faults

INSTANTIATE_TEST_SUITE_P(
    MendedFaults, CompressTable,
    testing::Values(
        // A greater-than sign in text ends no tag.
        CompressCase{"GreaterInTextAfterReplacedTag", "<p><em>x</em> item > b</p>", "<p><I>x</I> item > b</p>", 0,
                     {}, 0, "x.htm", true},
        CompressCase{"GreaterInTextAfterRemovedTag", "<p>a</p><meta name=x>Home > Products",
                     "<p>a</p>Home > Products", 0, {}, 0, "x.htm", true},
        CompressCase{"ClosingScriptTagWithSpace", "<script language=\"javascript\">a</script >x > y",
                     "<script language=javascript>a</script >x > y", 0, {}, 0, "x.htm", true},
        CompressCase{"CommentLeavesNothingPending", "<b>x</b><!-- c -->y > z", "<B>x</B>y > z", 0,
                     {{"B", tfReplaceTag, "B"}}},
        // Only a final SPACE is dropped.
        CompressCase{"StyleBlockRunningToEnd", "<style>a{b;} ", "<style>a{b;}", 0, {}, 0, "x.htm", true},
        // Quotes go only when what follows cannot run into the value.
        CompressCase{"QuoteBeforeSlash", "<link rel=\"stylesheet\" href=\"a.css\"/>",
                     "<link rel=stylesheet href=\"a.css\"/>", Quotes},
        CompressCase{"QuoteAtEndOfInput", "<a b=\"c\"", "<a b=c", Quotes},
        CompressCase{"QuoteBeforeNextAttribute", "<a b=\"1\"c=\"2\">", "<a b=\"1\"c=2>", Quotes},
        // An empty value keeps its quotes and its attribute.
        CompressCase{"EmptyValueFirst", "<img alt=\"\" src=\"a.gif\">", "<img alt=\"\" src=a.gif>", Quotes},
        CompressCase{"EmptyValueLast", "<img src=\"a.gif\" alt=\"\">", "<img src=a.gif alt=\"\">", Quotes},
        CompressCase{"EmptyApostrophes", "<a b=''>", "<a b=''>", Quotes},
        CompressCase{"EmptyAfterJoinedValue", "<a b=\"1\"c=\"\">", "<a b=\"1\"c=\"\">", Quotes},
        CompressCase{"EmptyWithoutName", "<x=\"\">", "<x=\"\">", Quotes},
        // Declarations keep their quotes.
        CompressCase{"DoctypeKeepsQuotes",
                     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                     "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
                     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                     "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
                     Quotes},
        CompressCase{"KeptCommentKeepsQuotes", "<!-- a=\"b\" -->", "<!-- a=\"b\" -->", Quotes | tfKeepComments},
        // A dotted folder gives no extension.
        CompressCase{"DottedFolder", "a  b", "<no format>", 0, {}, 0, "/srv/site.htm/readme"}),
    CaseName);

// ------------------------------------------------------------ scripts

std::vector<CompressCase> ScriptCases() {
    // One script row: its name, input and expected bytes. It is used once as a whole .js file and
    // once inside a page.
    struct Row {
        const char* Name;
        std::string Input, Expected;
    };
    // The rows run as x.js under a built tree with no flags. They show a CR LF pair reduced to its
    // CR, and a line comment removed up to its line break, which stays unless a semicolon comes
    // before the comment. A '/' reads as division after a name or a ')', and as a regular
    // expression at the start of input or after return. Strings, template literals and regular
    // expressions keep their spaces.
    const Row rows[] = {
        {"SpaceRuns", "a  =  b", "a = b"},
        {"SpaceBeforeSemicolon", "x = 1 ;", "x = 1;"},
        {"Indentation", "\n    x", "\nx"},
        {"CrLfKeepsOneBreak", "a\r\nb", "a\rb"},
        {"BlockComment", "a/* c */b", "a b"},
        {"DoubleString", "s = \"a  b\";", "s = \"a  b\";"},
        {"EscapedQuote", "s = 'it\\'s';", "s = 'it\\'s';"},
        {"LineCommentCrLf", "a // c\r\nb", "a \nb"},
        {"LineCommentAfterSemicolon", "a; // c\r\nb", "a; b"},
        {"LineCommentLf", "a // c\nb", "a \nb"},
        {"LineCommentLfAfterSemicolon", "a; // c\nb", "a; b"},
        {"LineCommentLoneCr", "a // c\rb", "a \rb"},
        {"LineCommentIndentedNextLine", "a // c\n    b", "a \nb"},
        {"HiddenEnd", "// hide -->", "//-->"},
        {"Division", "a / b", "a / b"},
        {"SlashStarSlash", "/*/ x */ y", " x */ y"},
        {"RegexWithSlashes", "x = /^\\/\\//.test(s); // c", "x = /^\\/\\//.test(s); "},
        {"RegexWithQuote", "a = b + /'/.source;  c  =  'd  e';", "a = b + /'/.source; c = 'd  e';"},
        {"RegexAfterKeyword", "return /[/]x/.test(a)  ", "return /[/]x/.test(a) "},
        {"RegexAtStart", "/\\/\\*  x/g", "/\\/\\*  x/g"},
        {"RegexEndsAtLineBreak", "x = /a\ny  =  1", "x = /a\ny = 1"},
        {"DivisionAfterName", "a = b / c / d", "a = b / c / d"},
        {"DivisionAfterParen", "f(a) / 2 // half", "f(a) / 2 "},
        {"NotAKeywordEnding", "areturn / x / y", "areturn / x / y"},
        {"BackslashEscapesNextByte", "a\\\"b  c", "a\\\"b c"},
        {"StringEndingInBackslash", "s = \"\\\\\"; t = \"a  b\"; // x", "s = \"\\\\\"; t = \"a  b\"; "},
        {"TemplateLiteral", "s = `a  // b ${ x  +  y } c'd`;  e  =  1", "s = `a  // b ${ x + y } c'd`; e = 1"},
        {"NestedTemplate", "`a ${ f(`b  ${c}  d`) } e`  ;", "`a ${ f(`b  ${c}  d`) } e`;"},
        {"EscapedTemplateDollar", "`\\${a  b}`", "`\\${a  b}`"},
        {"LessBangDashDash", "a <!-- b", "a <!-- b"},
        {"UnterminatedString", "s = 'abc  ", "s = 'abc  "},
    };
    std::vector<CompressCase> cases;
    // Each row becomes a whole-file case with no tags and no format flags.
    for (const Row& row : rows) cases.push_back({row.Name, row.Input, row.Expected, 0, {}, 0, "x.js"});
    // A '/' as the very last byte is dropped.
    cases.push_back({"SlashAtEndOfInput", "a/", "a", 0, {}, 0, "x.js"});
    // In a script file, an empty closing tag "</ >" ends nothing, and compression goes on past it.
    cases.push_back({"ScriptFileStopsAtEmptyClosingTag", "a  =  1 </ >  b  c", "a = 1 </ > b c", 0, {}, 0, "x.js"});
    // The same rows inside a page: the block ends at its closing tag.
    for (const Row& row : rows) {
        // HiddenEnd has no in-page form.
        if (std::string(row.Name) == "HiddenEnd") continue;
        // Inside a page the built-in rules unquote the language attribute and give the block the
        // same script pass, so each row's expected bytes appear unchanged between the tags.
        cases.push_back({std::string("InPage") + row.Name,
                         "<script language=\"javascript\">" + row.Input + "</script>",
                         "<script language=javascript>" + row.Expected + "</script>", 0, {}, 0, "x.htm", true});
    }
    // Inside the block, each CR LF pair becomes its CR, and the indentation and both comments go.
    // The CR LF after </script> is removed as final whitespace.
    cases.push_back({"WholeBlockExample",
                     "<script language=\"javascript\">\r\n<!--\r\n  var a = 1;  // one\r\n"
                     "  /* two */ b = \"x  y\";\r\n//-->\r\n</script>\r\n",
                     "<script language=javascript>\r<!--\rvar a = 1;  b = \"x  y\";\r//-->\r</script>", 0, {}, 0,
                     "x.htm", true});
    // A closing tag inside a string leaves the block open, so the block ends at the second
    // </script>.
    cases.push_back({"ClosingTagInStringDoesNotEndBlock",
                     "<script language=\"javascript\">s = \"</script>\";  x</script>  y",
                     "<script language=javascript>s = \"</script>\"; x</script> y", 0, {}, 0, "x.htm", true});
    // A browser ends the block at its closing tag even inside a comment.
    cases.push_back({"ClosingTagInLineComment", "<script type=\"text/javascript\">a(); // c</script><p>b  c</p>",
                     "<script type=text/javascript>a(); </script><p>b c</p>", 0, {}, 0, "x.htm", true});
    cases.push_back({"ClosingTagInBlockComment", "<script language=javascript>a(); /* c </SCRIPT > d */ e",
                     "<script language=javascript>a(); </SCRIPT > d */ e", 0, {}, 0, "x.htm", true});
    // "</scripts>" is not the closing tag, so the line comment runs on to the line break and goes
    // with it after the semicolon.
    cases.push_back({"OtherClosingTagInComment", "<script language=javascript>a(); // </scripts>\nb</script>",
                     "<script language=javascript>a(); b</script>", 0, {}, 0, "x.htm", true});
    // A script with only a src attribute gets no script pass: its content keeps every space, and
    // only the attribute loses its quotes.
    cases.push_back({"ScriptWithoutSubTagIsCopied", "<script src=\"a.js\">  a  </script>",
                     "<script src=a.js>  a  </script>", 0, {}, 0, "x.htm", true});
    // "/*!" comments: kept as written where the rule says so.
    CompressCase licence{"LicenceKept", "/*! v1  (c) x */\n  var  a;", "/*! v1  (c) x */\nvar a;", 0, {}, 0, "x.js"};
    // WholeFileFlags adds tfKeepLicense to the .js format. Assigning a new case to licence below
    // resets WholeFileFlags to 0, so the flag must be set again for each row.
    licence.WholeFileFlags = tfKeepLicense;
    cases.push_back(licence);
    cases.push_back({"LicenceRemovedWithoutTheFlag", "/*! v1 */a", "a", 0, {}, 0, "x.js"});
    licence = {"LicenceAfterCode", "a = 1;  /*!b*/  c", "a = 1; /*!b*/ c", 0, {}, 0, "x.js"};
    licence.WholeFileFlags = tfKeepLicense;
    cases.push_back(licence);
    licence = {"OtherCommentsStillGo", "a/* x */b/*! y */", "a b/*! y */", 0, {}, 0, "x.js"};
    licence.WholeFileFlags = tfKeepLicense;
    cases.push_back(licence);
    cases.push_back({"LicenceInScriptBlock", "<script>/*! keep  me */ a  =  1</script>",
                     "<script>/*! keep  me */ a = 1</script>", 0, {{"SCRIPT", tfJavaScript | tfKeepLicense}}});
    cases.push_back({"LicenceEndsAtTheClosingTag", "<script>/*! a </script>  b",
                     "<script>/*! a </script> b", 0, {{"SCRIPT", tfJavaScript | tfKeepLicense}}});
    // What a removed comment kept apart stays apart; a '/' after the ')' of a
    // condition opens a regular expression. Classic, then with the licence
    // comments kept (the modern rules, which settle the output).
    const struct {
        // Classic is the output with no whole-file flags, and Modern is the output with
        // tfKeepLicense. In CommentHoldingLineEndAfterSemicolon, classic keeps the spaces on both
        // sides of the removed comment, giving "a;  b", while the modern output keeps one, giving
        // "a; b".
        const char* Name;
        std::string Input, Classic, Modern;
    } bothRows[] = {
        {"CommentBetweenWords", "var/**/x=1", "var x=1", "var x=1"},
        {"CommentBetweenPluses", "a+/**/+b", "a+ +b", "a+ +b"},
        {"CommentBetweenMinuses", "a-/* c */-b", "a- -b", "a- -b"},
        {"CommentBeforeOperator", "a/**/=b", "a=b", "a=b"},
        {"CommentHoldingLineEnd", "a=b /*\n*/ c()", "a=b \nc()", "a=b\nc()"},
        {"CommentHoldingCrLf", "return /* a\r\n b */ x", "return \rx", "return\rx"},
        {"CommentHoldingLineEndAfterIncrement", "a++/*\n*/b", "a++\nb", "a++\nb"},
        {"CommentHoldingLineEndAfterSemicolon", "a; /*\n*/ b", "a;  b", "a; b"},
        {"CommentHoldingLineEndAfterOperator", "a = /*\n*/ b", "a =  b", "a = b"},
        {"CommentHoldingLineEndBeforeLineEnd", "a /*\n*/\nb", "a \nb", "a\nb"},
        {"CommentHoldingLineEndBeforeLineComment", "a /*\n*/ // c\nb", "a  \nb", "a\nb"},
        {"CommentHoldingLineEndAfterLineEnd", "a\n/*\n*/\nb", "a\n\nb", "a\nb"},
        {"RegexAfterIf", "if (a) /  x/.test(b)", "if (a) /  x/.test(b)", "if (a) /  x/.test(b)"},
        {"RegexAfterWhileWithCall", "while (f(a)) /  x/g.exec(s)", "while (f(a)) /  x/g.exec(s)",
         "while (f(a)) /  x/g.exec(s)"},
        {"RegexAfterFor", "for(;;)/  x/", "for(;;)/  x/", "for(;;)/  x/"},
        {"RegexAfterWithOnNextLine", "with\n(a)\n/  x/", "with\n(a)\n/  x/", "with\n(a)\n/  x/"},
        {"DivisionAfterCallInCondition", "if (a) f(x) /  2", "if (a) f(x) / 2", "if (a) f(x) / 2"},
        {"DivisionAfterPropertyNamedIf", "x.if(a) /  2", "x.if(a) / 2", "x.if(a) / 2"},
        {"DivisionAfterNameEndingInIf", "elif(a) /  2", "elif(a) / 2", "elif(a) / 2"},
    };
    for (const auto& row : bothRows) {
        cases.push_back({row.Name, row.Input, row.Classic, 0, {}, 0, "x.js"});
        // The second case of each row has "Settled" added to its name and runs with tfKeepLicense.
        CompressCase modern{std::string(row.Name) + "Settled", row.Input, row.Modern, 0, {}, 0, "x.js"};
        modern.WholeFileFlags = tfKeepLicense;
        cases.push_back(modern);
    }
    // VBScript rows: runs of tabs and spaces outside strings and bracketed names become one space,
    // and line breaks stay as written.
    cases.push_back({"VbTabs", "a\t\tb", "a b", 0, {}, 0, "x.vbs"});
    // Strings are data: copied byte for byte.
    cases.push_back({"VbStringKeepsItsSpaces", "MsgBox \"a   b\"", "MsgBox \"a   b\"", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbDoubledQuoteInString", "s  =  \"a \"\"  \"\" b\"  &  x", "s = \"a \"\"  \"\" b\" & x", 0, {}, 0,
                     "x.vbs"});
    cases.push_back({"VbTabInString", "a\t\"x\t\ty\"\t\tb", "a \"x\t\ty\" b", 0, {}, 0, "x.vbs"});
    // An unclosed string ends at the line break: the spaces inside it stay, and the spaces at the
    // start of the next line shrink to one.
    cases.push_back({"VbStringEndsAtLineEnd", "s = \"a  \n  b  c", "s = \"a  \n b c", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbStringInPage", "<script language=\"vbscript\">MsgBox  \"a  b\"</script>",
                     "<script language=vbscript>MsgBox \"a  b\"</script>", 0, {}, 0, "x.htm", true});
    // A name in brackets is copied as written, up to ']' or the line's end.
    cases.push_back({"VbBracketedNameKeepsItsSpaces", "[a  b]  =  1", "[a  b] = 1", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbBracketedNameKeepsItsTab", "x.[a\t\tb]", "x.[a\t\tb]", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbBracketEndsAtLineEnd", "[a  \n  b  c", "[a  \n b c", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbBracketInString", "s = \"[a\"  &  \"b]\"", "s = \"[a\" & \"b]\"", 0, {}, 0, "x.vbs"});
    cases.push_back({"VbLineBreaksStay", "a\r\n\r\nb", "a\r\n\r\nb", 0, {}, 0, "x.vbs"});
    // Inside a page, the built-in rules give the vbscript block the same pass, so each whitespace
    // run in the block becomes one space.
    cases.push_back({"VbInPage", "<script language=\"vbscript\">  a \t b  </script>  c",
                     "<script language=vbscript> a b </script> c", 0, {}, 0, "x.htm", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scripts, CompressTable, testing::ValuesIn(ScriptCases()), CaseName);

// The modern rules settle a script in one run: a second run changes nothing.
TEST(Compress, ModernRulesSettleEveryScriptRowInOneRun) {
    // Here the engine is built from the modern rule text itself, and rows written for x.htm are
    // run as x.html.
    TTrimora engine(BuiltInRules(BuiltInSet::Modern));
    for (const CompressCase& c : ScriptCases()) {
        const std::string once = test::CompressText(engine, c.FileName == "x.htm" ? "x.html" : c.FileName, c.Input);
        // A script the minifier refused may read well once compressed (a
        // comment cut off by the closing tag is gone): the next run minifies it.
        std::vector<std::uint8_t> ignored;
        const std::span input(reinterpret_cast<const std::uint8_t*>(c.Input.data()), c.Input.size());
        // The original input is compressed again only to read its Note. A nonempty Note marks a
        // refused script, and the row is skipped.
        if (!engine.CompressBytes(c.FileName == "x.htm" ? "x.html" : c.FileName, input, ignored).Note.empty()) continue;
        // For every other row, compressing the output once more must give the same bytes back.
        EXPECT_EQ(test::Visible(test::CompressText(engine, c.FileName == "x.htm" ? "x.html" : c.FileName, once)),
                  test::Visible(once))
            << c.Name;
    }
}

// ------------------------------------------------------------ style sheets

std::vector<CompressCase> StyleCases() {
    // Style rows without flags. Space goes around braces, commas and semicolons, and before a
    // property's colon. It stays before a ':' that starts a pseudo-class (div ::selection) and
    // around the child combinator '>'. Comments are ordinary text, and strings keep their bytes.
    std::vector<CompressCase> cases = {
        {"Separators", "a { color : red ; }", "a{color:red;}"},
        {"AfterComma", "a,  b", "a,b"},
        {"LineBreaks", "h1\r\n{\r\n\tmargin: 0;\r\n}", "h1{margin:0;}"},
        {"ChildCombinatorStays", "a > b", "a > b"},
        {"CommentsAreText", "a { /* note */ }", "a{/* note */}"},
        // Strings are data: copied byte for byte.
        {"StringKeepsItsSpaces", "p:after { content: \"x  y\" }", "p:after{content:\"x  y\"}"},
        {"UrlString", "a { background : url(\"my  file.png\") }", "a{background:url(\"my  file.png\")}"},
        {"AttributeSelectorString", "a[title=\"x  y\"] { b : c }", "a[title=\"x  y\"]{b:c}"},
        {"SeparatorsInString", "p { content : \"a, b\" ; }", "p{content:\"a, b\";}"},
        {"ApostropheString", "p { content : 'a : b' }", "p{content:'a : b'}"},
        {"EscapedQuoteInString", "p{content:\"a\\\"  b\"  }", "p{content:\"a\\\"  b\"}"},
        {"EscapedLineBreakInString", "p{content:\"a\\\n  b\"}", "p{content:\"a\\\n  b\"}"},
        // An unescaped line break ends a string; the next line stays out of it.
        {"LineBreakEndsAString", "p{content:\"a\n}\nq{color : red}", "p{content:\"a\n}q{color:red}"},
        {"QuoteInCommentOpensNoString", "/* don't */ a { b : c }", "/* don't */ a{b:c}"},
        {"FinalSpaceStaysInAFile", "a b ", "a b "},
        {"PseudoElementAfterSpace", "div ::selection { x : y }", "div ::selection{x:y}"},
        {"PseudoClassAfterSpace", ".x :not(.y) { }", ".x :not(.y){}"},
        {"ValidAfterSpace", ".was-validated :valid{a:b}", ".was-validated :valid{a:b}"},
        {"PropertyColon", "color : red", "color:red"},
        {"ColonBeforeClosingBrace", "a { b : c }", "a{b:c}"},
        {"SeveralSelectorColons", "a :hover , b :focus { c : d ; e : f }", "a :hover,b :focus{c:d;e:f}"},
        // A '<' opens no tag in a sheet: the strings and escapes after it keep their meaning.
        {"StringAfterLess", "@media (width<600px){a[title=\"x  y\"]{color:red}}",
         "@media (width<600px){a[title=\"x  y\"]{color:red}}"},
        {"EscapeAfterLess", "@media (width<600px){.a\\  .b{c:d}}", "@media (width<600px){.a\\  .b{c:d}}"},
        {"LessThenGreaterInString", "a<b{content:\">  x\"}", "a<b{content:\">  x\"}"},
        // An empty custom property keeps the SPACE browsers need to read it.
        {"EmptyCustomProperty", ":root { --x: ; --y :  }", ":root{--x: ;--y: }"},
        {"EmptyCustomPropertyLineBreak", "a{--x:\n;b: ;}", "a{--x: ;b:;}"},
        {"CustomPropertyWithValue", "a{--x: 1px ;--y:a}", "a{--x:1px;--y:a}"},
    };
    // Every row above is a whole .css file, so the default FileName is replaced after the rows are
    // built.
    for (CompressCase& c : cases) c.FileName = "x.css";
    // Comments removed (tfStyleComments), "/*!" comments kept (tfKeepLicense).
    const std::uint32_t removed = tfStyleComments, licence = tfStyleComments | tfKeepLicense;
    const std::pair<CompressCase, std::uint32_t> commentRows[] = {
        {{"CommentsRemoved", "a { /* note */ color : red } /* end */", "a{color:red}"}, removed},
        {{"CommentBetweenSpaces", "a /* x */ b", "a b"}, removed},
        {{"CommentBeforeColon", "a/* x */:hover{}", "a:hover{}"}, removed},
        {{"CommentBetweenWordsLeavesEmptyComment", "a{margin:1px/* x */2px}", "a{margin:1px/**/2px}"}, removed},
        {{"CommentInStringStays", "a{content:\"/* x */\"}", "a{content:\"/* x */\"}"}, removed},
        {{"SlashStarSlashIsNoComment", "/*/ a */b", "b"}, removed},
        {{"UnclosedCommentRunsToTheEnd", "a{}/* x", "a{}"}, removed},
        {{"CommentAfterLess", "@media (width<600px){a{b:c}}/* x */d{}", "@media (width<600px){a{b:c}}d{}"},
         removed},
        {{"LicenceRemovedWithoutKeep", "/*! v1 */a{}", "a{}"}, removed},
        {{"LicenceKept", "/*! v1  (c) */\na { }", "/*! v1  (c) */ a{}"}, licence},
        {{"LicenceKeptWithoutRemoval", "/*!  x  */ a { }", "/*!  x  */ a{}"}, tfKeepLicense},
    };
    // The structured binding copies each pair, so setting FileName and WholeFileFlags leaves
    // commentRows untouched.
    for (auto [c, flags] : commentRows) {
        c.FileName = "x.css";
        c.WholeFileFlags = flags;
        cases.push_back(c);
    }
    // Escapes, strings and comments read as a browser reads them. Classic
    // (comments are text), then with comments removed and licences kept.
    const struct {
        const char* Name;
        std::string Input, Classic, Modern;
    } bothRows[] = {
        {"CommentBetweenNameAndParenthesis", "a/**/(x){}", "a/**/(x){}", "a/**/(x){}"},
        {"CommentBetweenSlashAndStar", "a//**/*b{}", "a//**/*b{}", "a//**/*b{}"},
        {"CommentBeforeParenthesisAfterSpace", "a /**/(x){}", "a /**/(x){}", "a (x){}"},
        {"EscapedSpaceThenDescendant", ".x\\  .y{}", ".x\\  .y{}", ".x\\  .y{}"},
        {"EscapedSpaceBeforeBrace", ".x\\  {}", ".x\\ {}", ".x\\ {}"},
        {"EscapedSpaceBeforeComma", ".x\\ ,.y{}", ".x\\ ,.y{}", ".x\\ ,.y{}"},
        {"EscapedColonThenDescendant", ".a\\: b{}", ".a\\: b{}", ".a\\: b{}"},
        {"EscapedQuoteOpensNoString", ".a\\\"  b{}", ".a\\\" b{}", ".a\\\" b{}"},
        {"HexEscapeKeepsItsSpace", ".\\31 {}", ".\\31 {}", ".\\31 {}"},
        {"HexEscapeThenDescendant", ".\\31  .y{}", ".\\31  .y{}", ".\\31  .y{}"},
        {"HexEscapeEndedByCrLf", ".\\31\r\n.y{}", ".\\31\r\n.y{}", ".\\31\r\n.y{}"},
        {"HexEscapeThenDigit", ".\\31 0 {}", ".\\31 0{}", ".\\31 0{}"},
        {"BackslashAtLineEnd", ".x\\\n  .y{}", ".x\\\n.y{}", ".x\\\n.y{}"},
        {"SelectorColonBeforeStringWithSemicolon", ".a :hover[t=\";\"] {}", ".a :hover[t=\";\"]{}",
         ".a :hover[t=\";\"]{}"},
        {"SelectorColonBeforeCommentWithSemicolon", ".a :hover/*;*/ {}", ".a :hover/*;*/{}", ".a :hover{}"},
        {"PropertyColonBeforeStringWithBrace", "a{b :'{';c:d}", "a{b:'{';c:d}", "a{b:'{';c:d}"},
        {"ColonInCommentTextBeforeQuote", "/* a : b' */ x{}", "/* a :b' */ x{}", " x{}"},
        {"UrlHoldsNoComment", "a{b:url(x/*y*/z.png)}", "a{b:url(x/*y*/z.png)}", "a{b:url(x/*y*/z.png)}"},
        {"UrlStartingWithComment", "a{b:URL( /*y*/z.png)}", "a{b:URL( /*y*/z.png)}", "a{b:URL( /*y*/z.png)}"},
        {"UrlTwoComments", "a{b:url(x/*y*/z/*w*/.png)}", "a{b:url(x/*y*/z/*w*/.png)}",
         "a{b:url(x/*y*/z/*w*/.png)}"},
        {"CommentAfterQuotedUrl", "a{b:url( \"x\" /*y*/)}", "a{b:url( \"x\" /*y*/)}", "a{b:url( \"x\" )}"},
        {"CommentAfterUrl", "a{b:url(x)/*y*/c}", "a{b:url(x)/*y*/c}", "a{b:url(x)c}"},
        {"CommentInOtherFunction", "a{b:myurl(x/*y*/z)}", "a{b:myurl(x/*y*/z)}", "a{b:myurl(x/**/z)}"},
    };
    for (const auto& row : bothRows) {
        cases.push_back({row.Name, row.Input, row.Classic, 0, {}, 0, "x.css"});
        // The second case of each row has "CommentsRemoved" added to its name.
        CompressCase modern{std::string(row.Name) + "CommentsRemoved", row.Input, row.Modern, 0, {}, 0, "x.css"};
        modern.WholeFileFlags = licence;
        cases.push_back(modern);
    }
    const std::uint32_t styleBlock = tfStyleSheet | tfStyleComments | tfKeepLicense;
    cases.push_back({"CommentRemovedInBlock", "<style> a{} /* x */ </style>", "<style> a{}</style>", 0,
                     {{"STYLE", styleBlock}}});
    // An unclosed comment ends at the closing tag, which still closes the block, so the markup
    // after it is kept.
    cases.push_back({"CommentRunsToTheClosingTag", "<style>a{}/* x </style><p>y", "<style>a{}</style><p>y", 0,
                     {{"STYLE", styleBlock}}});
    // Unlike a script block, a </style> inside a string ends the block. The rest, "  <p>x\"}", is
    // markup, and its two spaces become one.
    cases.push_back({"ClosingTagInStringEndsTheBlock", "<style>p{content:\"</style>  <p>x\"}",
                     "<style>p{content:\"</style> <p>x\"}", 0, {{"STYLE", styleBlock}}});
    cases.push_back({"StringAfterLessInBlock", "<style>@media (width<600px){a[title=\"x  y\"]{b:c}}</style>",
                     "<style>@media (width<600px){a[title=\"x  y\"]{b:c}}</style>", 0, {{"STYLE", styleBlock}}});
    // "</b" inside the sheet is not the closing tag, but "</style >" with a space is.
    cases.push_back({"LessSlashInBlock", "<style>a</b{c:\"x  y\"}</style >x",
                     "<style>a</b{c:\"x  y\"}</style >x", 0, {{"STYLE", styleBlock}}});
    // Under the built-in rules, a page's style block gets the sheet pass, and the space before
    // </style> goes.
    cases.push_back({"StyleBlockInPage", "<style> a { b : c } </style>", "<style> a{b:c}</style>", 0, {}, 0, "x.htm",
                     true});
    // The two spaces between </style> and <p> are removed entirely, not shrunk to one.
    cases.push_back({"StyleBlockClosingTagGetsRule", "<style>a{}</style>  <p>x", "<style>a{}</style><p>x", 0, {}, 0,
                     "x.htm", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Styles, CompressTable, testing::ValuesIn(StyleCases()), CaseName);

// ------------------------------------------------------------ a whole page

TEST(Compress, BuiltInRulesOnAPage) {
    // The built-in rules drop the doctype, the meta tag and the comment, and remove the whitespace
    // between tags. They write strong and em as B and I, unquote the class value and shrink the
    // text run to one space. Inside pre, only the two spaces before </pre> become one.
    const std::string page =
        "<!DOCTYPE html>\r\n<html>\r\n  <head>\r\n    <meta name=\"generator\" content=\"x\">\r\n"
        "    <title>Site</title>\r\n  </head>\r\n  <body>\r\n    <!-- nav -->\r\n"
        "    <p class=\"intro\">Hello   <strong>world</strong>, <em>again</em>.</p>\r\n"
        "    <pre>  keep   this  </pre>\r\n  </body>\r\n</html>\r\n";
    TTrimora engine("");
    test::LoadBuiltInRules(engine);
    EXPECT_EQ(test::CompressText(engine, "index.htm", page),
              "<html><head><title>Site</title></head><body><p class=intro>Hello <B>world</B>, <I>again</I>.</p>"
              "<pre>  keep   this </pre></body></html>");
}


// Tags are looked up through a cache of short names: a page with more names
// than it holds, names of every length up to a tag name's ten bytes, closing
// tags, mixed case and names that are not tags must each get their own rule.
TEST(Compress, EveryTagNameGetsItsOwnRuleWhateverWasLookedUpBefore) {
    // Each name is replaced by "R" and its position in the sorted list.
    std::vector<TestTag> tags;
    std::vector<std::string> names;
    for (int n = 0; n < 300; ++n) {
        // "T0".."T299" and, for every tenth, longer names of 7 to 10 bytes.
        std::string name = "T" + std::to_string(n);
        // For n = 13, the string holds 4 + 1 = 5 X's, and substr keeps up to 9 - 3 = 6 of them,
        // giving "T13XXXXX". The longer name takes the place of the plain one.
        if (n % 10 == 3) name += std::string(static_cast<std::size_t>(4 + n % 4), 'X').substr(0, 9 - name.size());
        names.push_back(name);
    }
    // The sort fixes the index n used in each "R" name. The same index picks names in the page
    // loop, so both sides agree.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (std::size_t n = 0; n < names.size(); ++n)
        tags.push_back({names[n], tfReplaceTag, "R" + std::to_string(n)});
    TTrimora engine("");
    test::BuildTree(engine, 0, 0, tags);

    // A fixed seed gives the same page on every run.
    std::mt19937 random(11);
    std::string page, expected;
    for (int round = 0; round < 5000; ++round) {
        // The 20 values past the list give names such as "Q305X", which match no tag and must be
        // written unchanged.
        const std::size_t n = random() % (names.size() + 20);
        std::string name = n < names.size() ? names[n] : "Q" + std::to_string(n) + "X";  // no such tag
        // Each capital is lowered with a chance of one half, so the case must not affect the
        // lookup, while the replacement is written in its own case.
        for (char& c : name)
            if (random() % 2 != 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        const std::string written = n < names.size() ? "R" + std::to_string(n) : name;
        // The opening and the closing tag of each pair must both be replaced.
        page += "<" + name + " a=1>x</" + name + ">";
        expected += "<" + written + " a=1>x</" + written + ">";
    }
    // The same engine runs both modes, so the byte-at-a-time run comes after the fast run has
    // filled the cache.
    for (bool fastPaths : {true, false}) {
        engine.SetFastPathsForTesting(fastPaths);
        ASSERT_EQ(test::CompressText(engine, "x.htm", page), expected) << (fastPaths ? "" : "byte at a time");
    }
}


// Sub tags' patterns are kept ready per pass in a small cache: with more sub
// tags than it holds, nested ones, patterns of every shape and attributes in
// any case, each tag must still get the rule the plain lookup gives.
TEST(Compress, EverySubTagRuleIsTheOneTheLookupGives) {
    // snprintf fills each shape with a number. The shape is chosen from n plus the tag name's
    // length, so DIV, SPAN and A use the shapes in different orders.
    const char* const shapes[] = {"*k%d*", "*K%d?*", "*k%d", "k%d*", "*=?k%d?*", "*k%d**", "?*k%d*"};
    std::vector<TestTag> tags;
    int replacement = 0;
    for (const char* name : {"DIV", "SPAN", "A"}) {
        TestTag tag{name, 0};
        for (int n = 0; n < 14; ++n) {
            char pattern[32];
            // For DIV (3 bytes) and n = 2, the index is (2 + 3) % 7 = 5, so the shape "*k%d**"
            // gives the pattern "*k2**".
            std::snprintf(pattern, sizeof pattern, shapes[(n + tag.Name.size()) % std::size(shapes)], n);
            // Each sub tag gets its own replacement, S0, S1 and so on. The ones with n = 0, 5 and
            // 10 also get a nested "*deep*" sub tag with a replacement of its own.
            TestTag sub{pattern, tfReplaceTag, "S" + std::to_string(replacement++)};
            if (n % 5 == 0) sub.SubTags.push_back({"*deep*", tfReplaceTag, "S" + std::to_string(replacement++)});
            tag.SubTags.push_back(sub);
        }
        tags.push_back(tag);
    }
    TTrimora engine("");
    test::BuildTree(engine, 0, 0, tags);
    // The expected rule comes from a second tree built from the same tags. It is copied and
    // sorted, and FindTag looks it up directly, not through the engine's pass.
    const TRuleTree rules = test::MakeTree(0, 0, tags);
    TRuleTree sorted = rules.Copy();
    sorted.SortAllTags();

    std::mt19937 random(21);
    std::string page, expected;
    for (int round = 0; round < 4000; ++round) {
        const std::string name = round % 3 == 0 ? "div" : round % 3 == 1 ? "Span" : "a";
        std::string attributes;
        // Zero to three words, each " =k" or " K" followed by a number from 0 to 15, and sometimes
        // " DEEP".
        for (int words = static_cast<int>(random() % 4); words > 0; --words) {
            attributes += random() % 2 ? " =k" : " K";
            attributes += std::to_string(random() % 16);
            if (random() % 6 == 0) attributes += " DEEP";
        }
        // The pass reads the attributes from after the space that ends the name.
        const std::string attrText = attributes.empty() ? "" : attributes.substr(1);
        const TagProp* rule = FindTag(sorted.Formats[0].Children, NormalizeTagName(name), attrText);
        // With no rule, or a rule whose replacement is empty, the tag is written with the name as
        // given.
        const std::string written = rule != nullptr && !rule->ReplaceWith.View().empty() ? rule->ReplaceWith.Str() : name;
        page += "<" + name + attributes + ">x";
        expected += "<" + written + attributes + ">x";
    }
    // As in the test above, one engine runs both modes, so the second run starts with the cache
    // that the first one left.
    for (bool fastPaths : {true, false}) {
        engine.SetFastPathsForTesting(fastPaths);
        ASSERT_EQ(test::CompressText(engine, "x.htm", page), expected) << (fastPaths ? "" : "byte at a time");
    }
}

}  // namespace
}  // namespace trimora
