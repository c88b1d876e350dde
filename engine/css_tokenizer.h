/*
 * Splits style sheet text into tokens using a single byte position, pos_, that only moves forward.
 * A reader alternates SkipSpaceAndComments and Scan. Scan records where a token starts, lets
 * ScanKind pick the token by its first byte and hand off to a helper (string, numeric, ident-like
 * or url), then records where pos_ stopped. ByteAt reads 0 past the end so lookahead never goes
 * out of range, and the checks against the text's size tell the real end apart from a NUL byte in
 * the text.
 */
#pragma once

// The tokenizer of style sheets, as CSS Syntax Level 3 reads them: one token
// at a time, each a kind and a range of the text; nothing is copied or
// decoded. Whitespace and comments are skipped apart from the tokens, so a
// reader decides itself where whitespace counts. Malformed text never stops
// it: an unterminated string, url( ) or comment runs to the end.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trimora::css {

// 1 and 2 are left free for readers that hand out whitespace as tokens of
// their own; End is 0.
enum TokenKind : std::uint8_t {
    CssEnd = 0,
    // Token kinds count up one by one from 3.
    CssIdent = 3,
    CssFunction,  // a name and its '('
    CssAtKeyword,
    CssHash,
    CssString,
    CssBadString,
    CssUrl,
    CssBadUrl,
    CssDelim,
    CssNumber,
    CssPercentage,
    CssDimension,
    CssCdo,
    CssCdc,
    CssColon,
    CssSemicolon,
    CssComma,
    CssOpenSquare,
    CssCloseSquare,
    CssOpenParen,
    CssCloseParen,
    CssOpenCurly,
    CssCloseCurly,
};

// Start and End are byte offsets into the tokenizer's text, End exclusive; a CssEnd token has
// Start equal to End at the end of the text.
struct TToken {
    std::uint8_t Kind = CssEnd;
    std::size_t Start = 0;
    std::size_t End = 0;
};

// Returning 0 past the end lets scanners look several bytes ahead without bounds checks. A NUL
// inside the text also reads 0, so callers compare the index with the size where the two must
// differ.
inline std::uint8_t ByteAt(std::string_view text, std::size_t i) noexcept {
    return i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}
constexpr bool IsLetter(std::uint8_t c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool IsDecimal(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool IsHex(std::uint8_t c) noexcept { return IsDecimal(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr bool IsCssSpace(std::uint8_t c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
constexpr bool IsCssNewline(std::uint8_t c) noexcept { return c == '\n' || c == '\r' || c == '\f'; }
// NUL reads as U+FFFD, which like every non-ASCII character may stand in a name.
constexpr bool IsCssNameStart(std::uint8_t c) noexcept { return IsLetter(c) || c == '_' || c >= 0x80 || c == 0; }
// Name bytes add digits and '-' to the bytes that may start a name.
constexpr bool IsCssName(std::uint8_t c) noexcept { return IsCssNameStart(c) || IsDecimal(c) || c == '-'; }

class TTokenizer {
public:
    explicit TTokenizer(std::string_view text) noexcept : text_(text) {}

    [[nodiscard]] std::string_view Text() const noexcept { return text_; }
    [[nodiscard]] std::size_t Position() const noexcept { return pos_; }

    // Skips whitespace and comments; true when there was whitespace.
    bool SkipSpaceAndComments() noexcept {
        bool space = false;
        for (;;) {
            const std::uint8_t c = ByteAt(text_, pos_);
            if (pos_ < text_.size() && IsCssSpace(c)) {
                space = true;
                ++pos_;
            } else if (c == '/' && ByteAt(text_, pos_ + 1) == '*') {
                const std::size_t close = text_.find("*/", pos_ + 2);
                pos_ = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                return space;
            }
        }
    }

    // The token at the position (whitespace and comments skipped first by
    // the caller); CssEnd at the end of the text.
    TToken Scan() noexcept {
        TToken token;
        token.Start = pos_;
        // ScanKind moves pos_ past the token, so Start and End bracket exactly what it consumed.
        token.Kind = ScanKind();
        token.End = pos_;
        return token;
    }

    // A backslash followed by a line end is no escape. A backslash that is the last byte still
    // counts as one.
    [[nodiscard]] bool ValidEscape(std::size_t i) const noexcept {
        return ByteAt(text_, i) == '\\' && i < text_.size() &&
               !(i + 1 < text_.size() && IsCssNewline(ByteAt(text_, i + 1)));
    }

private:
    // Examples: "a", "-a", "--x" and "-\41" start an ident, while "-1" does not; ScanKind tries
    // numbers before idents in any case.
    [[nodiscard]] bool StartsIdent(std::size_t i) const noexcept {
        const std::uint8_t c = ByteAt(text_, i);
        if (i >= text_.size()) return false;
        if (c == '-') {
            const std::uint8_t n = ByteAt(text_, i + 1);
            return (i + 1 < text_.size() && (IsCssNameStart(n) || n == '-')) || ValidEscape(i + 1);
        }
        return IsCssNameStart(c) || ValidEscape(i);
    }
    // Examples: "+.5" and ".5" start a number, while "+." and "-x" do not.
    [[nodiscard]] bool StartsNumber(std::size_t i) const noexcept {
        const std::uint8_t c = ByteAt(text_, i);
        if (c == '+' || c == '-') {
            const std::uint8_t n = ByteAt(text_, i + 1);
            return IsDecimal(n) || (n == '.' && IsDecimal(ByteAt(text_, i + 2)));
        }
        if (c == '.') return IsDecimal(ByteAt(text_, i + 1));
        return IsDecimal(c) && i < text_.size();
    }
    // '\' and what it escapes: up to six hex digits and one whitespace, or one byte.
    void SkipEscape() noexcept {
        // Steps over the backslash; at the end of the text the escape is the backslash alone.
        ++pos_;
        if (pos_ >= text_.size()) return;
        if (!IsHex(ByteAt(text_, pos_))) {
            ++pos_;
            return;
        }
        // At most six hex digits are taken, then one whitespace byte (a CRLF counts as one), so
        // "\41 x" leaves pos_ at the 'x'.
        for (int k = 0; k < 6 && pos_ < text_.size() && IsHex(ByteAt(text_, pos_)); ++k) ++pos_;
        if (ByteAt(text_, pos_) == '\r' && ByteAt(text_, pos_ + 1) == '\n')
            pos_ += 2;
        else if (pos_ < text_.size() && IsCssSpace(ByteAt(text_, pos_)))
            ++pos_;
    }
    // Takes name bytes and escapes until neither follows, so escaped bytes stay inside the name.
    void SkipName() noexcept {
        for (;;) {
            if (pos_ < text_.size() && IsCssName(ByteAt(text_, pos_)))
                ++pos_;
            else if (ValidEscape(pos_))
                SkipEscape();
            else
                return;
        }
    }
    // A fraction is taken only when the '.' is followed by a digit, and an exponent only when a
    // digit, or a sign and a digit, follows the 'e'. So "1em" stops before the 'e', which then
    // becomes the unit.
    void SkipNumber() noexcept {
        if (ByteAt(text_, pos_) == '+' || ByteAt(text_, pos_) == '-') ++pos_;
        while (IsDecimal(ByteAt(text_, pos_))) ++pos_;
        if (ByteAt(text_, pos_) == '.' && IsDecimal(ByteAt(text_, pos_ + 1))) {
            pos_ += 2;
            while (IsDecimal(ByteAt(text_, pos_))) ++pos_;
        }
        const std::uint8_t e = ByteAt(text_, pos_);
        if (e == 'e' || e == 'E') {
            const std::uint8_t n = ByteAt(text_, pos_ + 1);
            if (IsDecimal(n))
                pos_ += 2;
            else if ((n == '+' || n == '-') && IsDecimal(ByteAt(text_, pos_ + 2)))
                pos_ += 3;
            else
                return;
            while (IsDecimal(ByteAt(text_, pos_))) ++pos_;
        }
    }
    // Entered after the quote. A line end not escaped ends it as a bad string
    // and stays whitespace.
    std::uint8_t ScanString(std::uint8_t quote) noexcept {
        while (pos_ < text_.size()) {
            const std::uint8_t c = ByteAt(text_, pos_);
            if (c == quote) {
                ++pos_;
                return CssString;
            }
            // The line end is not consumed, so it stays for SkipSpaceAndComments and the bad
            // string ends just before it.
            if (IsCssNewline(c)) return CssBadString;
            if (c == '\\') {
                const std::uint8_t n = ByteAt(text_, pos_ + 1);
                // A backslash that is the last byte is consumed alone, leaving the loop to end the
                // string.
                if (pos_ + 1 >= text_.size()) {
                    ++pos_;
                } else if (n == '\r' && ByteAt(text_, pos_ + 2) == '\n') {
                    pos_ += 3;
                } else if (IsCssNewline(n)) {
                    pos_ += 2;
                } else {
                    SkipEscape();
                }
                continue;
            }
            ++pos_;
        }
        // Reaching the end without a closing quote still gives CssString, the token running to the
        // end of the text.
        return CssString;
    }
    // Entered after "url(" when no quote follows.
    std::uint8_t ScanUrl() noexcept {
        while (pos_ < text_.size() && IsCssSpace(ByteAt(text_, pos_))) ++pos_;
        // Leading whitespace after "url(" was already skipped, so whitespace met here is either
        // trailing or splits the URL.
        while (pos_ < text_.size()) {
            const std::uint8_t c = ByteAt(text_, pos_);
            if (c == ')') {
                ++pos_;
                return CssUrl;
            }
            // Whitespace inside the URL is allowed only before ')' or at the end of the text;
            // "url(a b)" is a bad URL.
            if (IsCssSpace(c)) {
                while (pos_ < text_.size() && IsCssSpace(ByteAt(text_, pos_))) ++pos_;
                if (pos_ >= text_.size()) return CssUrl;
                if (ByteAt(text_, pos_) == ')') {
                    ++pos_;
                    return CssUrl;
                }
                return SkipBadUrl();
            }
            // Quotes, '(' and control bytes other than whitespace make the URL bad.
            if (c == '"' || c == '\'' || c == '(' || c <= 8 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F)
                return SkipBadUrl();
            if (c == '\\') {
                // A backslash before a line end cannot be escaped inside a URL and also makes it
                // bad.
                if (!ValidEscape(pos_)) return SkipBadUrl();
                SkipEscape();
                continue;
            }
            ++pos_;
        }
        return CssUrl;
    }
    // Consumes up to and including the next ')', stepping over escapes so that "\)" does not close
    // the URL.
    std::uint8_t SkipBadUrl() noexcept {
        while (pos_ < text_.size()) {
            if (ByteAt(text_, pos_) == ')') {
                ++pos_;
                break;
            }
            if (ValidEscape(pos_))
                SkipEscape();
            else
                ++pos_;
        }
        return CssBadUrl;
    }

    std::uint8_t ScanKind() noexcept {
        if (pos_ >= text_.size()) return CssEnd;
        const std::uint8_t c = ByteAt(text_, pos_);
        switch (c) {
            case '"':
            case '\'': ++pos_; return ScanString(c);
            // A '#' followed by a name byte or an escape becomes a hash token; a bare "#" is a
            // one-byte delim.
            case '#':
                ++pos_;
                if ((pos_ < text_.size() && IsCssName(ByteAt(text_, pos_))) || ValidEscape(pos_)) {
                    SkipName();
                    return CssHash;
                }
                return CssDelim;
            case '(': ++pos_; return CssOpenParen;
            case ')': ++pos_; return CssCloseParen;
            case '[': ++pos_; return CssOpenSquare;
            case ']': ++pos_; return CssCloseSquare;
            case '{': ++pos_; return CssOpenCurly;
            case '}': ++pos_; return CssCloseCurly;
            case ',': ++pos_; return CssComma;
            case ':': ++pos_; return CssColon;
            case ';': ++pos_; return CssSemicolon;
            // '+' and '.' start a number only when a digit follows them.
            case '+':
            case '.':
                if (StartsNumber(pos_)) return ScanNumeric();
                ++pos_;
                return CssDelim;
            // The order matters: "-1" is a number, "-->" is CDC, "-x" and "--v" are idents, and
            // anything else is a one-byte delim.
            case '-':
                if (StartsNumber(pos_)) return ScanNumeric();
                if (ByteAt(text_, pos_ + 1) == '-' && ByteAt(text_, pos_ + 2) == '>') {
                    pos_ += 3;
                    return CssCdc;
                }
                if (StartsIdent(pos_)) return ScanIdentLike();
                ++pos_;
                return CssDelim;
            case '<':
                if (text_.substr(pos_, 4) == "<!--") {
                    pos_ += 4;
                    return CssCdo;
                }
                ++pos_;
                return CssDelim;
            case '@':
                ++pos_;
                if (StartsIdent(pos_)) {
                    SkipName();
                    return CssAtKeyword;
                }
                return CssDelim;
            default: break;
        }
        // A digit starts a number. Any other byte that can start an ident, NUL and bytes of 0x80
        // or more included, goes to ScanIdentLike. Every other byte is a one-byte delim.
        if (IsDecimal(c)) return ScanNumeric();
        if (StartsIdent(pos_)) return ScanIdentLike();
        ++pos_;
        return CssDelim;
    }

    std::uint8_t ScanNumeric() noexcept {
        SkipNumber();
        // "10px" becomes a dimension, "50%" a percentage and "3" or "1e3" a number.
        if (StartsIdent(pos_)) {
            SkipName();
            return CssDimension;
        }
        if (ByteAt(text_, pos_) == '%' && pos_ < text_.size()) {
            ++pos_;
            return CssPercentage;
        }
        return CssNumber;
    }

    std::uint8_t ScanIdentLike() noexcept {
        const std::size_t start = pos_;
        SkipName();
        // A name not directly followed by '(' is a plain ident.
        if (ByteAt(text_, pos_) != '(' || pos_ >= text_.size()) return CssIdent;
        const std::string_view name = text_.substr(start, pos_ - start);
        ++pos_;
        // Matching "url" ignores case, so "URL(" also opens a URL.
        const bool url =
            name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
        if (!url) return CssFunction;
        // The look ahead past whitespace does not move pos_. When a quote follows, the token is a
        // function ending at the '(' and the whitespace is left for the caller; otherwise ScanUrl
        // starts right after the '('.
        std::size_t after = pos_;
        while (after < text_.size() && IsCssSpace(ByteAt(text_, after))) ++after;
        if (ByteAt(text_, after) == '"' || ByteAt(text_, after) == '\'') return CssFunction;
        return ScanUrl();
    }

    std::string_view text_;
    // The only state a scan changes; every scanner advances it and none moves it back.
    std::size_t pos_ = 0;
};

}  // namespace trimora::css
