// The style-sheet minifier. Two stages in one pass over windows of the sheet:
//
//   the tokenizer reads the sheet as the CSS tokenizer does into a reusable
//   vector of tokens (a kind and a range of the sheet; whitespace and removed
//   comments are flags on the token after them), a window at a time, each
//   window ending after a top-level rule or statement;
//
//   the writer walks the tokens statement by statement with a stack of open
//   blocks (rules at the top level and in @media and its kind, keyframes,
//   declarations in a rule, @font-face and the rest) and writes each token
//   with a SPACE before it only where that whitespace means something or
//   where the two tokens would otherwise run into one.
//
// Blocks are closed by rewinding the output: an empty rule is cut off
// again, and a rule merged into the one before it is moved over it. Nothing
// is allocated per token; the strings that are rewritten (numbers, colours)
// are built in small buffers on the stack.

#include "style_minify.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "tag_tree.h"

namespace trimora {

namespace {

enum Kind : std::uint8_t {
    None = 0,
    Ident,
    Function,
    AtKeyword,
    Hash,
    String,
    Url,
    Delim,
    Number,
    Percentage,
    Dimension,
    Cdo,
    Cdc,
    Colon,
    Semicolon,
    Comma,
    OpenSquare,
    CloseSquare,
    OpenParen,
    CloseParen,
    OpenCurly,
    CloseCurly,
    License,  // a "/*!" comment that stays
    End,      // the end of the sheet; its flags tell what came before it
};

constexpr std::uint8_t SpaceBefore = 1;
constexpr std::uint8_t CommentBefore = 2;

// Byte classes of the tokenizer.
constexpr std::uint8_t ClassSpace = 1;
constexpr std::uint8_t ClassNameStart = 2;  // letters, '_', non-ASCII, NUL
constexpr std::uint8_t ClassDigit = 4;
constexpr std::uint8_t ClassHex = 8;
constexpr std::uint8_t ClassName = 16;  // name start, digits, '-'
constexpr std::uint8_t ClassUrlStop = 32;  // what an unquoted url holds no more of
constexpr std::array<std::uint8_t, 256> Classes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') bits |= ClassSpace;
        if (letter || c == '_' || c >= 0x80 || c == 0) bits |= ClassNameStart | ClassName;
        if (c >= '0' && c <= '9') bits |= ClassDigit | ClassHex | ClassName;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= ClassHex;
        if (c == '-') bits |= ClassName;
        if (c == ')' || c == '\\' || c == '"' || c == '\'' || c == '(' || (c <= 0x20 && c != 0) || c == 0x7F)
            bits |= ClassUrlStop;
        table[c] = bits;
    }
    return table;
}();

bool Is(std::uint8_t c, std::uint8_t bits) noexcept { return (Classes[c] & bits) != 0; }
std::uint8_t Lower(std::uint8_t c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c | 0x20) : c; }
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(static_cast<std::uint8_t>(a[i])) != Lower(static_cast<std::uint8_t>(b[i]))) return false;
    return true;
}
bool StartsWithNoCase(std::string_view text, std::string_view start) noexcept {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}
// Where "</style" (any case) first stands in text, or npos.
std::size_t FindClosingStyle(std::string_view text) noexcept {
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1))
        if (StartsWithNoCase(text.substr(at + 2), "style")) return at;
    return std::string_view::npos;
}

// ------------------------------------------------------------ the tokenizer

class TTokenizer {
public:
    TTokenizer(std::string_view text, bool keepLicense) : text_(text), keepLicense_(keepLicense) {}

    // Appends the tokens of whole top-level blocks (up to a '}' that closes
    // one) until at least wanted tokens are there, or all of them and an End token. False when
    // the sheet cannot be read; Status and FailedAt then say why.
    bool Fill(std::vector<TStyleToken>& tokens, std::size_t wanted) {
        const std::size_t size = text_.size();
        const auto* in = reinterpret_cast<const std::uint8_t*>(text_.data());
        for (;;) {
            std::uint8_t flags = 0;
            // Whitespace and comments before the token.
            for (;;) {
                if (pos_ < size && Is(in[pos_], ClassSpace)) {
                    flags |= SpaceBefore;
                    ++pos_;
                    while (pos_ < size && Is(in[pos_], ClassSpace)) ++pos_;
                    continue;
                }
                if (pos_ + 1 < size && in[pos_] == '/' && in[pos_ + 1] == '*') {
                    const std::size_t close = text_.find("*/", pos_ + 2);
                    if (close == std::string_view::npos) return Fail(StyleMinifyStatus::BadString);
                    if (keepLicense_ && pos_ + 2 < size && in[pos_ + 2] == '!') {
                        tokens.push_back({static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(close + 2),
                                          License, flags});
                        pos_ = close + 2;
                        flags = 0;
                        continue;
                    }
                    pos_ = close + 2;
                    flags |= CommentBefore;
                    continue;
                }
                break;
            }
            if (pos_ >= size) {
                if (brackets_ != 0) return Fail(StyleMinifyStatus::Unbalanced);
                tokens.push_back({static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size), End, flags});
                return true;
            }
            const std::size_t start = pos_;
            const std::uint8_t kind = Scan(in, size);
            if (kind == None) return false;
            tokens.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_), kind, flags});
            switch (kind) {
                case OpenCurly: ++depth_; break;
                case Function:
                case OpenParen:
                case OpenSquare: ++brackets_; break;
                case CloseParen:
                case CloseSquare:
                    if (brackets_ > 0) --brackets_;
                    break;
                case CloseCurly:
                    if (depth_ > 0) --depth_;
                    if (depth_ == 0 && brackets_ == 0 && tokens.size() >= wanted) return true;
                    break;
                default: break;
            }
        }
    }

    StyleMinifyStatus Status = StyleMinifyStatus::Ok;
    std::size_t FailedAt = 0;

private:
    bool Fail(StyleMinifyStatus status) {
        Status = status;
        FailedAt = pos_;
        return false;
    }
    std::uint8_t At(std::size_t i) const noexcept {
        return i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : 0;
    }
    bool ValidEscape(std::size_t i) const noexcept {
        return i + 1 < text_.size() && text_[i] == '\\' && At(i + 1) != '\n' && At(i + 1) != '\r' && At(i + 1) != '\f';
    }
    bool StartsIdent(std::size_t i) const noexcept {
        if (i >= text_.size()) return false;
        const std::uint8_t c = At(i);
        if (c == '-') return (i + 1 < text_.size() && (Is(At(i + 1), ClassNameStart) || At(i + 1) == '-')) ||
                             ValidEscape(i + 1);
        return Is(c, ClassNameStart) || ValidEscape(i);
    }
    bool StartsNumber(std::size_t i) const noexcept {
        std::uint8_t c = At(i);
        if (c == '+' || c == '-') c = At(++i);
        if (c == '.') return Is(At(i + 1), ClassDigit) && i + 1 < text_.size();
        return Is(c, ClassDigit) && i < text_.size();
    }
    void SkipEscape() noexcept {
        ++pos_;  // the backslash
        if (!Is(At(pos_), ClassHex) || pos_ >= text_.size()) {
            ++pos_;
            return;
        }
        for (int k = 0; k < 6 && pos_ < text_.size() && Is(At(pos_), ClassHex); ++k) ++pos_;
        if (At(pos_) == '\r' && At(pos_ + 1) == '\n')
            pos_ += 2;
        else if (pos_ < text_.size() && Is(At(pos_), ClassSpace))
            ++pos_;
    }
    void SkipName() noexcept {
        const auto* in = reinterpret_cast<const std::uint8_t*>(text_.data());
        for (;;) {
            while (pos_ < text_.size() && Is(in[pos_], ClassName)) ++pos_;
            if (!ValidEscape(pos_)) return;
            SkipEscape();
        }
    }
    void SkipNumber() noexcept {
        if (At(pos_) == '+' || At(pos_) == '-') ++pos_;
        while (pos_ < text_.size() && Is(At(pos_), ClassDigit)) ++pos_;
        if (At(pos_) == '.' && pos_ + 1 < text_.size() && Is(At(pos_ + 1), ClassDigit)) {
            pos_ += 2;
            while (pos_ < text_.size() && Is(At(pos_), ClassDigit)) ++pos_;
        }
        if ((At(pos_) | 0x20) == 'e') {
            const std::uint8_t n = At(pos_ + 1);
            std::size_t digits = pos_ + 1;
            if (n == '+' || n == '-') ++digits;
            if (digits < text_.size() && Is(At(digits), ClassDigit)) {
                pos_ = digits;
                while (pos_ < text_.size() && Is(At(pos_), ClassDigit)) ++pos_;
            }
        }
    }

    std::uint8_t Scan(const std::uint8_t* in, std::size_t size) {
        const std::uint8_t c = in[pos_];
        switch (c) {
            case '"':
            case '\'': return ScanString(c);
            case '#':
                if ((pos_ + 1 < size && Is(in[pos_ + 1], ClassName)) || ValidEscape(pos_ + 1)) {
                    ++pos_;
                    SkipName();
                    return Hash;
                }
                ++pos_;
                return Delim;
            case '(': ++pos_; return OpenParen;
            case ')': ++pos_; return CloseParen;
            case '[': ++pos_; return OpenSquare;
            case ']': ++pos_; return CloseSquare;
            case '{': ++pos_; return OpenCurly;
            case '}': ++pos_; return CloseCurly;
            case ',': ++pos_; return Comma;
            case ':': ++pos_; return Colon;
            case ';': ++pos_; return Semicolon;
            case '+':
            case '.':
                if (StartsNumber(pos_)) return ScanNumeric();
                ++pos_;
                return Delim;
            case '-':
                if (StartsNumber(pos_)) return ScanNumeric();
                if (At(pos_ + 1) == '-' && At(pos_ + 2) == '>') {
                    pos_ += 3;
                    return Cdc;
                }
                if (StartsIdent(pos_)) return ScanIdentLike();
                ++pos_;
                return Delim;
            case '<':
                if (text_.substr(pos_, 4) == "<!--") {
                    pos_ += 4;
                    return Cdo;
                }
                ++pos_;
                return Delim;
            case '@':
                if (StartsIdent(pos_ + 1)) {
                    ++pos_;
                    SkipName();
                    return AtKeyword;
                }
                ++pos_;
                return Delim;
            case '\\':
                if (ValidEscape(pos_)) return ScanIdentLike();
                if (pos_ + 1 >= size) {
                    Fail(StyleMinifyStatus::BadString);
                    return None;
                }
                ++pos_;
                return Delim;
            default: break;
        }
        if (Is(c, ClassDigit)) return ScanNumeric();
        if (Is(c, ClassNameStart)) return ScanIdentLike();
        ++pos_;
        return Delim;
    }

    std::uint8_t ScanString(std::uint8_t quote) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(text_.data());
        const std::size_t size = text_.size();
        ++pos_;
        while (pos_ < size) {
            const std::uint8_t c = in[pos_];
            if (c == quote) {
                ++pos_;
                return String;
            }
            if (c == '\n' || c == '\r' || c == '\f') {
                Fail(StyleMinifyStatus::BadString);
                return None;
            }
            if (c == '\\') {
                if (pos_ + 1 >= size) break;
                pos_ += in[pos_ + 1] == '\r' && At(pos_ + 2) == '\n' ? 3 : 2;
                continue;
            }
            ++pos_;
        }
        Fail(StyleMinifyStatus::BadString);
        return None;
    }

    std::uint8_t ScanNumeric() noexcept {
        SkipNumber();
        if (StartsIdent(pos_)) {
            SkipName();
            return Dimension;
        }
        if (At(pos_) == '%' && pos_ < text_.size()) {
            ++pos_;
            return Percentage;
        }
        return Number;
    }

    std::uint8_t ScanIdentLike() {
        const std::size_t start = pos_;
        SkipName();
        if (pos_ >= text_.size() || text_[pos_] != '(') return Ident;
        const bool url = pos_ - start == 3 && EqualsNoCase(text_.substr(start, 3), "url");
        ++pos_;
        if (!url) return Function;
        std::size_t after = pos_;
        while (after < text_.size() && Is(At(after), ClassSpace)) ++after;
        if (At(after) == '"' || At(after) == '\'') return Function;
        // An unquoted url: up to ')', whitespace only before it.
        pos_ = after;
        const auto* in = reinterpret_cast<const std::uint8_t*>(text_.data());
        while (pos_ < text_.size()) {
            const std::uint8_t c = in[pos_];
            if (!Is(c, ClassUrlStop)) {
                ++pos_;
                continue;
            }
            if (c == ')') {
                ++pos_;
                return Url;
            }
            if (Is(c, ClassSpace)) {
                while (pos_ < text_.size() && Is(At(pos_), ClassSpace)) ++pos_;
                if (At(pos_) == ')' && pos_ < text_.size()) {
                    ++pos_;
                    return Url;
                }
                break;
            }
            if (c == '\\' && ValidEscape(pos_)) {
                SkipEscape();
                continue;
            }
            break;
        }
        Fail(pos_ >= text_.size() ? StyleMinifyStatus::Unbalanced : StyleMinifyStatus::BadUrl);
        return None;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;     // open curly blocks
    std::size_t brackets_ = 0;  // open parentheses, functions and square brackets
    bool keepLicense_;
};

// ------------------------------------------------------------ value tables

// Properties whose values are rewritten. Length: a zero length may lose its
// unit (the property takes lengths, and a bare 0 means the same there).
// Colour: colours are shortened. Weight: bold and normal become numbers.
constexpr std::uint8_t PropLength = 1;
constexpr std::uint8_t PropColour = 2;
constexpr std::uint8_t PropWeight = 4;
constexpr std::uint8_t PropTime = 8;  // milliseconds may become seconds
constexpr std::uint8_t PropBox = 16;  // top, right, bottom, left: "1px 2px 1px 2px" is "1px 2px"
struct PropertyRow {
    std::string_view Name;
    std::uint8_t Flags;
};
// Sorted by name, for a binary search.
constexpr PropertyRow Properties[] = {
    {"accent-color", PropColour},
    {"align-content", 0},
    {"align-items", 0},
    {"align-self", 0},
    {"animation", PropTime},
    {"animation-delay", PropTime},
    {"animation-duration", PropTime},
    {"animation-iteration-count", 0},
    {"animation-timing-function", 0},
    {"aspect-ratio", 0},
    {"backdrop-filter", 0},
    {"background", PropColour},
    {"background-color", PropColour},
    {"background-image", PropColour},
    {"background-position", PropLength},
    {"background-position-x", PropLength},
    {"background-position-y", PropLength},
    {"background-size", PropLength},
    {"border", PropLength | PropColour},
    {"border-block", PropLength | PropColour},
    {"border-block-end", PropLength | PropColour},
    {"border-block-start", PropLength | PropColour},
    {"border-bottom", PropLength | PropColour},
    {"border-bottom-color", PropColour},
    {"border-bottom-left-radius", PropLength},
    {"border-bottom-right-radius", PropLength},
    {"border-bottom-width", PropLength},
    {"border-color", PropColour},
    {"border-end-end-radius", PropLength},
    {"border-end-start-radius", PropLength},
    {"border-inline", PropLength | PropColour},
    {"border-inline-end", PropLength | PropColour},
    {"border-inline-start", PropLength | PropColour},
    {"border-left", PropLength | PropColour},
    {"border-left-color", PropColour},
    {"border-left-width", PropLength},
    {"border-radius", PropLength | PropBox},
    {"border-right", PropLength | PropColour},
    {"border-right-color", PropColour},
    {"border-right-width", PropLength},
    {"border-spacing", PropLength},
    {"border-start-end-radius", PropLength},
    {"border-start-start-radius", PropLength},
    {"border-top", PropLength | PropColour},
    {"border-top-color", PropColour},
    {"border-top-left-radius", PropLength},
    {"border-top-right-radius", PropLength},
    {"border-top-width", PropLength},
    {"border-width", PropLength | PropBox},
    {"bottom", PropLength},
    {"box-shadow", PropLength | PropColour},
    {"caret-color", PropColour},
    {"color", PropColour},
    {"column-gap", PropLength},
    {"column-rule", PropLength | PropColour},
    {"column-rule-color", PropColour},
    {"cursor", 0},
    {"display", 0},
    {"fill", PropColour},
    {"filter", 0},
    {"flex", 0},
    {"flex-grow", 0},
    {"flex-shrink", 0},
    {"flood-color", PropColour},
    {"font-size", PropLength},
    {"font-weight", PropWeight},
    {"gap", PropLength},
    {"height", PropLength},
    {"inset", PropLength | PropBox},
    {"left", PropLength},
    {"letter-spacing", PropLength},
    {"lighting-color", PropColour},
    {"line-height", 0},
    {"margin", PropLength | PropBox},
    {"margin-block", PropLength},
    {"margin-block-end", PropLength},
    {"margin-block-start", PropLength},
    {"margin-bottom", PropLength},
    {"margin-inline", PropLength},
    {"margin-inline-end", PropLength},
    {"margin-inline-start", PropLength},
    {"margin-left", PropLength},
    {"margin-right", PropLength},
    {"margin-top", PropLength},
    {"max-height", PropLength},
    {"max-width", PropLength},
    {"min-height", PropLength},
    {"min-width", PropLength},
    {"opacity", 0},
    {"order", 0},
    {"outline", PropLength | PropColour},
    {"outline-color", PropColour},
    {"outline-offset", PropLength},
    {"outline-width", PropLength},
    {"padding", PropLength | PropBox},
    {"padding-block", PropLength},
    {"padding-block-end", PropLength},
    {"padding-block-start", PropLength},
    {"padding-bottom", PropLength},
    {"padding-inline", PropLength},
    {"padding-inline-end", PropLength},
    {"padding-inline-start", PropLength},
    {"padding-left", PropLength},
    {"padding-right", PropLength},
    {"padding-top", PropLength},
    {"perspective-origin", PropLength},
    {"right", PropLength},
    {"row-gap", PropLength},
    {"scroll-margin", PropLength | PropBox},
    {"scroll-padding", PropLength | PropBox},
    {"stop-color", PropColour},
    {"stroke", PropColour},
    {"text-decoration", PropColour},
    {"text-decoration-color", PropColour},
    {"text-indent", PropLength},
    {"text-shadow", PropLength | PropColour},
    {"text-underline-offset", PropLength},
    {"top", PropLength},
    {"transform", 0},
    {"transform-origin", PropLength},
    {"transition", PropTime},
    {"transition-delay", PropTime},
    {"transition-duration", PropTime},
    {"vertical-align", PropLength},
    {"width", PropLength},
    {"word-spacing", PropLength},
    {"z-index", 0},
};

// The properties by a hash of their names: one look at a slot or two per declaration.
constexpr std::uint32_t NameHash(std::string_view lowerName) noexcept {
    std::uint32_t hash = 2166136261u;
    for (char c : lowerName) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}
constexpr std::size_t PropertySlots = 512;
constexpr std::array<std::int16_t, PropertySlots> PropertyTable = [] {
    std::array<std::int16_t, PropertySlots> table{};
    for (auto& slot : table) slot = -1;
    for (std::size_t row = 0; row < std::size(Properties); ++row) {
        std::size_t at = NameHash(Properties[row].Name) % PropertySlots;
        while (table[at] >= 0) at = (at + 1) % PropertySlots;
        table[at] = static_cast<std::int16_t>(row);
    }
    return table;
}();

// The property's row, or nullptr when it is unknown. A vendor prefix is
// looked through ("-webkit-box-shadow").
const PropertyRow* FindProperty(std::string_view name) noexcept {
    char lower[40];
    if (name.size() >= sizeof lower) return nullptr;
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = static_cast<char>(Lower(static_cast<std::uint8_t>(name[i])));
    std::string_view key(lower, name.size());
    if (key.size() > 3 && key[0] == '-') {
        const std::size_t dash = key.find('-', 1);
        const std::string_view prefix = key.substr(0, dash + 1);
        if (prefix == "-webkit-" || prefix == "-moz-" || prefix == "-ms-" || prefix == "-o-") key.remove_prefix(dash + 1);
    }
    for (std::size_t at = NameHash(key) % PropertySlots; PropertyTable[at] >= 0; at = (at + 1) % PropertySlots) {
        const PropertyRow& row = Properties[static_cast<std::size_t>(PropertyTable[at])];
        if (row.Name == key) return &row;
    }
    return nullptr;
}

// Named colours that are shorter than their hex form, or whose hex form is
// shorter than the name; every name keeps its exact colour.
struct ColourRow {
    std::string_view Name;
    std::uint32_t Rgb;
};
constexpr ColourRow Colours[] = {
    {"azure", 0xF0FFFF},  {"beige", 0xF5F5DC},  {"bisque", 0xFFE4C4},    {"black", 0x000000},
    {"brown", 0xA52A2A},  {"coral", 0xFF7F50},  {"fuchsia", 0xFF00FF},   {"gold", 0xFFD700},
    {"gray", 0x808080},   {"green", 0x008000},  {"grey", 0x808080},      {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},  {"khaki", 0xF0E68C},  {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},
    {"linen", 0xFAF0E6},  {"magenta", 0xFF00FF}, {"maroon", 0x800000},   {"navy", 0x000080},
    {"olive", 0x808000},  {"orange", 0xFFA500}, {"orchid", 0xDA70D6},    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},   {"plum", 0xDDA0DD},   {"purple", 0x800080},    {"red", 0xFF0000},
    {"salmon", 0xFA8072}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},    {"snow", 0xFFFAFA},
    {"tan", 0xD2B48C},    {"teal", 0x008080},   {"tomato", 0xFF6347},    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},  {"white", 0xFFFFFF},  {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
};

int HexValue(std::uint8_t c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The shortest hex form of an opaque colour: "#abc" or "#aabbcc", into buffer.
std::string_view HexOf(std::uint32_t rgb, char* buffer) noexcept {
    constexpr char digits[] = "0123456789abcdef";
    const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    buffer[0] = '#';
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0) {
        buffer[1] = digits[r / 17];
        buffer[2] = digits[g / 17];
        buffer[3] = digits[b / 17];
        return {buffer, 4};
    }
    for (int i = 0; i < 3; ++i) {
        const unsigned v = (rgb >> (16 - 8 * i)) & 0xFF;
        buffer[1 + 2 * i] = digits[v >> 4];
        buffer[2 + 2 * i] = digits[v & 15];
    }
    return {buffer, 7};
}

// A hash token as a colour: its shortest equal form, or itself.
std::string_view ShortestHash(std::string_view hash, char* buffer) noexcept {
    const std::size_t digits = hash.size() - 1;
    if (digits != 6 && digits != 8 && digits != 3) return hash;
    int v[8] = {};
    for (std::size_t i = 0; i < digits; ++i)
        if ((v[i] = HexValue(static_cast<std::uint8_t>(hash[1 + i]))) < 0) return hash;
    if (digits == 8) {
        // "#aabbccdd" -> "#abcd"; the alpha stays.
        if (v[0] != v[1] || v[2] != v[3] || v[4] != v[5] || v[6] != v[7]) return hash;
        buffer[0] = '#';
        for (int i = 0; i < 4; ++i) buffer[1 + i] = hash[1 + 2 * i];
        return {buffer, 5};
    }
    std::uint32_t rgb = 0;
    if (digits == 3)
        rgb = static_cast<std::uint32_t>((v[0] * 17) << 16 | (v[1] * 17) << 8 | v[2] * 17);
    else
        rgb = static_cast<std::uint32_t>((v[0] * 16 + v[1]) << 16 | (v[2] * 16 + v[3]) << 8 | (v[4] * 16 + v[5]));
    std::string_view best = hash;
    if (digits == 6) {
        const std::string_view shortHex = HexOf(rgb, buffer);
        if (shortHex.size() < best.size()) best = shortHex;
    }
    for (const ColourRow& row : Colours)
        if (row.Rgb == rgb && row.Name.size() < best.size()) best = row.Name;
    return best;
}

// A colour name as its hex form when that is shorter, or the name.
std::string_view ShortestName(std::string_view name, char* buffer) noexcept {
    if (name.size() < 3 || name.size() > 10) return name;
    for (const ColourRow& row : Colours) {
        if (!EqualsNoCase(row.Name, name)) continue;
        const std::string_view hex = HexOf(row.Rgb, buffer);
        return hex.size() < name.size() ? hex : name;
    }
    return name;
}

// A number's shortest form ("0.50" -> ".5", "010" -> "10", "-0.0" -> "-0"
// stays "-0"), into buffer; numbers with an exponent stay as written.
std::string_view ShortestNumber(std::string_view number, char* buffer, std::size_t room) noexcept {
    if (number.size() + 1 >= room) return number;
    std::size_t dot = std::string_view::npos;
    for (std::size_t k = 0; k < number.size(); ++k) {
        if ((number[k] | 0x20) == 'e') return number;
        if (number[k] == '.') dot = k;
    }
    // Nothing to drop: no leading zero, no fraction.
    if (dot == std::string_view::npos && number[number[0] == '-' || number[0] == '+' ? 1 : 0] != '0') return number;
    std::size_t i = 0, o = 0;
    if (number[0] == '-' || number[0] == '+') buffer[o++] = number[i++];
    std::string_view whole = number.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (whole == "0" && !fraction.empty()) whole = {};
    if (whole.empty() && fraction.empty()) whole = "0";
    if (!whole.empty()) std::memcpy(buffer + o, whole.data(), whole.size());  // an empty view may hold no pointer
    o += whole.size();
    if (!fraction.empty()) {
        buffer[o++] = '.';
        std::memcpy(buffer + o, fraction.data(), fraction.size());
        o += fraction.size();
    }
    return o < number.size() ? std::string_view(buffer, o) : number;
}

// A number of milliseconds as seconds ("500" -> ".5", "1000" -> "1"), into buffer.
std::string_view MillisecondsAsSeconds(std::string_view number, char* buffer, std::size_t room) noexcept {
    char shifted[48];
    if (number.empty() || number.size() + 8 > sizeof shifted || number.find_first_of("eE") != std::string_view::npos)
        return {};
    std::size_t o = 0, i = 0;
    if (number[0] == '+' || number[0] == '-') shifted[o++] = number[i++];
    const std::size_t dot = number.find('.', i);
    const std::string_view whole = number.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    // The point moves three digits to the left.
    if (whole.size() > 3) {
        std::memcpy(shifted + o, whole.data(), whole.size() - 3);
        o += whole.size() - 3;
    }
    shifted[o++] = '.';
    for (std::size_t k = whole.size(); k < 3; ++k) shifted[o++] = '0';
    const std::string_view moved = whole.substr(whole.size() > 3 ? whole.size() - 3 : 0);
    std::memcpy(shifted + o, moved.data(), moved.size());
    o += moved.size();
    if (!fraction.empty()) std::memcpy(shifted + o, fraction.data(), fraction.size());
    o += fraction.size();
    const std::string_view seconds = ShortestNumber(std::string_view(shifted, o), buffer, room);
    if (seconds.data() == shifted) {
        std::memcpy(buffer, shifted, o);
        return {buffer, o};
    }
    return seconds;
}

// Length units, for a zero that may lose its unit.
bool IsLengthUnit(std::string_view unit) noexcept {
    for (std::string_view u : {"px", "em", "rem", "ex", "ch", "vw", "vh", "vmin", "vmax", "cm", "mm", "in", "pt",
                               "pc", "q"})
        if (EqualsNoCase(unit, u)) return true;
    return false;
}

// Whether a numeric token's number is zero ("0", "-0.0", ".00").
bool IsZero(std::string_view number) noexcept {
    bool digit = false;
    for (char c : number) {
        if (c >= '1' && c <= '9') return false;
        digit = digit || c == '0';
    }
    return digit;
}

// Where a dimension's unit begins.
std::size_t UnitStart(std::string_view dimension) noexcept {
    std::size_t i = 0;
    if (dimension[i] == '+' || dimension[i] == '-') ++i;
    while (i < dimension.size() && ((dimension[i] >= '0' && dimension[i] <= '9') || dimension[i] == '.')) ++i;
    return i;
}

// Whether a string's content may stand as an identifier: a name that any
// browser reads as one ("text", "_x", "-a1"), without escapes.
bool IsPlainIdent(std::string_view text) noexcept {
    if (text.empty()) return false;
    std::size_t i = 0;
    if (text[0] == '-') {
        if (text.size() < 2 || text[1] == '-') return false;
        i = 1;
    }
    if (!Is(static_cast<std::uint8_t>(text[i]), ClassNameStart) || text[i] == 0) return false;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (!Is(c, ClassName) || c == 0) return false;
    }
    return true;
}

// Whether a quoted url's content reads the same unquoted.
bool IsPlainUrl(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text)
        if (Is(static_cast<std::uint8_t>(c), ClassUrlStop)) return false;
    return true;
}

bool IsOldPseudoElement(std::string_view name) noexcept {
    for (std::string_view known : {"before", "after", "first-line", "first-letter"})
        if (EqualsNoCase(name, known)) return true;
    return false;
}

// Pseudo-classes and pseudo-elements every browser has read since CSS 2:
// rules whose selectors use only these (and type, class, id and attribute
// selectors) may be merged, as no browser drops one of them as unknown.
bool IsOldPseudo(std::string_view name) noexcept {
    for (std::string_view known : {"link", "visited", "hover", "active", "focus", "first-child", "before", "after",
                                   "first-line", "first-letter"})
        if (EqualsNoCase(name, known)) return true;
    return false;
}

// ------------------------------------------------------------ the writer

// The output: bytes appended to a buffer the caller owns (the markup pass's
// own output, whose pages are there already), with the few edits the writer
// makes behind itself.
class TOut {
public:
    explicit TOut(TByteBuffer& buffer) noexcept : buffer_(buffer) {}
    [[nodiscard]] std::size_t size() const noexcept { return buffer_.size(); }
    [[nodiscard]] char* data() noexcept { return reinterpret_cast<char*>(buffer_.data()); }
    [[nodiscard]] std::string_view View() const noexcept {
        return {reinterpret_cast<const char*>(buffer_.data()), buffer_.size()};
    }
    [[nodiscard]] char back() const noexcept { return static_cast<char>(buffer_[buffer_.size() - 1]); }
    char& operator[](std::size_t at) noexcept { return data()[at]; }
    char operator[](std::size_t at) const noexcept { return static_cast<char>(buffer_[at]); }
    void operator+=(char c) {
        const std::size_t at = buffer_.size();
        buffer_.resize_uninitialized(at + 1);
        buffer_[at] = static_cast<std::uint8_t>(c);
    }
    void operator+=(std::string_view text) { append(text); }
    void append(std::string_view text) {
        const std::size_t at = buffer_.size();
        buffer_.resize_uninitialized(at + text.size());
        // Most tokens are a few bytes: a loop beats a call.
        std::uint8_t* to = buffer_.data() + at;
        if (text.size() <= 16) {
            for (std::size_t i = 0; i < text.size(); ++i) to[i] = static_cast<std::uint8_t>(text[i]);
        } else {
            std::memcpy(to, text.data(), text.size());
        }
    }
    void resize(std::size_t size) { buffer_.resize_uninitialized(size); }
    void insert(std::size_t at, std::string_view text) {
        const std::size_t size = buffer_.size();
        buffer_.resize_uninitialized(size + text.size());
        std::memmove(buffer_.data() + at + text.size(), buffer_.data() + at, size - at);
        if (!text.empty()) std::memcpy(buffer_.data() + at, text.data(), text.size());
    }

private:
    TByteBuffer& buffer_;
};

enum class Block : std::uint8_t {
    Rules,         // the top level, @media, @supports, @container, @layer, @document, @scope
    Keyframes,     // the keyframes of @keyframes
    Style,         // a style rule's declarations (and nested rules)
    Declarations,  // @font-face, @page and other at-rules with declarations
};

enum class Context : std::uint8_t { Selector, AtPrelude, Value, Raw };

// A rule written in a Rules block, by output offsets: its selector is
// [Start, SelectorEnd), its body (SelectorEnd, End - 1).
struct RuleRecord {
    std::size_t Start = 0, SelectorEnd = 0, End = 0;
    bool Mergeable = false;
};

struct Frame {
    Block Kind = Block::Rules;
    bool Values = false;          // values of known properties are shortened
    bool RemoveIfEmpty = false;   // cut off when nothing was written inside
    bool Mergeable = false;       // a style rule whose selectors allow merging
    bool HasNested = false;       // a style rule holding a nested rule or at-rule
    bool NeedSemicolon = false;   // a declaration was written and the next item needs a ';'
    bool AfterNested = false;     // the last item was a nested rule: a ';' after it stays
    std::size_t RuleStart = 0;    // the output offset where the block's rule begins
    std::size_t SelectorEnd = 0;  // where its prelude ends (at the '{')
    std::size_t BodyStart = 0;    // just after the '{'
    std::vector<RuleRecord> Pending;  // Rules blocks: the last rules written, which may still merge
};

class TWriter {
public:
    TWriter(std::string_view text, const StyleMinifyOptions& options, TByteBuffer& out, bool declarationsOnly)
        : in_(text), options_(options), out_(out), declarationsOnly_(declarationsOnly) {
        Frame top;
        top.Kind = declarationsOnly ? Block::Style : Block::Rules;
        top.Values = options.Values;
        frames_.push_back(top);
    }

    // Writes the statements of one window; the tokens end after whole
    // top-level statements, or with End.
    bool Write(const std::vector<TStyleToken>& tokens) {
        tokens_ = &tokens;
        std::size_t i = 0;
        const std::size_t n = tokens.size();
        while (i < n) {
            const TStyleToken& t = tokens[i];
            Frame& frame = frames_.back();
            if (t.Kind == End) {
                if (frames_.size() != 1) return Fail(StyleMinifyStatus::Unbalanced, t.Start);
                return true;
            }
            if (t.Kind == CloseCurly) {
                if (frames_.size() == 1) return Fail(StyleMinifyStatus::Unbalanced, t.Start);
                CloseBlock();
                ++i;
                continue;
            }
            if (t.Kind == License) {
                if (!WriteLicense(t)) return false;
                ++i;
                continue;
            }
            if (frame.Kind == Block::Rules || frame.Kind == Block::Keyframes) {
                if ((t.Kind == Cdo || t.Kind == Cdc) && frames_.size() == 1) {
                    ++i;
                    continue;
                }
                i = t.Kind == AtKeyword ? AtRule(i) : QualifiedRule(i);
            } else {
                if (t.Kind == Semicolon) {
                    if (frame.AfterNested) Put(Semicolon, ";", 0, Context::Raw);
                    frame.AfterNested = false;
                    ++i;
                    continue;
                }
                i = t.Kind == AtKeyword ? AtRule(i) : DeclarationOrRule(i);
            }
            if (i == Failed) return false;
        }
        return true;
    }

    StyleMinifyStatus Status = StyleMinifyStatus::Ok;
    std::size_t FailedAt = 0;

private:
    static constexpr std::size_t Failed = ~std::size_t{0};

    bool Fail(StyleMinifyStatus status, std::size_t at) {
        Status = status;
        FailedAt = at;
        return false;
    }
    const TStyleToken& Tok(std::size_t i) const noexcept { return (*tokens_)[i]; }
    std::string_view Text(const TStyleToken& t) const noexcept { return in_.substr(t.Start, t.End - t.Start); }

    // The first token from i on, at bracket depth 0, that is '{', '}', ';'
    // (when semicolons end the statement) or End; Failed when brackets do
    // not match up.
    std::size_t StatementEnd(std::size_t i, bool semicolonEnds, bool curlyIsBracket) {
        brackets_.clear();
        for (;; ++i) {
            const std::uint8_t kind = Tok(i).Kind;
            switch (kind) {
                case End:
                    if (!brackets_.empty()) return Fail(StyleMinifyStatus::Unbalanced, Tok(i).Start), Failed;
                    return i;
                case Function:
                case OpenParen: brackets_.push_back(CloseParen); break;
                case OpenSquare: brackets_.push_back(CloseSquare); break;
                case CloseParen:
                case CloseSquare:
                    if (!brackets_.empty() && brackets_.back() == kind) brackets_.pop_back();
                    break;
                case OpenCurly:
                    if (brackets_.empty() && !curlyIsBracket) return i;
                    brackets_.push_back(CloseCurly);
                    break;
                case CloseCurly:
                    if (brackets_.empty()) return i;
                    if (brackets_.back() != CloseCurly) return Fail(StyleMinifyStatus::Unbalanced, Tok(i).Start), Failed;
                    brackets_.pop_back();
                    break;
                case Semicolon:
                    if (brackets_.empty() && semicolonEnds) return i;
                    break;
                default: break;
            }
        }
    }

    // ---------------------------------------------------- writing tokens

    static bool IsOpener(std::uint8_t kind) noexcept {
        return kind == None || kind == OpenCurly || kind == CloseCurly || kind == Semicolon || kind == Comma ||
               kind == OpenParen || kind == OpenSquare || kind == Function || kind == Cdo || kind == Cdc;
    }
    static bool IsCloser(std::uint8_t kind) noexcept {
        return kind == CloseCurly || kind == Semicolon || kind == Comma || kind == CloseParen ||
               kind == CloseSquare || kind == OpenCurly || kind == End;
    }
    static constexpr bool IsDelimOf(std::uint8_t kind, char delim, std::string_view of) noexcept {
        if (kind != Delim) return false;
        for (char c : of)
            if (c == delim) return true;
        return false;
    }

    // Whether whitespace from the input between the last token written and
    // this one means something.
    bool SpaceMeans(std::uint8_t kind, char delim) const noexcept {
        if (IsOpener(lastKind_) || IsCloser(kind)) return false;
        switch (context_) {
            case Context::Selector:
                // Combinators need no spaces; elsewhere a space is a descendant combinator.
                if (depth_ == 0 && (IsDelimOf(lastKind_, lastDelim_, ">+~") || IsDelimOf(kind, delim, ">+~")))
                    return false;
                return true;
            case Context::AtPrelude:
                if (depth_ > 0 && (lastKind_ == Colon || kind == Colon || IsDelimOf(lastKind_, lastDelim_, "<>=") ||
                                   IsDelimOf(kind, delim, "<>=")))
                    return false;
                return true;
            case Context::Value:
                if (lastKind_ == Colon || IsDelimOf(lastKind_, lastDelim_, "!/*") || IsDelimOf(kind, delim, "!/*"))
                    return false;
                return true;
            case Context::Raw: return kind != Colon && lastKind_ != Colon;
        }
        return true;
    }

    // Whether a token of this kind may run into the one written after it.
    static constexpr bool MayRunInto(std::uint8_t kind) noexcept {
        return kind == Ident || kind == AtKeyword || kind == Hash || kind == Dimension || kind == Number || kind == Delim;
    }

    // Whether two tokens written side by side would read as other tokens.
    static bool RunTogether(std::uint8_t a, char aDelim, std::uint8_t b, char bDelim) noexcept {
        const bool bWordish = b == Ident || b == Function || b == Url || b == Number || b == Percentage ||
                              b == Dimension || (b == Delim && bDelim == '-');
        switch (a) {
            case Ident: return bWordish || b == Cdc || b == OpenParen;
            case AtKeyword:
            case Hash:
            case Dimension: return bWordish || b == Cdc;
            case Number: return (bWordish && !(b == Delim)) || (b == Delim && bDelim == '%');
            case Delim:
                switch (aDelim) {
                    case '#':
                    case '-': return bWordish;
                    case '@': return b == Ident || b == Function || b == Url || (b == Delim && bDelim == '-');
                    case '.':
                    case '+': return b == Number || b == Percentage || b == Dimension;
                    case '/': return b == Delim && bDelim == '*';
                    case '<': return b == Delim && bDelim == '!';
                    default: return false;
                }
            default: return false;
        }
    }

    // Writes one token of the given kind and text; flags are the input's
    // (whitespace or a comment before it). Two tokens that stood side by
    // side in the input, as written, stay so.
    void Put(std::uint8_t kind, std::string_view text, std::uint8_t flags, Context context) {
        context_ = context;
        const char delim = kind == Delim ? text[0] : '\0';
        const auto start = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(text.data()) -
                                                    reinterpret_cast<std::uintptr_t>(in_.data()));
        const bool asWritten = start <= in_.size() && text.size() <= in_.size() - start;
        const bool together = MayRunInto(lastKind_) && RunTogether(lastKind_, lastDelim_, kind, delim) &&
                              !(asWritten && start == lastEnd_);
        lastEnd_ = asWritten ? start + text.size() : NoEnd;
        if (flags != 0 || together) {
            if ((flags & SpaceBefore) != 0 && (together || SpaceMeans(kind, delim)))
                out_ += ' ';
            else if (together)
                out_ += context == Context::Value && (flags & CommentBefore) == 0 ? " " : "/**/";
        }
        lastKind_ = kind;
        lastDelim_ = delim;
        if (!options_.StyleBlock) return out_.append(text);
        if (out_.size() >= 2 && out_.back() == '/' && out_[out_.size() - 2] == '<' && StartsWithNoCase(text, "style"))
            out_ += "/**/";
        if ((kind == String || kind == Url) && FindClosingStyle(text) != std::string_view::npos) {
            // "</style" inside a string or url: its slash escaped.
            for (std::size_t at = 0; at < text.size(); ++at) {
                out_ += text[at];
                if (text[at] == '<' && at + 1 < text.size() && text[at + 1] == '/' &&
                    StartsWithNoCase(text.substr(at + 2), "style"))
                    out_ += '\\';
            }
        } else {
            out_.append(text);
        }
    }

    void PutToken(const TStyleToken& t, Context context) {
        if (t.Kind != Url) return Put(t.Kind, Text(t), t.Flags, context);
        // "url( x )" -> "url(x)"
        std::string_view url = Text(t);
        const std::size_t open = url.find('(');
        std::size_t from = open + 1, to = url.size() - 1;
        while (from < to && Is(static_cast<std::uint8_t>(url[from]), ClassSpace)) ++from;
        while (to > from && Is(static_cast<std::uint8_t>(url[to - 1]), ClassSpace)) --to;
        if (from == open + 1 && to == url.size() - 1) return Put(Url, url, t.Flags, context);
        urlScratch_.assign(url.substr(0, open + 1));
        urlScratch_.append(url.substr(from, to - from));
        urlScratch_ += ')';
        Put(Url, urlScratch_, t.Flags, context);
    }

    // Writes url("x") at i as url(x) when the content allows; answers the
    // index after it, or i when it stays as it is.
    std::size_t PutUrl(std::size_t i, std::size_t end, Context context) {
        const TStyleToken& f = Tok(i);
        if (i + 2 >= end || Tok(i + 1).Kind != String || Tok(i + 2).Kind != CloseParen) return i;
        const std::string_view name = Text(f);
        if (!EqualsNoCase(name, "url(")) return i;
        const std::string_view quoted = Text(Tok(i + 1));
        const std::string_view content = quoted.substr(1, quoted.size() - 2);
        if (!IsPlainUrl(content)) return i;
        urlScratch_.assign(name);
        urlScratch_.append(content);
        urlScratch_ += ')';
        Put(Url, urlScratch_, f.Flags, context);
        return i + 3;
    }

    bool WriteLicense(const TStyleToken& t) {
        Frame& frame = frames_.back();
        if (options_.StyleBlock && FindClosingStyle(Text(t)) != std::string_view::npos)
            return Fail(StyleMinifyStatus::ClosingTag, t.Start);
        if (frame.NeedSemicolon) {
            out_ += ';';
            frame.NeedSemicolon = false;
        }
        out_.append(Text(t));
        lastKind_ = License;
        return true;
    }

    // Writes the prelude tokens [i, end) of a rule or at-rule.
    void WritePrelude(std::size_t i, std::size_t end, Context context) {
        depth_ = 0;
        std::uint8_t squareDepth = 0;
        while (i < end) {
            const TStyleToken& t = Tok(i);
            if (t.Kind == Function) {
                const std::size_t after = PutUrl(i, end, context);
                if (after != i) {
                    i = after;
                    continue;
                }
            }
            if (t.Kind == String && context == Context::Selector && squareDepth > 0 && lastKind_ == Delim &&
                lastDelim_ == '=') {
                // [type="text"] -> [type=text]
                const std::string_view quoted = Text(t);
                const std::string_view content = quoted.substr(1, quoted.size() - 2);
                if (IsPlainIdent(content)) {
                    Put(Ident, content, t.Flags, context);
                    ++i;
                    continue;
                }
            }
            if (context == Context::Selector && options_.Values && t.Kind == Colon && lastKind_ == Colon &&
                (t.Flags & (SpaceBefore | CommentBefore)) == 0 && i + 1 < end && Tok(i + 1).Kind == Ident &&
                IsOldPseudoElement(Text(Tok(i + 1)))) {
                // "::before" -> ":before": the four pseudo-elements of CSS 2 read alike with one colon.
                ++i;
                continue;
            }
            // A keyframe's "100%" is "to", its "from" "0%".
            if (keyframeSelector_ && t.Kind == Percentage && Text(t) == "100%") {
                Put(Ident, "to", t.Flags, context);
                ++i;
                continue;
            }
            if (keyframeSelector_ && t.Kind == Ident && EqualsNoCase(Text(t), "from")) {
                Put(Percentage, "0%", t.Flags, context);
                ++i;
                continue;
            }
            if (t.Kind == CloseParen || (t.Kind == CloseSquare && squareDepth > 0)) {
                if (t.Kind == CloseSquare) --squareDepth;
                if (depth_ > 0) --depth_;
            }
            PutToken(t, context);
            if (t.Kind == Function || t.Kind == OpenParen) ++depth_;
            if (t.Kind == OpenSquare) ++squareDepth, ++depth_;
            ++i;
        }
        depth_ = 0;
    }

    // Whether every selector of the prelude [i, end) is one merging may
    // join with others: type, universal, class, id and attribute selectors,
    // combinators and the pseudo-classes of IsOldPseudo. Anything else (a
    // vendor prefix, :not(), :is(), "::", a namespace) and the list stays apart.
public:
    bool SelectorsMergeable(const std::vector<TStyleToken>& tokens, std::size_t i, std::size_t end) const {
        tokens_ = &tokens;
        return SelectorsMergeable(i, end);
    }

private:
    bool SelectorsMergeable(std::size_t i, std::size_t end) const {
        bool inSquare = false;
        for (; i < end; ++i) {
            const TStyleToken& t = Tok(i);
            const std::string_view text = Text(t);
            switch (t.Kind) {
                case Ident:
                    if (!inSquare && text[0] == '-') return false;
                    break;
                case Hash:
                case Comma:
                case String: break;
                case Delim:
                    if (inSquare) {
                        if (!IsDelimOf(Delim, text[0], "=~|^$*")) return false;
                        break;
                    }
                    if (text[0] == '.') {
                        if (i + 1 >= end || Tok(i + 1).Kind != Ident || (Tok(i + 1).Flags & (SpaceBefore | CommentBefore)))
                            return false;
                        ++i;
                        break;
                    }
                    if (!IsDelimOf(Delim, text[0], "*>+~")) return false;
                    break;
                case OpenSquare:
                    if (inSquare) return false;
                    inSquare = true;
                    break;
                case CloseSquare:
                    if (!inSquare) return false;
                    // "[a=b i]": a flag old browsers do not know
                    if (Tok(i - 1).Kind == Ident && i >= 2 && Tok(i - 2).Kind != Delim && Tok(i - 2).Kind != OpenSquare)
                        return false;
                    inSquare = false;
                    break;
                case Colon: {
                    if (inSquare || i + 1 >= end || (Tok(i + 1).Flags & (SpaceBefore | CommentBefore))) return false;
                    if (Tok(i + 1).Kind == Colon && i + 2 < end && Tok(i + 2).Kind == Ident &&
                        !(Tok(i + 2).Flags & (SpaceBefore | CommentBefore)) && IsOldPseudoElement(Text(Tok(i + 2)))) {
                        i += 2;  // "::before", which the values rewrite writes ":before"
                        break;
                    }
                    const TStyleToken& name = Tok(i + 1);
                    if (name.Kind == Ident && IsOldPseudo(Text(name))) {
                        ++i;
                        break;
                    }
                    if (name.Kind == Function && EqualsNoCase(Text(name), "lang(") && i + 3 < end &&
                        Tok(i + 2).Kind == Ident && Tok(i + 3).Kind == CloseParen) {
                        i += 3;
                        break;
                    }
                    return false;
                }
                default: return false;
            }
        }
        return !inSquare;
    }

    // ---------------------------------------------------- statements

    std::size_t QualifiedRule(std::size_t i) {
        const std::size_t end = StatementEnd(i, false, false);
        if (end == Failed) return Failed;
        if (Tok(end).Kind != OpenCurly) return Fail(StyleMinifyStatus::Unbalanced, Tok(end).Start), Failed;
        Frame& parent = frames_.back();
        Frame frame;
        frame.Kind = Block::Style;
        frame.Values = options_.Values;
        frame.RuleStart = out_.size();
        frame.RemoveIfEmpty = parent.Kind == Block::Rules;
        frame.Mergeable = options_.Merge && parent.Kind == Block::Rules && SelectorsMergeable(i, end);
        lastKind_ = None;
        keyframeSelector_ = options_.Values && parent.Kind == Block::Keyframes;
        WritePrelude(i, end, Context::Selector);
        keyframeSelector_ = false;
        frame.SelectorEnd = out_.size();
        out_ += '{';
        lastKind_ = OpenCurly;
        frame.BodyStart = out_.size();
        frames_.push_back(std::move(frame));
        return end + 1;
    }

    std::size_t AtRule(std::size_t i) {
        const std::string_view keyword = Text(Tok(i));
        std::string_view name = keyword.substr(1);
        if (name.size() > 1 && name[0] == '-') {
            const std::size_t dash = name.find('-', 1);
            if (dash != std::string_view::npos) name.remove_prefix(dash + 1);
        }
        const std::size_t end = StatementEnd(i, true, false);
        if (end == Failed) return Failed;
        Frame& parent = frames_.back();
        if (parent.NeedSemicolon) {
            out_ += ';';
            parent.NeedSemicolon = false;
        }
        parent.AfterNested = false;
        const TStyleToken& last = Tok(end);
        if (EqualsNoCase(keyword, "@charset") && last.Kind == Semicolon) {
            // As written, byte for byte: it is read as bytes, not tokens.
            out_.append(in_.substr(Tok(i).Start, last.End - Tok(i).Start));
            lastKind_ = Semicolon;
            return end + 1;
        }
        if (last.Kind == End) return Fail(StyleMinifyStatus::Unbalanced, last.Start), Failed;
        const std::size_t start = out_.size();
        lastKind_ = None;
        WritePrelude(i, end, Context::AtPrelude);
        if (last.Kind == Semicolon) {
            Put(Semicolon, ";", 0, Context::Raw);
            return end + 1;
        }
        if (last.Kind == CloseCurly) return end;
        Frame frame;
        frame.RuleStart = start;
        frame.SelectorEnd = out_.size();
        const bool inRules = parent.Kind == Block::Rules;
        if (parent.Kind == Block::Style || parent.Kind == Block::Declarations) parent.HasNested = true;
        if (EqualsNoCase(name, "media") || EqualsNoCase(name, "supports") || EqualsNoCase(name, "container") ||
            EqualsNoCase(name, "document") || EqualsNoCase(name, "scope") || EqualsNoCase(name, "starting-style") ||
            EqualsNoCase(name, "layer")) {
            frame.Kind = inRules ? Block::Rules : Block::Style;
            frame.RemoveIfEmpty = inRules && !EqualsNoCase(name, "layer");
            frame.Values = options_.Values;
        } else if (EqualsNoCase(name, "keyframes")) {
            frame.Kind = Block::Keyframes;
        } else {
            frame.Kind = Block::Declarations;
            frame.Values = options_.Values && (EqualsNoCase(name, "font-face") || EqualsNoCase(name, "page"));
        }
        out_ += '{';
        lastKind_ = OpenCurly;
        frame.BodyStart = out_.size();
        frames_.push_back(frame);
        return end + 1;
    }

    std::size_t DeclarationOrRule(std::size_t i) {
        const TStyleToken& first = Tok(i);
        const bool named = first.Kind == Ident && Tok(i + 1).Kind == Colon;
        const bool custom = named && Text(first).starts_with("--");
        const std::size_t end = StatementEnd(i, true, custom);
        if (end == Failed) return Failed;
        Frame& frame = frames_.back();
        if (frame.NeedSemicolon) {
            out_ += ';';
            frame.NeedSemicolon = false;
        }
        if (Tok(end).Kind == OpenCurly) {
            if (declarationsOnly_) return Fail(StyleMinifyStatus::Unbalanced, Tok(end).Start), Failed;
            // A nested rule: written as it stands, whitespace minimised.
            frame.HasNested = true;
            frame.AfterNested = false;
            Frame nested;
            nested.Kind = Block::Style;
            nested.Values = options_.Values;
            nested.RuleStart = out_.size();
            lastKind_ = None;
            WritePrelude(i, end, Context::Selector);
            nested.SelectorEnd = out_.size();
            out_ += '{';
            lastKind_ = OpenCurly;
            nested.BodyStart = out_.size();
            frames_.push_back(nested);
            return end + 1;
        }
        frame.AfterNested = false;
        if (!named) {
            lastKind_ = None;
            for (std::size_t k = i; k < end; ++k) PutToken(Tok(k), Context::Raw);
        } else if (custom) {
            if (!WriteCustomProperty(i, end)) return Failed;
        } else {
            WriteDeclaration(i, end, frame.Values);
        }
        frame.NeedSemicolon = true;
        return Tok(end).Kind == Semicolon ? end + 1 : end;
    }

    // "--x: value": the value byte for byte between its first and last
    // token; whitespace only, it stays one SPACE ("--x: ;" is not "--x:;",
    // which browsers before 2023 drop).
    bool WriteCustomProperty(std::size_t i, std::size_t end) {
        out_.append(Text(Tok(i)));
        out_ += ':';
        std::size_t valueEnd = end;
        const bool important = end >= i + 4 && Tok(end - 1).Kind == Ident &&
                               EqualsNoCase(Text(Tok(end - 1)), "important") && Tok(end - 2).Kind == Delim &&
                               Text(Tok(end - 2)) == "!";
        if (important) valueEnd = end - 2;
        if (valueEnd > i + 2) {
            const std::string_view value =
                in_.substr(Tok(i + 2).Start, Tok(valueEnd - 1).End - Tok(i + 2).Start);
            if (options_.StyleBlock && FindClosingStyle(value) != std::string_view::npos)
                return Fail(StyleMinifyStatus::ClosingTag, Tok(i + 2).Start);
            // "--x:{a}": a block in a value keeps the rule apart as a nested
            // rule would; the style-sheet check reads it so.
            for (std::size_t k = i + 2; k < valueEnd; ++k)
                if (Tok(k).Kind == OpenCurly) frames_.back().HasNested = true;
            out_.append(value);
        } else if ((Tok(valueEnd).Flags & (SpaceBefore | CommentBefore)) != 0) {
            out_ += ' ';
        }
        if (important) {
            out_ += '!';
            out_.append(Text(Tok(end - 1)));
        }
        lastKind_ = Semicolon;  // what follows is ';' or '}'
        return true;
    }

    void WriteDeclaration(std::size_t i, std::size_t end, bool values) {
        const std::string_view name = Text(Tok(i));
        out_.append(name);
        out_ += ':';
        lastKind_ = Colon;
        const PropertyRow* property = values ? FindProperty(name) : nullptr;
        const std::uint8_t flags = property != nullptr ? property->Flags : 0;
        const std::size_t valueStart = out_.size();
        depth_ = 0;
        char buffer[64];
        for (std::size_t k = i + 2; k < end; ++k) {
            const TStyleToken& t = Tok(k);
            std::string_view text = Text(t);
            std::uint8_t kind = t.Kind;
            if (kind == Function) {
                const std::size_t after = PutUrl(k, end, Context::Value);
                if (after != k) {
                    k = after - 1;
                    continue;
                }
            }
            if (property != nullptr) {
                switch (kind) {
                    case Number:
                    case Percentage:
                    case Dimension: {
                        const std::size_t unitAt = kind == Number ? text.size() : kind == Percentage ? text.size() - 1
                                                                                                      : UnitStart(text);
                        const std::string_view number = text.substr(0, unitAt);
                        const std::string_view unit = text.substr(unitAt);
                        if (kind == Dimension && (flags & PropLength) != 0 && depth_ == 0 && IsZero(number) &&
                            IsLengthUnit(unit)) {
                            text = "0";
                            kind = Number;
                            break;
                        }
                        if (kind == Dimension && (flags & PropTime) != 0 && EqualsNoCase(unit, "ms")) {
                            const std::string_view seconds = MillisecondsAsSeconds(number, buffer, sizeof buffer - 8);
                            if (!seconds.empty() && seconds.size() + 1 < text.size()) {
                                buffer[seconds.size()] = 's';
                                text = std::string_view(buffer, seconds.size() + 1);
                                break;
                            }
                        }
                        const std::string_view shorter = ShortestNumber(number, buffer, sizeof buffer - 8);
                        if (shorter.size() < number.size() && unit.size() < 8) {
                            std::memcpy(buffer + shorter.size(), unit.data(), unit.size());
                            text = std::string_view(buffer, shorter.size() + unit.size());
                        }
                        break;
                    }
                    case Hash:
                        if ((flags & PropColour) != 0) {
                            text = ShortestHash(text, buffer);
                            if (text.front() != '#') kind = Ident;
                        }
                        break;
                    case Ident:
                        if ((flags & PropColour) != 0 && depth_ == 0) {
                            text = ShortestName(text, buffer);
                            if (text.front() == '#') kind = Hash;
                        } else if ((flags & PropWeight) != 0 && depth_ == 0) {
                            if (EqualsNoCase(text, "bold"))
                                text = "700", kind = Number;
                            else if (EqualsNoCase(text, "normal"))
                                text = "400", kind = Number;
                        }
                        break;
                    default: break;
                }
            }
            if (t.Kind == CloseParen && depth_ > 0) --depth_;
            if (t.Kind == Url)
                PutToken(t, Context::Value);
            else
                Put(kind, text, t.Flags, Context::Value);
            if (t.Kind == Function || t.Kind == OpenParen) ++depth_;
        }
        depth_ = 0;
        if ((flags & PropBox) != 0) CollapseBox(valueStart);
    }

    // "1px 2px 1px 2px" -> "1px 2px", "0 0 0 0" -> "0": the sides a
    // shorter list repeats, in a written value of plain words.
    void CollapseBox(std::size_t valueStart) {
        std::string_view value = Out(valueStart, out_.size());
        std::string_view important;
        if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) {
            important = value.substr(bang);
            value = value.substr(0, bang);
        }
        if (value.find_first_of("(\"'/,\\") != std::string_view::npos) return;
        std::string_view parts[4];
        std::size_t count = 0;
        for (std::size_t from = 0; from <= value.size();) {
            const std::size_t space = std::min(value.find(' ', from), value.size());
            if (count == 4 || space == from) return;
            parts[count++] = value.substr(from, space - from);
            from = space + 1;
        }
        std::size_t kept = count;
        if (kept == 4 && parts[3] == parts[1]) kept = 3;
        if (kept == 3 && parts[2] == parts[0]) kept = 2;
        if (kept == 2 && parts[1] == parts[0]) kept = 1;
        if (kept == count) return;
        const std::size_t length = static_cast<std::size_t>(parts[kept - 1].data() + parts[kept - 1].size() - value.data());
        const std::size_t importantAt = static_cast<std::size_t>(important.data() - out_.data());
        if (!important.empty()) std::memmove(out_.data() + valueStart + length, out_.data() + importantAt, important.size());
        out_.resize(valueStart + length + important.size());
    }

    // ---------------------------------------------------- closing blocks

    void CloseBlock() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        Frame& parent = frames_.back();
        lastKind_ = CloseCurly;
        if (frame.RemoveIfEmpty && out_.size() == frame.BodyStart) {
            out_.resize(frame.RuleStart);
            return;
        }
        out_ += '}';
        if (parent.Kind == Block::Style || parent.Kind == Block::Declarations) {
            parent.AfterNested = true;
            parent.NeedSemicolon = false;
            return;
        }
        if (parent.Kind != Block::Rules) return;
        RuleRecord record{frame.RuleStart, frame.SelectorEnd, out_.size(),
                          frame.Kind == Block::Style && frame.Mergeable && !frame.HasNested};
        std::vector<RuleRecord>& pending = parent.Pending;
        if (!record.Mergeable || (!pending.empty() && pending.back().End != record.Start)) {
            pending.clear();
            if (!record.Mergeable) return;
        }
        Merge(pending, record);
        pending.push_back(record);
        if (pending.size() > StyleMergeDepth) pending.erase(pending.begin());
    }

    std::string_view Out(std::size_t from, std::size_t to) const noexcept {
        return out_.View().substr(from, to - from);
    }

    // Merges record, just written, into the rules before it while they
    // share their selectors or their declarations.
    void Merge(std::vector<RuleRecord>& pending, RuleRecord& record) {
        while (!pending.empty()) {
            const RuleRecord last = pending.back();
            const std::string_view selectorA = Out(last.Start, last.SelectorEnd);
            const std::string_view selectorB = Out(record.Start, record.SelectorEnd);
            const std::string_view bodyA = Out(last.SelectorEnd + 1, last.End - 1);
            const std::string_view bodyB = Out(record.SelectorEnd + 1, record.End - 1);
            if (selectorA == selectorB) {
                // a{x}a{y} -> a{x;y}
                std::size_t at = last.End - 1;
                const std::size_t length = bodyB.size();
                const std::size_t from = record.SelectorEnd + 1;
                out_[at++] = ';';
                std::memmove(out_.data() + at, out_.data() + from, length);
                at += length;
                out_[at++] = '}';
                out_.resize(at);
                record = RuleRecord{last.Start, last.SelectorEnd, out_.size(), true};
            } else if (bodyA == bodyB) {
                // a{x}b{x} -> a,b{x}
                scratch_.assign(1, ',');
                scratch_.append(selectorB);
                out_.resize(record.Start);
                out_.insert(last.SelectorEnd, scratch_);
                record = RuleRecord{last.Start, last.SelectorEnd + scratch_.size(), out_.size(), true};
            } else {
                return;
            }
            pending.pop_back();
        }
    }

    std::string_view in_;
    const StyleMinifyOptions& options_;
    TOut out_;
    bool declarationsOnly_;
    mutable const std::vector<TStyleToken>* tokens_ = nullptr;
    std::vector<Frame> frames_;
    std::vector<std::uint8_t> brackets_;
    std::string scratch_, urlScratch_;
    std::uint8_t lastKind_ = None;
    char lastDelim_ = 0;
    static constexpr std::size_t NoEnd = ~std::size_t{0};
    std::size_t lastEnd_ = NoEnd;  // where the last token written ends in the input, when written as it stands
    Context context_ = Context::Raw;
    std::uint32_t depth_ = 0;  // open parentheses in the prelude or value being written
    bool keyframeSelector_ = false;  // the prelude is a keyframe's: "100%" may be "to"
};

// ------------------------------------------------------------ earlier duplicates

// A style rule can be cut when a later rule of the same block, or of a block
// of the same context (the same chain of @media, @supports, @container,
// @scope, @starting-style, @document and named @layer preludes), is the same
// byte for byte, selectors and declarations. For each element both rules
// match, each declaration of the earlier one meets its twin in the later one
// with the same importance, specificity and layer, and the later one comes
// after it; so the earlier one's declarations never win, whatever stands
// between the two, and the cascade is as it was. A browser that drops one of
// them (an unknown selector or value) drops the other too. What the order
// of statements still decides:
//   @import and @namespace count only before the first other rule; cutting
//   every rule before one would bring it to life. So an earlier rule is cut
//   only when no @import or @namespace stands between it and its twin,
//   unless a rule every browser reads (type, class and id selectors only)
//   stands before them: then that rule's copy there is kept for good, and
//   the @import was dead and stays so.
//   @font-face, @keyframes, @page and other at-rules are no style rules and
//   stay; so do rules holding nested rules, and an anonymous @layer block is
//   a context of its own. Empty @layer blocks stay (they order the layers);
//   a conditional block left empty goes.
// The scan reads the minified output, which holds no comments but kept
// licences and custom properties' values, and gives up (keeping all) on
// anything it does not expect.
// A growing array of plain records in a byte buffer: large ones in huge
// pages, so that a scan of a 40 MB sheet does not fault page by page.
template <class T>
class TRecords {
public:
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t at) noexcept { return reinterpret_cast<T*>(bytes_.data())[at]; }
    const T& operator[](std::size_t at) const noexcept { return reinterpret_cast<const T*>(bytes_.data())[at]; }
    void push_back(const T& record) {
        if ((size_ + 1) * sizeof(T) > bytes_.capacity()) bytes_.reserve(std::max<std::size_t>(4096, bytes_.capacity() * 2));
        bytes_.resize_uninitialized((size_ + 1) * sizeof(T));
        std::memcpy(bytes_.data() + size_ * sizeof(T), &record, sizeof(T));
        ++size_;
    }
    void reserve(std::size_t count) { bytes_.reserve(count * sizeof(T)); }
    // count records, each all zero bytes.
    void AssignZeros(std::size_t count) {
        bytes_.resize_uninitialized(count * sizeof(T));
        std::memset(bytes_.data(), 0, count * sizeof(T));
        size_ = count;
    }

private:
    TByteBuffer bytes_;
    std::size_t size_ = 0;
};

class TDuplicateRules {
public:
    explicit TDuplicateRules(std::string_view text) : text_(text) {
        // Room for a rule every 16 bytes, taken once: pages are only
        // touched as records are written, and nothing is copied on growth.
        items_.reserve(text.size() / 16 + 64);
    }

    // The ranges to cut, sorted and apart; empty when there is nothing to cut or the scan gave up.
    std::vector<std::pair<std::size_t, std::size_t>> Find() {
        if (!Rules(0, Frame{}) || pos_ != text_.size() || !anyCut_) return {};
        // Innermost first: a group's statements come after it.
        for (std::size_t k = items_.size(); k-- > 0;) {
            const Item& item = items_[k];
            if (item.Removable && item.Kept == 0 && !item.Cut) Cut(k);
        }
        // The items are in the order of the text; what lies in a cut group goes with it.
        std::vector<std::pair<std::size_t, std::size_t>> apart;
        std::size_t until = 0;
        for (std::size_t k = 0; k < items_.size(); ++k) {
            const Item& item = items_[k];
            if (!item.Cut || item.Start < until) continue;
            apart.emplace_back(item.Start, item.End);
            until = item.End;
        }
        return apart;
    }

private:
    // Offsets and counts fit in 32 bits: the minifier reads less than 4 GiB.
    static constexpr std::uint32_t NoGroup = ~std::uint32_t{0};
    static constexpr std::uint32_t NoItem = 0;  // in the table: item numbers there are one more
    struct Frame {
        std::uint32_t Context = 0;
        std::uint32_t Group = NoGroup;
    };
    // A style rule that may be cut, or a group of statements (@media and the like).
    struct Item {
        std::uint32_t Start = 0, End = 0, Parent = NoGroup, Kept = 0;
        std::uint32_t Context = 0, Hash = 0;
        std::uint32_t Barriers = 0;  // the @import and @namespace statements counted before it
        bool Removable = false;      // a group that goes when nothing is left in it
        bool Cut = false;
        bool Pinned = false;         // kept for good
    };

    std::string_view TextOf(const Item& item) const noexcept { return text_.substr(item.Start, item.End - item.Start); }

    // The slot of the table that holds the last rule like item, or the empty one where it would go.
    std::size_t SlotOf(const Item& item) const noexcept {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t slot = item.Hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = table_[slot];
            if (held == NoItem) return slot;
            const Item& other = items_[held - 1];
            if (other.Hash == item.Hash && other.Context == item.Context && TextOf(other) == TextOf(item)) return slot;
        }
    }
    void Grow() {
        TRecords<std::uint32_t> old;
        std::swap(old, table_);
        table_.AssignZeros(std::max<std::size_t>(1 << 12, old.size() * 2));
        for (std::size_t slot = 0; slot < old.size(); ++slot)
            if (old[slot] != NoItem) table_[SlotOf(items_[old[slot] - 1])] = old[slot];
    }

    static constexpr int DeepestBlock = 200;

    void Cut(std::uint32_t item) {
        items_[item].Cut = anyCut_ = true;
        if (items_[item].Parent != NoGroup) --items_[items_[item].Parent].Kept;
    }

    std::uint8_t At(std::size_t i) const noexcept { return i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : 0; }

    bool Failed() noexcept {
        failed_ = true;
        return false;
    }

    // Skips a string, escape, comment or unquoted url at pos_; false when
    // the byte there is none of them, or (failed_ set) on what it cannot read.
    bool SkipOpaque() {
        const std::uint8_t c = At(pos_);
        if (c == '"' || c == '\'') {
            for (++pos_; pos_ < text_.size(); ++pos_) {
                if (At(pos_) == '\\') {
                    ++pos_;
                    continue;
                }
                if (At(pos_) == c) break;
            }
            if (pos_ >= text_.size()) return Failed();
            ++pos_;
            return true;
        }
        if (c == '\\') {
            pos_ += 2;
            return true;
        }
        if (c == '/' && At(pos_ + 1) == '*') {
            const std::size_t close = text_.find("*/", pos_ + 2);
            if (close == std::string_view::npos) return Failed();
            pos_ = close + 2;
            return true;
        }
        if (c == '(') {
            // url( x ) unquoted: its bytes are no tokens. An escape in the
            // name before '(' may spell url: not read on.
            std::size_t k = pos_;
            while (k > 0 && Is(At(k - 1), ClassName)) --k;
            if (k > 0 && At(k - 1) == '\\') return Failed();
            if (!EqualsNoCase(text_.substr(k, pos_ - k), "url")) return false;
            std::size_t i = pos_ + 1;
            while (Is(At(i), ClassSpace)) ++i;
            if (At(i) == '"' || At(i) == '\'') return false;
            for (; i < text_.size() && At(i) != ')'; ++i)
                if (At(i) == '\\') ++i;
            if (i >= text_.size()) return Failed();
            pos_ = i + 1;
            return true;
        }
        return false;
    }

    // Bytes that may start a string, escape, comment or url, or open or close something.
    static constexpr std::array<bool, 256> Special = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("\"'\\/()[]{};")) table[static_cast<std::uint8_t>(c)] = true;
        return table;
    }();
    void SkipPlain() noexcept {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
        while (pos_ < text_.size() && !Special[bytes[pos_]]) ++pos_;
    }

    // Reads on to the first of stops at bracket depth 0; false at the end or on failure.
    bool SkipTo(std::string_view stops) {
        int brackets = 0;
        while (pos_ < text_.size()) {
            SkipPlain();
            if (pos_ >= text_.size()) break;
            if (SkipOpaque()) continue;
            if (failed_) return false;
            const char c = text_[pos_];
            if (brackets == 0 && stops.find(c) != std::string_view::npos) return true;
            if (c == '(' || c == '[') ++brackets;
            if ((c == ')' || c == ']') && brackets > 0) --brackets;
            ++pos_;
        }
        return false;
    }

    // A block's content after its '{', to just after its '}'; nested tells
    // whether a '{' stood inside.
    bool SkipBlock(bool& nested) {
        int depth = 1;
        nested = false;
        while (pos_ < text_.size()) {
            SkipPlain();
            if (pos_ >= text_.size()) break;
            if (SkipOpaque()) continue;
            if (failed_) return false;
            const char c = text_[pos_++];
            if (c == '{') ++depth, nested = true;
            if (c == '}' && --depth == 0) return true;
        }
        return false;
    }

    std::uint32_t ContextOf(std::uint32_t parent, std::string_view prelude, bool ownContext) {
        std::string key = std::to_string(parent);
        key += ownContext ? '#' : ':';
        if (ownContext)
            key += std::to_string(pos_);
        else
            key += prelude;
        const auto [at, added] = contexts_.try_emplace(std::move(key), static_cast<std::uint32_t>(contexts_.size() + 1));
        return at->second;
    }

    // The statements of a block holding rules, from pos_ to its '}' (not
    // read) or, at the top, to the end.
    bool Rules(int depth, Frame frame) {
        if (depth > DeepestBlock) return false;
        while (pos_ < text_.size()) {
            const std::size_t start = pos_;
            const char c = text_[pos_];
            if (c == '}') return depth > 0;
            if (c == '/' && At(pos_ + 1) == '*') {
                if (!SkipOpaque()) return false;
                continue;
            }
            if (c == '@') {
                if (!AtRule(depth, frame)) return false;
                continue;
            }
            if (!SkipTo("{;}") || text_[pos_] != '{') return false;
            const std::string_view selector = text_.substr(start, pos_ - start);
            ++pos_;
            bool nested = false;
            if (!SkipBlock(nested)) return false;
            if (frame.Group != NoGroup) ++items_[frame.Group].Kept;
            if (nested) continue;
            Item rule{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_), frame.Group};
            rule.Context = frame.Context;
            rule.Hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(TextOf(rule))) ^ (frame.Context * 0x9E3779B9u);
            rule.Barriers = barriers_;
            const std::uint32_t number = static_cast<std::uint32_t>(items_.size());
            items_.push_back(rule);
            if (depth == 0 && !pinned_ && StyleSelectorPlain(selector)) plain_ = number + 1;
            if ((rules_ + 1) * 2 > table_.size()) Grow();
            const std::size_t slot = SlotOf(rule);
            const std::uint32_t earlier = table_[slot];
            table_[slot] = number + 1;
            if (earlier == NoItem) {
                ++rules_;
                continue;
            }
            const Item& before = items_[earlier - 1];
            if (!before.Pinned && before.Barriers == barriers_) Cut(earlier - 1);
        }
        return depth == 0;
    }

    bool AtRule(int depth, Frame frame) {
        const std::size_t start = pos_;
        ++pos_;
        while (pos_ < text_.size() && Is(At(pos_), ClassName)) ++pos_;
        if (At(pos_) == '\\') return false;
        std::string_view name = text_.substr(start + 1, pos_ - start - 1);
        if (name.size() > 1 && name[0] == '-') {
            const std::size_t dash = name.find('-', 1);
            if (dash != std::string_view::npos) name.remove_prefix(dash + 1);
        }
        if (!SkipTo("{;}")) return false;
        if (text_[pos_] == '}') return false;
        if (text_[pos_] == ';') {
            ++pos_;
            if (!pinned_ && (EqualsNoCase(name, "import") || EqualsNoCase(name, "namespace"))) {
                // Dead already when a rule every browser reads stands before it:
                // that rule's last copy so far is kept for good.
                if (plain_ != NoItem) {
                    items_[plain_ - 1].Pinned = true;
                    pinned_ = true;
                } else {
                    ++barriers_;
                }
            }
            return true;
        }
        const std::string_view prelude = text_.substr(start, pos_ - start);
        ++pos_;
        const bool layer = EqualsNoCase(name, "layer");
        const bool conditional = EqualsNoCase(name, "media") || EqualsNoCase(name, "supports") ||
                                 EqualsNoCase(name, "container") || EqualsNoCase(name, "document") ||
                                 EqualsNoCase(name, "scope") || EqualsNoCase(name, "starting-style");
        if (!layer && !conditional) {
            bool nested = false;
            if (!SkipBlock(nested)) return false;
            if (frame.Group != NoGroup) ++items_[frame.Group].Kept;
            return true;
        }
        Frame inner;
        // "@layer{": a layer of its own, apart from every other.
        inner.Context = ContextOf(frame.Context, prelude, layer && AnonymousLayer(prelude));
        inner.Group = static_cast<std::uint32_t>(items_.size());
        Item group{static_cast<std::uint32_t>(start), 0, frame.Group};
        group.Removable = conditional;
        items_.push_back(group);
        if (frame.Group != NoGroup) ++items_[frame.Group].Kept;
        if (!Rules(depth + 1, inner)) return false;
        ++pos_;  // '}'
        items_[inner.Group].End = static_cast<std::uint32_t>(pos_);
        return true;
    }

    static bool AnonymousLayer(std::string_view prelude) noexcept {
        // "@layer" with nothing after the keyword but spaces.
        std::size_t i = 1;
        while (i < prelude.size() && Is(static_cast<std::uint8_t>(prelude[i]), ClassName)) ++i;
        while (i < prelude.size() && Is(static_cast<std::uint8_t>(prelude[i]), ClassSpace)) ++i;
        return i == prelude.size();
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool pinned_ = false;
    std::uint32_t plain_ = NoItem;  // the last rule every browser reads at the top, until one is pinned
    std::uint32_t barriers_ = 0;
    bool anyCut_ = false;
    TRecords<Item> items_;
    TRecords<std::uint32_t> table_;  // open addressing: the last rule of each text and context, by number + 1
    std::size_t rules_ = 0;          // distinct rules in the table
    std::unordered_map<std::string, std::uint32_t> contexts_;
};

// Cuts earlier duplicate rules out of out from base on; whether it cut any.
bool RemoveEarlierDuplicates(TByteBuffer& out, std::size_t base) {
    const std::string_view text(reinterpret_cast<const char*>(out.data()) + base, out.size() - base);
    TDuplicateRules rules(text);
    const auto cuts = rules.Find();
    if (cuts.empty()) return false;
    std::uint8_t* const bytes = out.data() + base;
    std::size_t to = cuts.front().first;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const std::size_t from = cuts[k].second;
        const std::size_t until = k + 1 < cuts.size() ? cuts[k + 1].first : text.size();
        std::memmove(bytes + to, bytes + from, until - from);
        to += until - from;
    }
    out.resize_uninitialized(base + to);
    return true;
}

}  // namespace

std::string_view StyleMinifyStatusText(StyleMinifyStatus status) noexcept {
    switch (status) {
        case StyleMinifyStatus::Ok: return {};
        case StyleMinifyStatus::BadString: return "a string or comment is not closed";
        case StyleMinifyStatus::BadUrl: return "a url( ) holds a quote, space or parenthesis";
        case StyleMinifyStatus::Unbalanced: return "a block or bracket is not closed, or a '}' closes nothing";
        case StyleMinifyStatus::ClosingTag: return "a kept comment or custom property holds \"</style\"";
        case StyleMinifyStatus::TooLarge: return "the sheet is 4 GiB or larger";
    }
    return {};
}

std::int32_t StyleColourByName(std::string_view name) noexcept {
    for (const ColourRow& row : Colours)
        if (EqualsNoCase(row.Name, name)) return static_cast<std::int32_t>(row.Rgb);
    return -1;
}

std::string_view ShortestStyleNumber(std::string_view number, char* buffer, std::size_t room) noexcept {
    return ShortestNumber(number, buffer, room);
}

std::string_view StyleMillisecondsAsSeconds(std::string_view number, char* buffer, std::size_t room) noexcept {
    return MillisecondsAsSeconds(number, buffer, room);
}

bool StyleSelectorPlain(std::string_view selector) noexcept {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < selector.size() ? static_cast<std::uint8_t>(selector[i]) : 0; };
    const auto letter = [](std::uint8_t c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; };
    std::size_t i = 0;
    bool start = true;  // at the start of a compound selector
    while (i < selector.size()) {
        const std::uint8_t c = at(i);
        if (c == ' ' || c == '>' || c == ',') {
            start = true;
            ++i;
            continue;
        }
        if (c == '*' && start) {
            start = false;
            ++i;
            continue;
        }
        if (c == '.' || c == '#')
            ++i;
        else if (!start)
            return false;
        start = false;
        // A name: a letter or '_' first (or '-' and one), then letters, digits, '-' and '_'.
        if (at(i) == '-') ++i;
        if (!letter(at(i))) return false;
        while (i < selector.size() && (letter(at(i)) || (at(i) >= '0' && at(i) <= '9') || at(i) == '-')) ++i;
    }
    return !selector.empty() && !start;
}

bool StyleSelectorsMergeable(std::string_view prelude) {
    std::vector<TStyleToken> tokens;
    TTokenizer tokenizer(prelude, false);
    if (!tokenizer.Fill(tokens, ~std::size_t{0}) || tokens.empty()) return false;
    TByteBuffer ignored;
    const StyleMinifyOptions options;
    const TWriter writer(prelude, options, ignored, false);
    return writer.SelectorsMergeable(tokens, 0, tokens.size() - 1);
}

StyleMinifyOptions StyleMinifyOptionsFrom(std::uint32_t flags, bool styleBlock) noexcept {
    StyleMinifyOptions options;
    options.KeepLicense = (flags & tfKeepLicense) != 0;
    options.Values = (flags & tfStyleValues) != 0;
    options.Merge = (flags & tfStyleMerge) != 0;
    options.StyleBlock = styleBlock;
    return options;
}

StyleMinifyResult TStyleMinifier::MinifySheet(std::string_view sheet, const StyleMinifyOptions& options,
                                              TByteBuffer& out) {
    return Run(sheet, options, out, false);
}

StyleMinifyResult TStyleMinifier::MinifyDeclarations(std::string_view declarations, const StyleMinifyOptions& options,
                                                     TByteBuffer& out) {
    return Run(declarations, options, out, true);
}

StyleMinifyResult TStyleMinifier::MinifySheet(std::string_view sheet, const StyleMinifyOptions& options,
                                              std::string& out) {
    return RunIntoString(sheet, options, out, false);
}

StyleMinifyResult TStyleMinifier::MinifyDeclarations(std::string_view declarations, const StyleMinifyOptions& options,
                                                     std::string& out) {
    return RunIntoString(declarations, options, out, true);
}

StyleMinifyResult TStyleMinifier::RunIntoString(std::string_view text, const StyleMinifyOptions& options,
                                                std::string& out, bool declarationsOnly) {
    TByteBuffer buffer;
    const StyleMinifyResult result = Run(text, options, buffer, declarationsOnly);
    if (result.Ok()) out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    return result;
}

StyleMinifyResult TStyleMinifier::Run(std::string_view text, const StyleMinifyOptions& options, TByteBuffer& out,
                                      bool declarationsOnly) {
    const std::size_t base = out.size();
    if (text.size() >= (std::size_t{1} << 32) - 1) return {StyleMinifyStatus::TooLarge, 0};
    // A byte order mark stays in front.
    std::size_t skip = 0;
    if (!declarationsOnly && text.starts_with("\xEF\xBB\xBF")) {
        out.resize_uninitialized(base + 3);
        std::memcpy(out.data() + base, text.data(), 3);
        skip = 3;
    }
    out.reserve(base + text.size());
    TTokenizer tokenizer(text.substr(skip), options.KeepLicense);
    TWriter writer(text.substr(skip), options, out, declarationsOnly);
    // A window of tokens small enough to stay in the cache between the two stages.
    constexpr std::size_t Window = 1 << 12;
    for (;;) {
        tokens_.clear();
        if (!tokenizer.Fill(tokens_, Window)) {
            out.resize_uninitialized(base);
            return {tokenizer.Status, tokenizer.FailedAt + skip};
        }
        if (!writer.Write(tokens_)) {
            out.resize_uninitialized(base);
            return {writer.Status, writer.FailedAt + skip};
        }
        if (tokens_.back().Kind == End) break;
    }
    if (options.Merge && !declarationsOnly && RemoveEarlierDuplicates(out, base + skip) && rounds_ < 8) {
        // Rules that meet where one was cut may merge, and merged rules may
        // repeat: once more over the output, so that a second run finds nothing.
        const std::size_t from = base + skip;
        std::string again(reinterpret_cast<const char*>(out.data()) + from, out.size() - from);
        out.resize_uninitialized(from);
        ++rounds_;
        const StyleMinifyResult result = Run(again, options, out, false);
        --rounds_;
        if (!result.Ok()) {
            out.resize_uninitialized(from);
            TOut(out).append(again);
        }
    }
    return {};
}

}  // namespace trimora
