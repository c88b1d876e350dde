/*
 * A JavaScript tokenizer over a UTF-8 source view. The constructor skips a byte order mark and
 * records a hashbang line; each Next then skips whitespace and comments, keeping licence comments,
 * and dispatches on the first byte to a punctuator or to ReadName, ReadNumber, ReadString or
 * ReadTemplate, which fill Tok_ with kind, span, decoded value and flags. Tokens whose reading
 * depends on the parser's context, a regular expression after '/' and a template continuation
 * after '}', are re-read on request by RescanRegExp and RescanTemplateContinuation, both
 * restarting from Tok_.Start. Errors are sticky: Fail keeps only the first message and offset, and
 * once Failed() reports it, Next yields End tokens. Keywords are found through a compile-time
 * index by first letter and length, and identifier characters through a byte table for ASCII and
 * the range tables of js_unicode.h beyond it.
 */
#include "js_lexer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "js_unicode.h"

namespace trimora::js {
namespace {

// One spelling and the Keyword it maps to; KeywordOf returns Word only when the whole name equals
// Text.
struct KeywordName {
    std::string_view Text;
    Keyword Word;
};

// Order here does not affect lookup, since keywordIndex regroups the entries by first letter.
// Contextual words such as as, of, get, set and async are included, so KeywordOf reports them too
// and callers decide reservedness with IsReservedWord and IsStrictReservedWord.
constexpr KeywordName keywordNames[] = {
    {"await", Keyword::Await}, {"break", Keyword::Break}, {"case", Keyword::Case},
    {"catch", Keyword::Catch}, {"class", Keyword::Class}, {"const", Keyword::Const},
    {"continue", Keyword::Continue}, {"debugger", Keyword::Debugger}, {"default", Keyword::Default},
    {"delete", Keyword::Delete}, {"do", Keyword::Do}, {"else", Keyword::Else}, {"enum", Keyword::Enum},
    {"export", Keyword::Export}, {"extends", Keyword::Extends}, {"false", Keyword::False},
    {"finally", Keyword::Finally}, {"for", Keyword::For}, {"function", Keyword::Function},
    {"if", Keyword::If}, {"import", Keyword::Import}, {"in", Keyword::In},
    {"instanceof", Keyword::Instanceof}, {"new", Keyword::New}, {"null", Keyword::Null},
    {"return", Keyword::Return}, {"super", Keyword::Super}, {"switch", Keyword::Switch},
    {"this", Keyword::This}, {"throw", Keyword::Throw}, {"true", Keyword::True}, {"try", Keyword::Try},
    {"typeof", Keyword::Typeof}, {"var", Keyword::Var}, {"void", Keyword::Void},
    {"while", Keyword::While}, {"with", Keyword::With}, {"yield", Keyword::Yield},
    {"implements", Keyword::Implements}, {"interface", Keyword::Interface}, {"let", Keyword::Let},
    {"package", Keyword::Package}, {"private", Keyword::Private}, {"protected", Keyword::Protected},
    {"public", Keyword::Public}, {"static", Keyword::Static}, {"as", Keyword::As},
    {"async", Keyword::Async}, {"from", Keyword::From}, {"get", Keyword::Get}, {"of", Keyword::Of},
    {"set", Keyword::Set}, {"target", Keyword::Target}, {"meta", Keyword::Meta},
    {"arguments", Keyword::Arguments}, {"eval", Keyword::Eval}, {"accessor", Keyword::Accessor},
};

// Byte classes for the hot scans.
enum : std::uint8_t { cOther = 0, cNameStart = 1, cNamePart = 2, cSpace = 4, cDigit = 8 };

// ASCII letters, '$' and '_' may start and continue a name; digits only continue one and also
// carry cDigit, which ReadNumber uses to refuse a digit right after a number. Line feeds are not
// cSpace, so SkipTrivia handles them apart and can set NewlineBefore; every byte from 0x80 up is
// cOther and goes to the slower Unicode paths.
constexpr std::array<std::uint8_t, 256> byteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = cNameStart | cNamePart;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = cNameStart | cNamePart;
    table['$'] = table['_'] = cNameStart | cNamePart;
    for (int c = '0'; c <= '9'; ++c) table[c] = cNamePart | cDigit;
    table[' '] = table['\t'] = table['\v'] = table['\f'] = cSpace;
    return table;
}();

// Bytes a comment's scan stops at: what may start a line terminator (LF, CR,
// E2 of U+2028 and U+2029), and '*' in a block comment.
enum : std::uint8_t { sLineBreak = 1, sStar = 2 };
// 0xE2 also leads every other character from U+2000 to U+2FFF, so a stop on it is only a candidate
// that AtLineTerminator must confirm.
constexpr std::array<std::uint8_t, 256> commentStop = [] {
    std::array<std::uint8_t, 256> table{};
    table['\n'] = table['\r'] = table[0xE2] = sLineBreak;
    table['*'] = sStar;
    return table;
}();

// Non-ASCII whitespace: no-break space, U+FEFF, the Ogham space mark, U+2000 through U+200A, the
// narrow no-break space, the medium mathematical space and the ideographic space. U+2028 and
// U+2029 are not here because SkipTrivia treats them as line terminators first.
bool IsUnicodeSpace(std::uint32_t c) {
    return c == 0xA0 || c == 0xFEFF || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Returns -1 for any non-hex byte, so callers test for a negative result before using the value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

// Keywords by first letter, so a name is compared with a handful at most.
struct KeywordIndex {
    // One more entry than letters so First[letter + 1] always bounds the last letter's run;
    // uint8_t suffices because the table holds fewer than 256 entries.
    std::array<std::uint8_t, 27> First{};  // keywordsByLetter[First[c]..First[c+1]) start with 'a' + c
    std::array<KeywordName, std::size(keywordNames)> ByLetter{};
    // The longest keywords have ten letters, so bits up to 10 are used and fit in 16 bits.
    std::array<std::uint16_t, 26> Lengths{};  // by first letter: bit n set when a keyword has n letters
};

// Built at compile time by scanning the whole table once per letter and appending matches in table
// order. For 'a' the run is await, as, async, arguments and accessor, so First[0] is 0, First[1]
// is 5, and Lengths[0] has bits 2, 5, 8 and 9 set.
constexpr KeywordIndex keywordIndex = [] {
    KeywordIndex index;
    std::size_t next = 0;
    for (int letter = 0; letter < 26; ++letter) {
        index.First[letter] = static_cast<std::uint8_t>(next);
        for (const KeywordName& entry : keywordNames)
            if (entry.Text[0] == 'a' + letter) {
                index.ByLetter[next++] = entry;
                index.Lengths[letter] |= static_cast<std::uint16_t>(1u << entry.Text.size());
            }
    }
    index.First[26] = static_cast<std::uint8_t>(next);
    return index;
}();

}  // namespace

// Three filters before any comparison: length 2 to 10, a lowercase first letter, and the length
// bitmask. For "cat" the 'c' keywords have lengths 4, 5 and 8 only, so bit 3 is clear and it
// returns at once; "count" passes the mask and is compared only with the five 'c' entries before
// returning None.
Keyword KeywordOf(std::string_view word) noexcept {
    if (word.size() < 2 || word.size() > 10 || word[0] < 'a' || word[0] > 'z') return Keyword::None;
    const int letter = word[0] - 'a';
    if (!(keywordIndex.Lengths[letter] >> word.size() & 1)) return Keyword::None;  // most names
    for (int i = keywordIndex.First[letter]; i < keywordIndex.First[letter + 1]; ++i) {
        const KeywordName& entry = keywordIndex.ByLetter[i];
        if (entry.Text.size() == word.size() && entry.Text == word) return entry.Word;
    }
    return Keyword::None;
}

// Depends on the Keyword enumerators from Break to With being declared contiguously; reordering
// the enum changes which words count as reserved.
bool IsReservedWord(Keyword keyword) noexcept {
    return keyword >= Keyword::Break && keyword <= Keyword::With;
}

// Likewise needs Implements through Static to be contiguous in the enum; Yield is tested
// separately.
bool IsStrictReservedWord(Keyword keyword) noexcept {
    return (keyword >= Keyword::Implements && keyword <= Keyword::Static) || keyword == Keyword::Yield;
}


namespace {

// Needs ranges sorted by First and not overlapping: upper_bound finds the first range starting
// above c, so only the one before it can hold c. With {0x100..0x17F} and {0x200..0x2FF}, c = 0x1A0
// lands on the second, and the first ends at 0x17F, so the result is false.
template <std::size_t N>
bool InRanges(const CodePointRange (&ranges)[N], std::uint32_t c) {
    const auto* end = ranges + N;
    const auto* found = std::upper_bound(ranges, end, c, [](std::uint32_t v, const CodePointRange& r) { return v < r.First; });
    return found != ranges && c <= (found - 1)->Last;
}

}  // namespace

bool IsIdentifierStart(std::uint32_t c) noexcept {
    if (c < 0x80) return (byteClass[c] & cNameStart) != 0;
    return InRanges(IdStartRanges, c);
}

// Besides the range table, U+200C and U+200D (zero-width non-joiner and joiner) may continue a
// name.
bool IsIdentifierPart(std::uint32_t c) noexcept {
    if (c < 0x80) return (byteClass[c] & (cNameStart | cNamePart)) != 0;
    return c == 0x200C || c == 0x200D || InRanges(IdContinueRanges, c);
}

// Keeping the size below 0xFFFFFFF0 lets every offset, plus the few bytes of lookahead added to
// it, fit in uint32_t. A too-large source is emptied after Fail, so the first Next returns End.
Lexer::Lexer(std::string_view source, bool module) : Source_(source), Module_(module) {
    if (source.size() >= 0xFFFFFFF0u) {
        Fail(0, "source too large");
        Source_ = {};
    }
    // a byte order mark is not part of the text; #! right after is a comment
    if (Source_.starts_with("\xEF\xBB\xBF")) Pos_ = 3;
    // Only checked at offset 0 or right after the BOM. The scan stops on the line terminator
    // without consuming it, so the following SkipTrivia crosses it and sets NewlineBefore for the
    // first token.
    if (Source_.substr(Pos_, 2) == "#!") {
        const std::uint32_t start = Pos_;
        while (Pos_ < Source_.size()) {
            std::uint32_t length = 0;
            if (AtLineTerminator(Pos_, length)) break;
            ++Pos_;
        }
        Hashbang = std::string(Source_.substr(start, Pos_ - start));
    }
}

// First error wins: later calls are ignored, which lets nested readers call Fail freely and unwind
// with `return Fail(...)` or `Fail(...), false`.
void Lexer::Fail(std::uint32_t offset, std::string message) {
    if (!Error_.empty()) return;
    Error_ = std::move(message);
    ErrorAt_ = offset;
}

// Decodes one UTF-8 sequence from its lead byte without checking continuation bytes or overlong
// forms; bytes past the end read as 0 and pos still advances by the full length. E2 80 A8 gives (2
// << 12) | (0 << 6) | 0x28 = 0x2028. A continuation byte or a lead byte from F8 up advances one
// byte and yields U+FFFD.
std::uint32_t Lexer::ReadCodePoint(std::uint32_t& pos) const {
    const auto byte = [&](std::uint32_t at) -> std::uint32_t {
        return at < Source_.size() ? static_cast<unsigned char>(Source_[at]) : 0u;
    };
    const std::uint32_t b0 = byte(pos);
    if (b0 < 0x80) return ++pos, b0;
    if ((b0 & 0xE0) == 0xC0) {
        const std::uint32_t c = ((b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
        pos += 2;
        return c;
    }
    if ((b0 & 0xF0) == 0xE0) {
        const std::uint32_t c = ((b0 & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        pos += 3;
        return c;
    }
    if ((b0 & 0xF8) == 0xF0) {
        const std::uint32_t c = ((b0 & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
                                ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
        pos += 4;
        return c;
    }
    ++pos;
    return 0xFFFD;
}

// LF, CR, U+2028 (E2 80 A8) and U+2029 (E2 80 A9).
bool Lexer::AtLineTerminator(std::uint32_t pos, std::uint32_t& length) const {
    if (pos >= Source_.size()) return false;
    const char c = Source_[pos];
    if (c == '\n') return length = 1, true;
    // CR LF reports length 2 so the pair counts as one line break; a lone CR is 1.
    if (c == '\r') return length = (pos + 1 < Source_.size() && Source_[pos + 1] == '\n') ? 2 : 1, true;
    if (c == '\xE2' && pos + 2 < Source_.size() && Source_[pos + 1] == '\x80' &&
        (Source_[pos + 2] == '\xA8' || Source_[pos + 2] == '\xA9'))
        return length = 3, true;
    return false;
}

// Leaves Pos_ on the terminator rather than past it, so SkipTrivia's loop crosses it next and
// records NewlineBefore.
void Lexer::SkipToLineEnd() {
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    std::uint32_t length = 0;
    for (;;) {
        while (Pos_ < size && (commentStop[static_cast<unsigned char>(Source_[Pos_])] & sLineBreak) == 0) ++Pos_;
        if (Pos_ >= size || AtLineTerminator(Pos_, length)) return;
        // Steps over an E2 that AtLineTerminator rejected, then resumes the fast scan.
        ++Pos_;  // an E2 of another character
    }
}

void Lexer::SkipTrivia() {
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    // Called from Next, NewlineBefore has just been cleared, so lineStart starts true only at
    // offset 0 and turns true at each line terminator crossed here, including those inside block
    // comments; it gates the '-->' rule below.
    bool lineStart = Pos_ == 0 || Tok_.NewlineBefore;
    while (Pos_ < size) {
        const unsigned char c = static_cast<unsigned char>(Source_[Pos_]);
        std::uint32_t length = 0;
        if (byteClass[c] & cSpace) {
            std::uint32_t pos = Pos_ + 1;  // indentation: a run of spaces
            while (pos < size && (byteClass[static_cast<unsigned char>(Source_[pos])] & cSpace)) ++pos;
            Pos_ = pos;
        } else if (AtLineTerminator(Pos_, length)) {
            Pos_ += length;
            Tok_.NewlineBefore = lineStart = true;
        } else if (c == '/' && Pos_ + 1 < size && Source_[Pos_ + 1] == '/') {
            SkipToLineEnd();
        } else if (c == '/' && Pos_ + 1 < size && Source_[Pos_ + 1] == '*') {
            const std::uint32_t start = Pos_;
            Pos_ += 2;
            for (;;) {
                while (Pos_ < size && !commentStop[static_cast<unsigned char>(Source_[Pos_])]) ++Pos_;
                if (Pos_ + 1 >= size) return Fail(start, "unterminated comment");
                // Any other stop, a lone '*' or an E2 that is not a terminator, is stepped over by
                // the else branch below.
                if (Source_[Pos_] == '*' && Source_[Pos_ + 1] == '/') break;
                // A line break inside a block comment counts as a newline before the next token,
                // as automatic semicolon insertion needs.
                if (AtLineTerminator(Pos_, length)) {
                    Pos_ += length;
                    Tok_.NewlineBefore = lineStart = true;
                } else {
                    ++Pos_;
                }
            }
            Pos_ += 2;
            // /*! … */ and comments naming @license or @preserve are kept
            const std::string_view comment = Source_.substr(start, Pos_ - start);
            // comment[2] is in range because a finished block comment has at least four bytes.
            if (comment[2] == '!' || comment.find("@license") != std::string_view::npos ||
                comment.find("@preserve") != std::string_view::npos) {
                // Appends only when the start lies past the last recorded one, keeping Licences in
                // increasing start order and never recording a comment reached a second time.
                if (Licences.empty() || start > Licences.back().first) Licences.emplace_back(start, std::string(comment));
            }
        } else if (!Module_ && c == '<' && Source_.substr(Pos_, 4) == "<!--") {
            // <!-- opens a line comment in a classic script
            SkipToLineEnd();
        } else if (!Module_ && lineStart && c == '-' && Source_.substr(Pos_, 3) == "-->") {
            // --> at the start of a line (after spaces or comments) too
            SkipToLineEnd();
        } else if (c >= 0x80) {
            std::uint32_t next = Pos_;
            const std::uint32_t cp = ReadCodePoint(next);
            if (!IsUnicodeSpace(cp)) return;
            Pos_ = next;
        } else {
            return;
        }
    }
}

void Lexer::Next() {
    // Clears the per-token flags before reading; Value and Raw are not cleared here, so only the
    // readers that set them give them meaning.
    Tok_.NewlineBefore = false;
    Tok_.Escaped = Tok_.LegacyOctal = Tok_.InvalidEscape = false;
    Tok_.Word = Keyword::None;
    SkipTrivia();
    Tok_.Start = Pos_;
    // After a failure the token is End with an empty span at the current position.
    if (Failed()) {
        Tok_.Kind = Tok::End;
        Tok_.End = Pos_;
        return;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    if (Pos_ >= size) {
        Tok_.Kind = Tok::End;
        Tok_.End = Pos_;
        return;
    }
    const char c = Source_[Pos_];
    // Returns '\0' past the end, so the lookahead below never needs its own bounds check.
    const auto at = [&](std::uint32_t offset) -> char {
        return Pos_ + offset < size ? Source_[Pos_ + offset] : '\0';
    };
    const auto punct = [&](Tok kind, std::uint32_t length) {
        Tok_.Kind = kind;
        Pos_ += length;
    };
    switch (c) {
        case '{': punct(Tok::OpenBrace, 1); break;
        case '}': punct(Tok::CloseBrace, 1); break;
        case '(': punct(Tok::OpenParen, 1); break;
        case ')': punct(Tok::CloseParen, 1); break;
        case '[': punct(Tok::OpenBracket, 1); break;
        case ']': punct(Tok::CloseBracket, 1); break;
        case ';': punct(Tok::Semicolon, 1); break;
        case ',': punct(Tok::Comma, 1); break;
        case ':': punct(Tok::Colon, 1); break;
        case '~': punct(Tok::Tilde, 1); break;
        case '@': punct(Tok::At, 1); break;
        case '.':
            // A dot before a digit starts a number such as .5.
            if (at(1) >= '0' && at(1) <= '9') {
                ReadNumber();
            } else if (at(1) == '.' && at(2) == '.') {
                punct(Tok::Ellipsis, 3);
            } else {
                punct(Tok::Dot, 1);
            }
            break;
        case '?':
            if (at(1) == '?') {
                at(2) == '=' ? punct(Tok::QuestionQuestionEqual, 3) : punct(Tok::QuestionQuestion, 2);
            } else if (at(1) == '.' && !(at(2) >= '0' && at(2) <= '9')) {
                punct(Tok::QuestionDot, 2);  // a?.5:0 is a conditional
            } else {
                punct(Tok::Question, 1);
            }
            break;
        case '<':
            if (at(1) == '<') {
                at(2) == '=' ? punct(Tok::ShiftLeftEqual, 3) : punct(Tok::ShiftLeft, 2);
            } else {
                at(1) == '=' ? punct(Tok::LessEqual, 2) : punct(Tok::Less, 1);
            }
            break;
        case '>':
            // Longest match first: ">>>=" and ">>>" are tried before ">>", which is tried before
            // ">=".
            if (at(1) == '>' && at(2) == '>') {
                at(3) == '=' ? punct(Tok::ShiftRightUnsignedEqual, 4) : punct(Tok::ShiftRightUnsigned, 3);
            } else if (at(1) == '>') {
                at(2) == '=' ? punct(Tok::ShiftRightEqual, 3) : punct(Tok::ShiftRight, 2);
            } else {
                at(1) == '=' ? punct(Tok::GreaterEqual, 2) : punct(Tok::Greater, 1);
            }
            break;
        case '=':
            if (at(1) == '>') {
                punct(Tok::Arrow, 2);
            } else if (at(1) == '=') {
                at(2) == '=' ? punct(Tok::EqualEqualEqual, 3) : punct(Tok::EqualEqual, 2);
            } else {
                punct(Tok::Equal, 1);
            }
            break;
        case '!':
            if (at(1) == '=') {
                at(2) == '=' ? punct(Tok::NotEqualEqual, 3) : punct(Tok::NotEqual, 2);
            } else {
                punct(Tok::Bang, 1);
            }
            break;
        case '+':
            if (at(1) == '+') punct(Tok::PlusPlus, 2);
            else at(1) == '=' ? punct(Tok::PlusEqual, 2) : punct(Tok::Plus, 1);
            break;
        case '-':
            if (at(1) == '-') punct(Tok::MinusMinus, 2);
            else at(1) == '=' ? punct(Tok::MinusEqual, 2) : punct(Tok::Minus, 1);
            break;
        case '*':
            if (at(1) == '*') at(2) == '=' ? punct(Tok::StarStarEqual, 3) : punct(Tok::StarStar, 2);
            else at(1) == '=' ? punct(Tok::StarEqual, 2) : punct(Tok::Star, 1);
            break;
        // '/' is always an operator here; when the parser expects an expression it calls
        // RescanRegExp to re-read it as a regular expression.
        case '/': at(1) == '=' ? punct(Tok::SlashEqual, 2) : punct(Tok::Slash, 1); break;
        case '%': at(1) == '=' ? punct(Tok::PercentEqual, 2) : punct(Tok::Percent, 1); break;
        case '^': at(1) == '=' ? punct(Tok::CaretEqual, 2) : punct(Tok::Caret, 1); break;
        case '&':
            if (at(1) == '&') at(2) == '=' ? punct(Tok::AmpersandAmpersandEqual, 3) : punct(Tok::AmpersandAmpersand, 2);
            else at(1) == '=' ? punct(Tok::AmpersandEqual, 2) : punct(Tok::Ampersand, 1);
            break;
        case '|':
            if (at(1) == '|') at(2) == '=' ? punct(Tok::BarBarEqual, 3) : punct(Tok::BarBar, 2);
            else at(1) == '=' ? punct(Tok::BarEqual, 2) : punct(Tok::Bar, 1);
            break;
        case '"':
        case '\'': ReadString(c); break;
        case '`': ReadTemplate(Pos_ + 1); break;
        // Tok_.Start keeps the '#', while ReadName stores only the name after it in Value.
        case '#':
            ++Pos_;
            ReadName(true);
            break;
        // Digits go to ReadNumber; everything else, including '\\' and non-ASCII bytes, goes to
        // ReadName, which fails with "unexpected character" when no name can start there.
        default:
            if (c >= '0' && c <= '9') {
                ReadNumber();
            } else {
                ReadName(false);
            }
            break;
    }
    Tok_.End = Pos_;
}

void Lexer::ReadName(bool privateName) {
    const std::uint32_t start = Pos_;
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    Tok_.Kind = privateName ? Tok::PrivateName : Tok::Name;
    // the common case: ASCII letters and digits only, no escapes
    {
        std::uint32_t end = Pos_;
        if (end < size && (byteClass[static_cast<unsigned char>(Source_[end])] & cNameStart)) {
            ++end;
            while (end < size && (byteClass[static_cast<unsigned char>(Source_[end])] & (cNameStart | cNamePart))) ++end;
            const unsigned char after = end < size ? static_cast<unsigned char>(Source_[end]) : 0;
            if (after != '\\' && after < 0x80) {
                Tok_.Value.assign(Source_.data() + Pos_, end - Pos_);
                Pos_ = end;
                if (!privateName) Tok_.Word = KeywordOf(Tok_.Value);
                return;
            }
        }
    }
    Tok_.Value.clear();
    bool first = true;
    while (Pos_ < size) {
        const unsigned char b = static_cast<unsigned char>(Source_[Pos_]);
        std::uint32_t cp;
        std::uint32_t next = Pos_;
        bool escaped = false;
        if (b == '\\') {
            if (Pos_ + 1 >= size || Source_[Pos_ + 1] != 'u') return Fail(Pos_, "invalid escape in a name");
            next = Pos_ + 2;
            cp = 0;
            if (next < size && Source_[next] == '{') {
                ++next;
                int digits = 0;
                while (next < size && HexValue(Source_[next]) >= 0 && cp <= 0x10FFFF) {
                    cp = cp * 16 + HexValue(Source_[next++]);
                    ++digits;
                }
                if (!digits || cp > 0x10FFFF || next >= size || Source_[next] != '}')
                    return Fail(Pos_, "invalid escape in a name");
                ++next;
            } else {
                for (int i = 0; i < 4; ++i, ++next) {
                    if (next >= size || HexValue(Source_[next]) < 0) return Fail(Pos_, "invalid escape in a name");
                    cp = cp * 16 + HexValue(Source_[next]);
                }
            }
            escaped = true;
        } else if (b < 0x80) {
            if (!(byteClass[b] & (first ? cNameStart : (cNameStart | cNamePart)))) break;
            cp = b;
            ++next;
        } else {
            cp = ReadCodePoint(next);
        }
        if (first ? !IsIdentifierStart(cp) : !IsIdentifierPart(cp)) {
            if (escaped) return Fail(Pos_, "invalid escape in a name");
            break;
        }
        if (escaped) Tok_.Escaped = true;
        AppendUtf8(Tok_.Value, cp);
        Pos_ = next;
        first = false;
    }
    // Nothing was read: the token becomes End and the lexer fails at the name's start.
    if (first) {
        Tok_.Kind = Tok::End;
        return Fail(start, privateName ? "'#' without a name" : "unexpected character");
    }
    if (!privateName) Tok_.Word = KeywordOf(Tok_.Value);
}

void Lexer::ReadNumber() {
    const std::uint32_t start = Pos_;
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    Tok_.Kind = Tok::Number;
    std::string digits;
    // Reads digits while allowing one '_' only between two digits; digits receives the digits
    // without separators. "1__2" fails at the second '_' and "1_" fails at Pos_ - 1, the trailing
    // '_'. Returns false when no digit was read, with or without a failure.
    const auto digitsWith = [&](auto isDigit) {
        // numeric separators: one '_' between two digits
        bool lastDigit = false;
        bool any = false;
        while (Pos_ < size) {
            const char c = Source_[Pos_];
            if (c == '_') {
                if (!lastDigit) return Fail(Pos_, "misplaced numeric separator"), false;
                lastDigit = false;
                ++Pos_;
                continue;
            }
            if (!isDigit(c)) break;
            digits += c;
            lastDigit = any = true;
            ++Pos_;
        }
        if (any && !lastDigit) return Fail(Pos_ - 1, "misplaced numeric separator"), false;
        return any;
    };
    const auto isDecimal = [](char c) { return c >= '0' && c <= '9'; };
    // Next calls ReadNumber only on a digit or on a '.' followed by a digit, so this byte exists.
    const char first = Source_[Pos_];
    const char second = Pos_ + 1 < size ? Source_[Pos_ + 1] : '\0';
    int radix = 10;
    if (first == '0' && (second == 'x' || second == 'X')) radix = 16;
    if (first == '0' && (second == 'o' || second == 'O')) radix = 8;
    if (first == '0' && (second == 'b' || second == 'B')) radix = 2;
    bool bigintAllowed = true;
    // Prefixed literals accumulate in a double, so hex values above 2^53 lose precision. HexValue
    // also serves binary and octal digits, which the predicate has already restricted. "0x" alone
    // fails with "missing digits", and "0x_1" fails because a separator cannot follow the prefix.
    if (radix != 10) {
        Pos_ += 2;
        const bool any = digitsWith([radix](char c) {
            if (radix == 16) return HexValue(c) >= 0;
            return c >= '0' && c < '0' + radix;
        });
        if (!any) return Fail(start, "missing digits");
        double value = 0;
        for (char c : digits) value = value * radix + HexValue(c);
        Tok_.Number = value;
    } else if (first == '0' && isDecimal(second)) {
        // legacy octal 017, or 089 read as decimal
        Tok_.LegacyOctal = true;
        bigintAllowed = false;
        ++Pos_;
        bool octal = true;
        while (Pos_ < size && isDecimal(Source_[Pos_])) {
            if (Source_[Pos_] >= '8') octal = false;
            digits += Source_[Pos_++];
        }
        if (Pos_ < size && Source_[Pos_] == '_') return Fail(Pos_, "misplaced numeric separator");
        if (octal) {
            double value = 0;
            for (char c : digits) value = value * 8 + (c - '0');
            Tok_.Number = value;
        } else {
            std::string text = digits;
            if (Pos_ < size && Source_[Pos_] == '.') {
                text += '.';
                ++Pos_;
                while (Pos_ < size && isDecimal(Source_[Pos_])) text += Source_[Pos_++];
            }
            if (Pos_ < size && (Source_[Pos_] == 'e' || Source_[Pos_] == 'E')) {
                text += 'e';
                ++Pos_;
                if (Pos_ < size && (Source_[Pos_] == '+' || Source_[Pos_] == '-')) text += Source_[Pos_++];
                if (Pos_ >= size || !isDecimal(Source_[Pos_])) return Fail(start, "missing exponent");
                while (Pos_ < size && isDecimal(Source_[Pos_])) text += Source_[Pos_++];
            }
            Tok_.Number = std::strtod(text.c_str(), nullptr);
        }
    } else {
        std::string text;
        // Rejects a separator right after a lone leading zero, as in 0_1.
        if (first == '0' && second == '_') return Fail(Pos_ + 1, "misplaced numeric separator");  // 0_1
        // A number starting with '.' has no integer part, so text starts empty.
        if (first != '.') {
            digitsWith(isDecimal);
            if (Failed()) return;
            text = digits;
            if (first == '0' && Pos_ < size && Source_[Pos_] == '_') return Fail(Pos_, "misplaced numeric separator");
        }
        // "1." is accepted with an empty fraction, since digitsWith returns false without failing,
        // and strtod reads "1." as 1; "1._5" fails at the '_'.
        if (Pos_ < size && Source_[Pos_] == '.') {
            bigintAllowed = false;
            ++Pos_;
            if (Pos_ < size && Source_[Pos_] == '_') return Fail(Pos_, "misplaced numeric separator");
            digits.clear();
            digitsWith(isDecimal);
            if (Failed()) return;
            text += '.';
            text += digits;
        }
        // Exponent digits are required: "1e" and "1e+" fail with "missing exponent".
        if (Pos_ < size && (Source_[Pos_] == 'e' || Source_[Pos_] == 'E')) {
            bigintAllowed = false;
            ++Pos_;
            text += 'e';
            if (Pos_ < size && (Source_[Pos_] == '+' || Source_[Pos_] == '-')) text += Source_[Pos_++];
            digits.clear();
            if (!digitsWith(isDecimal)) return Fail(start, "missing exponent");
            text += digits;
        }
        digits = text;
        Tok_.Number = std::strtod(text.c_str(), nullptr);
    }
    // BigInt is allowed for plain decimal integers and prefixed literals, never after a fraction,
    // exponent or leading zero. Value is the source text without the 'n' and with separators
    // erased: 1_000n gives "1000", 0x1Fn gives "0x1F"; Number still holds the double.
    if (Pos_ < size && Source_[Pos_] == 'n') {
        if (!bigintAllowed) return Fail(start, "invalid BigInt literal");
        ++Pos_;
        Tok_.Kind = Tok::BigInt;
        Tok_.Value = std::string(Source_.substr(start, Pos_ - 1 - start));
        std::erase(Tok_.Value, '_');
    }
    // 3in and 3x are refused: a name may not follow a number directly
    if (Pos_ < size) {
        std::uint32_t next = Pos_;
        const unsigned char b = static_cast<unsigned char>(Source_[Pos_]);
        if (b == '\\' || (b < 0x80 ? (byteClass[b] & (cNameStart | cDigit)) != 0 : IsIdentifierStart(ReadCodePoint(next))))
            return Fail(start, "a name follows a number");
    }
}

// Reads one escape after '\' (Pos_ on the byte after it). Template escapes
// that are not valid set `invalid` instead of failing.
bool Lexer::ReadEscape(std::string& out, bool inTemplate, bool& invalid) {
    // Returns false only after Fail; on true Pos_ is past the escape and its decoded text has been
    // appended to out. A line continuation appends nothing.
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    const std::uint32_t escapeStart = Pos_ - 1;
    if (Pos_ >= size) return Fail(escapeStart, "unterminated string"), false;
    std::uint32_t lineLength = 0;
    if (AtLineTerminator(Pos_, lineLength)) {
        Pos_ += lineLength;  // line continuation
        return true;
    }
    const char c = Source_[Pos_++];
    // In a template an invalid escape sets invalid and returns true with Pos_ just after the
    // escape letter, so "\xg" leaves 'g' to be read as ordinary text; in a string it fails at the
    // backslash.
    const auto bad = [&](const char* message) {
        if (inTemplate) {
            invalid = true;
            return true;
        }
        return Fail(escapeStart, message), false;
    };
    switch (c) {
        case 'n': out += '\n'; return true;
        case 't': out += '\t'; return true;
        case 'r': out += '\r'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'v': out += '\v'; return true;
        case 'x': {
            // Exactly two hex digits are needed; the value, 0x00 to 0xFF, is appended as a code
            // point through AppendUtf8.
            if (Pos_ + 1 >= size || HexValue(Source_[Pos_]) < 0 || HexValue(Source_[Pos_ + 1]) < 0)
                return bad("invalid \\x escape");
            AppendUtf8(out, static_cast<std::uint32_t>(HexValue(Source_[Pos_]) * 16 + HexValue(Source_[Pos_ + 1])));
            Pos_ += 2;
            return true;
        }
        case 'u': {
            std::uint32_t cp = 0;
            if (Pos_ < size && Source_[Pos_] == '{') {
                std::uint32_t p = Pos_ + 1;
                int digits = 0;
                while (p < size && HexValue(Source_[p]) >= 0 && cp <= 0x10FFFF) {
                    cp = cp * 16 + HexValue(Source_[p++]);
                    ++digits;
                }
                if (!digits || cp > 0x10FFFF || p >= size || Source_[p] != '}') return bad("invalid \\u escape");
                Pos_ = p + 1;
            } else {
                for (int i = 0; i < 4; ++i) {
                    if (Pos_ + i >= size || HexValue(Source_[Pos_ + i]) < 0) return bad("invalid \\u escape");
                    cp = cp * 16 + HexValue(Source_[Pos_ + i]);
                }
                Pos_ += 4;
                // a surrogate pair written as two escapes is one code point
                if (cp >= 0xD800 && cp <= 0xDBFF && Pos_ + 5 < size && Source_[Pos_] == '\\' && Source_[Pos_ + 1] == 'u') {
                    std::uint32_t low = 0;
                    bool ok = true;
                    for (int i = 0; i < 4; ++i) {
                        const int h = HexValue(Source_[Pos_ + 2 + i]);
                        if (h < 0) ok = false;
                        low = low * 16 + (h < 0 ? 0 : h);
                    }
                    if (ok && low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        Pos_ += 6;
                    }
                }
            }
            AppendUtf8(out, cp);
            return true;
        }
        default:
            // \0 not followed by a digit is NUL. Other digits are legacy escapes: refused in
            // templates, and in strings they set LegacyOctal.
            if (c >= '0' && c <= '9') {
                const bool nextDigit = Pos_ < size && Source_[Pos_] >= '0' && Source_[Pos_] <= '9';
                if (c == '0' && !nextDigit) {
                    out += '\0';
                    return true;
                }
                if (inTemplate) return bad("octal escape in a template");
                Tok_.LegacyOctal = true;
                // \8 and \9 are not octal and stand for the digit itself.
                if (c >= '8') {
                    out += c;
                    return true;
                }
                // up to three octal digits, at most \377
                int value = c - '0';
                // Bounds the value at 0377: \101 is 1 * 64 + 0 * 8 + 1 = 65, while \477 reads only
                // \47 = 39 and leaves the final '7' as text.
                const int maxDigits = c <= '3' ? 3 : 2;
                for (int i = 1; i < maxDigits && Pos_ < size && Source_[Pos_] >= '0' && Source_[Pos_] <= '7'; ++i)
                    value = value * 8 + (Source_[Pos_++] - '0');
                AppendUtf8(out, static_cast<std::uint32_t>(value));
                return true;
            }
            // any other character stands for itself, multi-byte ones included
            --Pos_;
            AppendUtf8(out, ReadCodePoint(Pos_));
            return true;
    }
}

// Unescaped bytes are copied without decoding, so bytes that are not UTF-8 reach Value unchanged;
// a raw LF or CR ends the string with an error, while U+2028 and U+2029 are copied as text.
void Lexer::ReadString(char quote) {
    const std::uint32_t start = Pos_++;
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    Tok_.Kind = Tok::String;
    Tok_.Value.clear();
    bool invalid = false;
    for (;;) {
        if (Pos_ >= size) return Fail(start, "unterminated string");
        const char c = Source_[Pos_];
        if (c == quote) {
            ++Pos_;
            break;
        }
        if (c == '\\') {
            ++Pos_;
            if (!ReadEscape(Tok_.Value, false, invalid)) return;
            continue;
        }
        if (c == '\n' || c == '\r') return Fail(start, "unterminated string");
        Tok_.Value += c;
        ++Pos_;
    }
    // Bytes that are not UTF-8 (a page in another encoding) and lone
    // surrogates written as escapes could not be told apart once decoded:
    // such a string is kept as written.
    Tok_.InvalidEscape = !IsWellFormedUtf8(Tok_.Value);
}

// Rejects truncated sequences, bad continuation bytes, lead bytes 80 to BF and F8 to FF, overlong
// forms, values above U+10FFFF and surrogates. C0 80 decodes to 0, below the minimum 0x80, so it
// fails; ED A0 80 decodes to 0xD800 and fails too.
bool IsWellFormedUtf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t minimum = 0, c = 0;
        if ((b0 & 0xE0) == 0xC0) length = 2, minimum = 0x80, c = b0 & 0x1F;
        else if ((b0 & 0xF0) == 0xE0) length = 3, minimum = 0x800, c = b0 & 0x0F;
        else if ((b0 & 0xF8) == 0xF0) length = 4, minimum = 0x10000, c = b0 & 0x07;
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// From just after '`' or the '}' that closes a substitution, to the next
// '${' (a head or middle) or '`' (a whole template or tail).
void Lexer::ReadTemplate(std::uint32_t start) {
    // Value is the cooked text and Raw the source text of one piece. The kind is Template when a
    // backtick ends the piece and TemplateHead when "${" does, for a head and a middle alike; the
    // parser tells a middle or tail from its context. Failure reports the offset just after the
    // opening backtick or '}'.
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    Pos_ = start;
    Tok_.Value.clear();
    Tok_.Raw.clear();
    bool invalid = false;
    for (;;) {
        if (Pos_ >= size) return Fail(start, "unterminated template");
        const char c = Source_[Pos_];
        if (c == '`') {
            Tok_.Kind = Tok::Template;
            ++Pos_;
            break;
        }
        if (c == '$' && Pos_ + 1 < size && Source_[Pos_ + 1] == '{') {
            Tok_.Kind = Tok::TemplateHead;
            Pos_ += 2;
            break;
        }
        if (c == '\\') {
            const std::uint32_t escapeStart = Pos_++;
            // An escape's raw form is the source slice, which may contain CR from a line
            // continuation; the pass below normalizes it.
            if (!ReadEscape(Tok_.Value, true, invalid)) return;
            Tok_.Raw.append(Source_.substr(escapeStart, Pos_ - escapeStart));
            continue;
        }
        // A literal CR or CR LF becomes one LF in both Value and Raw.
        if (c == '\r') {
            // CR and CR LF read as LF in both values
            Pos_ += (Pos_ + 1 < size && Source_[Pos_ + 1] == '\n') ? 2 : 1;
            Tok_.Value += '\n';
            Tok_.Raw += '\n';
            continue;
        }
        Tok_.Value += c;
        Tok_.Raw += c;
        ++Pos_;
    }
    // raw text keeps CR LF as LF (above); escapes with line breaks too
    std::string raw;
    raw.reserve(Tok_.Raw.size());
    for (std::size_t i = 0; i < Tok_.Raw.size(); ++i) {
        if (Tok_.Raw[i] == '\r') {
            raw += '\n';
            if (i + 1 < Tok_.Raw.size() && Tok_.Raw[i + 1] == '\n') ++i;
        } else {
            raw += Tok_.Raw[i];
        }
    }
    Tok_.Raw = std::move(raw);
    // Invalid escapes add nothing to Value; the flag tells the parser that the cooked text is
    // incomplete while Raw is whole.
    Tok_.InvalidEscape = invalid;
}

// Precondition: the current token is the '}' that closes a substitution, so Tok_.Start + 1 is the
// first byte of the next template piece.
void Lexer::RescanTemplateContinuation() {
    ReadTemplate(Tok_.Start + 1);
    Tok_.End = Pos_;
}

// Precondition: the current token is the '/' or '/=' that begins the literal at Tok_.Start. The
// body runs to the first '/' outside a class; classes do not nest, so in /[[]/ the second '['
// changes nothing and ']' ends the class, and /[/]/ keeps its inner '/'. A line terminator
// anywhere, even after a backslash, fails.
void Lexer::RescanRegExp() {
    const std::uint32_t start = Tok_.Start;
    const std::uint32_t size = static_cast<std::uint32_t>(Source_.size());
    Pos_ = start + 1;
    bool inClass = false;
    for (;;) {
        std::uint32_t length = 0;
        if (Pos_ >= size || AtLineTerminator(Pos_, length)) return Fail(start, "unterminated regular expression");
        const char c = Source_[Pos_];
        if (c == '\\') {
            Pos_ += 1;
            if (Pos_ >= size || AtLineTerminator(Pos_, length)) return Fail(start, "unterminated regular expression");
            // An escape skips the whole next code point, so \/ never ends the body.
            ReadCodePoint(Pos_);
            continue;
        }
        if (c == '[') inClass = true;
        else if (c == ']') inClass = false;
        else if (c == '/' && !inClass) break;
        ++Pos_;
    }
    Tok_.Kind = Tok::RegExp;
    // Value is the body without its slashes; Raw later receives the flags.
    Tok_.Value = std::string(Source_.substr(start + 1, Pos_ - start - 1));
    ++Pos_;
    const std::uint32_t flagsStart = Pos_;
    unsigned seen = 0;
    while (Pos_ < size) {
        std::uint32_t next = Pos_;
        const unsigned char b = static_cast<unsigned char>(Source_[Pos_]);
        if (b == '\\') return Fail(Pos_, "invalid regular expression flags");
        // A non-ASCII identifier character reaches the flag check with its lead byte, which is
        // never in "dgimsuyv", so it fails; a character that cannot continue a name ends the
        // flags.
        if (!IsIdentifierPart(b < 0x80 ? b : ReadCodePoint(next))) break;
        // A flag's bit is its index here, d being bit 0 through v being bit 7, and a repeated flag
        // fails.
        const std::string_view known = "dgimsuyv";
        const std::size_t bit = known.find(static_cast<char>(b));
        if (bit == std::string_view::npos || (seen & (1u << bit)))
            return Fail(Pos_, "invalid regular expression flags");
        seen |= 1u << bit;
        ++Pos_;
    }
    // Bits 5 and 7 are u and v, which may not appear together.
    if ((seen & (1u << 5)) && (seen & (1u << 7))) return Fail(flagsStart, "invalid regular expression flags");
    Tok_.Raw = std::string(Source_.substr(flagsStart, Pos_ - flagsStart));
    Tok_.End = Pos_;
}

}  // namespace trimora::js
