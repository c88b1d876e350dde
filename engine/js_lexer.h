#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utf8.h"  // AppendUtf8: a lone surrogate takes the three-byte form

namespace trimora::js {

// Token kinds. Every IdentifierName (keywords included) is a Name; the
// parser asks for the Keyword it spells. A '/' or '/=' is handed out as an
// operator; the parser, when it wants an operand there, asks the lexer to
// read it again as a regular expression. A '}' likewise is read again as the
// middle or tail of a template when the parser is inside one.
enum class Tok : std::uint8_t {
    End, Name, PrivateName, Number, BigInt, String, Template, TemplateHead, RegExp,
    // punctuators
    OpenBrace, CloseBrace, OpenParen, CloseParen, OpenBracket, CloseBracket,
    Dot, Ellipsis, Semicolon, Comma, Question, QuestionDot, Colon, Arrow,
    Less, Greater, LessEqual, GreaterEqual, EqualEqual, NotEqual, EqualEqualEqual, NotEqualEqual,
    Plus, Minus, Star, StarStar, Slash, Percent, PlusPlus, MinusMinus,
    ShiftLeft, ShiftRight, ShiftRightUnsigned, Ampersand, Bar, Caret, Bang, Tilde,
    AmpersandAmpersand, BarBar, QuestionQuestion,
    Equal, PlusEqual, MinusEqual, StarEqual, StarStarEqual, SlashEqual, PercentEqual,
    ShiftLeftEqual, ShiftRightEqual, ShiftRightUnsignedEqual, AmpersandEqual, BarEqual, CaretEqual,
    AmpersandAmpersandEqual, BarBarEqual, QuestionQuestionEqual,
    At, Hash,
};

// Words with a meaning to the grammar; None for every other name.
enum class Keyword : std::uint8_t {
    None,
    // reserved everywhere
    Await, Break, Case, Catch, Class, Const, Continue, Debugger, Default, Delete, Do, Else, Enum,
    Export, Extends, False, Finally, For, Function, If, Import, In, Instanceof, New, Null,
    Return, Super, Switch, This, Throw, True, Try, Typeof, Var, Void, While, With, Yield,
    // reserved in strict code
    Implements, Interface, Let, Package, Private, Protected, Public, Static,
    // contextual
    As, Async, From, Get, Of, Set, Target, Meta, Arguments, Eval, Accessor,
};

Keyword KeywordOf(std::string_view word) noexcept;
// Reserved in all code (await and yield excluded: they depend on the context).
bool IsReservedWord(Keyword keyword) noexcept;
// Reserved in strict code only: implements … static, let, yield.
bool IsStrictReservedWord(Keyword keyword) noexcept;

// Well-formed UTF-8 without surrogates.
bool IsWellFormedUtf8(std::string_view text) noexcept;
bool IsIdentifierStart(std::uint32_t codePoint) noexcept;
bool IsIdentifierPart(std::uint32_t codePoint) noexcept;

struct Token {
    Tok Kind = Tok::End;
    bool NewlineBefore = false;  // a line terminator between the previous token and this one
    bool Escaped = false;        // a name spelt with \u escapes
    bool LegacyOctal = false;    // 017, 08, "\07": refused in strict code
    bool InvalidEscape = false;  // a template whose cooked value is undefined; a string to keep as written
    Keyword Word = Keyword::None;
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    double Number = 0;
    std::string Value;  // names, strings and cooked templates decoded; regexp body; bigint digits
    std::string Raw;    // templates' raw text; regexp flags
};

// Hands out one token at a time. State is a plain value: the parser copies
// it to look ahead and puts it back.
class Lexer {
public:
    Lexer(std::string_view source, bool module);

    const Token& Current() const noexcept { return Tok_; }
    void Next();
    // The current '/' or '/=' read again as a regular expression.
    void RescanRegExp();
    // The current '}' read again as the continuation of a template.
    void RescanTemplateContinuation();

    bool Failed() const noexcept { return !Error_.empty(); }
    const std::string& Error() const noexcept { return Error_; }
    std::uint32_t ErrorOffset() const noexcept { return ErrorAt_; }
    void Fail(std::uint32_t offset, std::string message);

    std::string_view Source() const noexcept { return Source_; }
    std::uint32_t Offset() const noexcept { return Pos_; }
    // Strict code refuses legacy octal literals; the parser tells the lexer
    // before it reads the tokens of a strict body.
    bool Strict = false;
    // Comments the output keeps, by source offset (a lookahead may read one twice).
    std::vector<std::pair<std::uint32_t, std::string>> Licences;
    std::string Hashbang;

    struct State {
        std::uint32_t Pos;
        Token Tok;
    };
    State Save() const { return {Pos_, Tok_}; }
    void Restore(const State& state) {
        Pos_ = state.Pos;
        Tok_ = state.Tok;
    }

private:
    void SkipTrivia();
    void SkipToLineEnd();
    void ReadName(bool privateName);
    void ReadNumber();
    void ReadString(char quote);
    void ReadTemplate(std::uint32_t start);
    bool ReadEscape(std::string& out, bool inTemplate, bool& invalid);
    std::uint32_t ReadCodePoint(std::uint32_t& pos) const;
    bool AtLineTerminator(std::uint32_t pos, std::uint32_t& length) const;

    std::string_view Source_;
    bool Module_;
    std::uint32_t Pos_ = 0;
    Token Tok_;
    std::string Error_;
    std::uint32_t ErrorAt_ = 0;
};

}  // namespace trimora::js
