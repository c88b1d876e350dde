/*
 * Tests a JavaScript lexer by turning the tokens it reads from a source into a short string per
 * token and comparing that string with an expected one. A parameterised table covers valid and
 * failing inputs in script or module mode, and each row runs through the same Tokens helper.
 * Separate tests check three more things: regular-expression rescanning on the parser's request,
 * save-and-restore lookahead with its licence-comment list, and the UTF-8 well-formedness check.
 */
#include "js_lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace trimora::js {
namespace {

// The tokens of a source, one word each: N:name, S:string value, #:number,
// B:bigint, T:template raw text ("T(" a head), P:private name, and
// punctuators as written; "|" marks a line break before a token, "~" a name
// spelt with escapes, "°" a legacy octal literal. A lexing error ends the
// list with "error: …".
std::string Tokens(const std::string& source, bool module = false) {
    Lexer lexer(source, module);
    std::string out;
    // Next is called once before the first test so that Current holds a token; the loop stops
    // either at End or as soon as Failed is set, which leaves the error to be added after the
    // loop.
    for (lexer.Next(); !lexer.Failed() && lexer.Current().Kind != Tok::End; lexer.Next()) {
        const Token& token = lexer.Current();
        if (!out.empty()) out += ' ';
        // The markers are written in a fixed order before the kind prefix, so a legacy octal
        // number 017 reads "°#:15" and an escaped name on a new line would read "|~N:…".
        if (token.NewlineBefore) out += '|';
        if (token.Escaped) out += '~';
        if (token.LegacyOctal) out += "°";
        switch (token.Kind) {
            case Tok::Name: out += "N:" + token.Value; break;
            case Tok::PrivateName: out += "P:" + token.Value; break;
            case Tok::String: out += "S:" + token.Value; break;
            case Tok::BigInt: out += "B:" + token.Value; break;
            case Tok::Template: out += "T:" + token.Raw; break;
            case Tok::TemplateHead: out += "T(:" + token.Raw; break;
            case Tok::Number: {
                char number[32];
                // %.17g gives enough digits to tell doubles apart and drops trailing zeros, so 31
                // prints as "31", .5 as "0.5" and 1E-2 as "0.01".
                std::snprintf(number, sizeof number, "#:%.17g", token.Number);
                out += number;
                break;
            }
            // Punctuators and any other kind are shown as their exact source text, taken from the
            // Start to End byte range, so ">>>=" appears as written.
            default: out += source.substr(token.Start, token.End - token.Start); break;
        }
    }
    // A space goes before the error only when tokens came first, giving "N:a error: unterminated
    // comment" but a bare "error: unterminated string".
    if (lexer.Failed()) out += (out.empty() ? "" : " ") + std::string("error: ") + lexer.Error();
    return out;
}

// Name becomes the gtest case name through the lambda at the end of the instantiation, so each
// Name must be unique and usable as an identifier.
struct LexCase {
    std::string Name;
    std::string Source;
    std::string Expected;
    // False means the source is lexed as a script; in this table only the
    // HtmlCommentsAreOperatorsInModules row sets it, and there "<!--" splits into ordinary
    // operators.
    bool Module = false;
};

class LexTable : public testing::TestWithParam<LexCase> {};

TEST_P(LexTable, ReadsTokensAsABrowser) {
    const LexCase& row = GetParam();
    EXPECT_EQ(Tokens(row.Source, row.Module), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, LexTable,
    testing::Values(
        LexCase{"LongestPunctuator", "a>>>=b>>=c>>d>=e", "N:a >>>= N:b >>= N:c >> N:d >= N:e"},
        LexCase{"LogicalAssignment", "a?\?=b||=c&&=d**=e", "N:a ?\?= N:b ||= N:c &&= N:d **= N:e"},
        LexCase{"OptionalChainIsNotConditionalBeforeDigit", "a?.b:a?.5:0", "N:a ?. N:b : N:a ? #:0.5 : #:0"},
        LexCase{"SpreadAndArrow", "(...a)=>a", "( ... N:a ) => N:a"},
        LexCase{"NumbersOfEveryBase", "0x1F 0o17 0b11 1_000 1e3 .5 5. 1E-2",
                "#:31 #:15 #:3 #:1000 #:1000 #:0.5 #:5 #:0.01"},
        LexCase{"LegacyOctalAndNonOctalDecimal", "017 08 09.5", "°#:15 °#:8 °#:9.5"},
        LexCase{"BigInts", "10n 0x1fn 1_0n", "B:10 B:0x1f B:10"},
        LexCase{"StringEscapes", "'\\x41\\u{42}\\u0043\\n' \"a\\\nb\"", "S:ABC\n S:ab"},
        LexCase{"LegacyOctalEscape", "'\\101\\0'", std::string("°S:A") + '\0'},
        LexCase{"NonOctalEscapeIsTheDigit", "'\\8'", "°S:8"},
        LexCase{"SurrogatePairEscapesJoin", "'\\uD83D\\uDE00'", "S:\xF0\x9F\x98\x80"},
        LexCase{"TemplateHead", "`a${b", "T(:a N:b"},
        LexCase{"TemplateRawKeepsEscapesCrLfBecomesLf", "`\\n\r\nx`", "T:\\n\nx"},
        LexCase{"InvalidTemplateEscapeIsNoError", "`\\unicode`", "T:\\unicode"},
        LexCase{"PrivateNames", "this.#x in #y", "N:this . P:x N:in P:y"},
        LexCase{"EscapedNames", "\\u0061b \\u{63}d", "~N:ab ~N:cd"},
        LexCase{"UnicodeNames", "ünï ℮ ゲーム x\xE2\x80\x8D", "N:ünï N:℮ N:ゲーム N:x\xE2\x80\x8D"},
        LexCase{"LineBreaksMarked", "a\nb\r\nc\xE2\x80\xA8" "d /* \n */ e", "N:a |N:b |N:c |N:d |N:e"},
        LexCase{"CommentsSkipped", "a // b\n/* c */ d", "N:a |N:d"},
        LexCase{"HtmlCommentsInScripts", "a <!-- b\n--> c\nd", "N:a |N:d"},
        LexCase{"HtmlCommentCloseOnlyAtLineStart", "a --> b", "N:a -- > N:b"},
        LexCase{"HtmlCommentsAreOperatorsInModules", "a <!-- b", "N:a < ! -- N:b", true},
        LexCase{"Hashbang", "#!/usr/bin/env node\nx", "|N:x"},
        LexCase{"UnicodeSpaces", "a\xC2\xA0" "b\xE3\x80\x80" "c\xEF\xBB\xBF" "d", "N:a N:b N:c N:d"},
        LexCase{"KeywordsAreNames", "if in instanceof", "N:if N:in N:instanceof"},
        // errors
        LexCase{"UnterminatedString", "'abc", "error: unterminated string"},
        LexCase{"LineBreakInString", "'a\nb'", "error: unterminated string"},
        LexCase{"UnterminatedComment", "a /* b", "N:a error: unterminated comment"},
        LexCase{"NameAfterNumber", "3in", "error: a name follows a number"},
        LexCase{"SeparatorAfterPrefix", "0x_1", "error: misplaced numeric separator"},
        LexCase{"TrailingSeparator", "1_", "error: misplaced numeric separator"},
        LexCase{"SeparatorInLegacyOctal", "0_1", "error: misplaced numeric separator"},
        LexCase{"BigIntWithFraction", "1.5n", "error: invalid BigInt literal"},
        LexCase{"BigIntLegacyOctal", "017n", "error: invalid BigInt literal"},
        LexCase{"MissingExponent", "1e", "error: missing exponent"},
        LexCase{"MissingHexDigits", "0x", "error: missing digits"},
        LexCase{"BadHexEscape", "'\\x4'", "error: invalid \\x escape"},
        LexCase{"CodePointTooLarge", "'\\u{110000}'", "error: invalid \\u escape"},
        LexCase{"EscapeThatIsNoName", "\\u0020", "error: invalid escape in a name"},
        LexCase{"HashWithoutName", "# x", "error: '#' without a name"},
        LexCase{"UnexpectedCharacter", "a \x01", "N:a error: unexpected character"}),
    [](const testing::TestParamInfo<LexCase>& param) { return param.param.Name; });

TEST(JsLexer, RegExpIsReadWhenTheParserAsks) {
    // The lexer cannot tell division from a regular expression on its own, so it first yields
    // Slash. RescanRegExp then rereads from that slash, putting the body in Value and the flags in
    // Raw. The "/" inside the class [/] and the escaped "\/" do not end the body.
    Lexer lexer("/[/]+\\//gi / 2", false);
    lexer.Next();
    ASSERT_EQ(lexer.Current().Kind, Tok::Slash);
    lexer.RescanRegExp();
    EXPECT_EQ(lexer.Current().Kind, Tok::RegExp);
    EXPECT_EQ(lexer.Current().Value, "[/]+\\/");
    EXPECT_EQ(lexer.Current().Raw, "gi");
    // Scanning carries on after the flags, so the division slash that follows is an ordinary token
    // again.
    lexer.Next();
    EXPECT_EQ(lexer.Current().Kind, Tok::Slash);
}

TEST(JsLexer, LookaheadPutsTheStateBack) {
    Lexer lexer("a /* @license x */ b c", false);
    lexer.Next();
    // Save captures the position right after "a"; the two Next calls that follow read past the
    // licence comment and "b" before Restore winds back.
    const auto saved = lexer.Save();
    lexer.Next();
    lexer.Next();
    lexer.Restore(saved);
    EXPECT_EQ(lexer.Current().Value, "a");
    lexer.Next();
    EXPECT_EQ(lexer.Current().Value, "b");
    // the licence comment read twice is kept once
    EXPECT_EQ(lexer.Licences.size(), 1u);
}

TEST(JsLexer, WellFormedUtf8) {
    // The accepted string mixes 1-, 2-, 3- and 4-byte sequences, including U+2028. Each rejected
    // case shows a different way a sequence can be malformed.
    EXPECT_TRUE(IsWellFormedUtf8("a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsWellFormedUtf8("\xE9t\xE9"));          // Latin-1
    EXPECT_FALSE(IsWellFormedUtf8("\xED\xA0\x80"));       // a surrogate
    EXPECT_FALSE(IsWellFormedUtf8("\xC0\xAF"));           // overlong
    EXPECT_FALSE(IsWellFormedUtf8("\xF4\x90\x80\x80"));   // beyond U+10FFFF
    EXPECT_FALSE(IsWellFormedUtf8("\xE2\x80"));           // cut short
}

}  // namespace
}  // namespace trimora::js
