// Verification of style sheets, scripts and VBScript by their tokens.
//
// Each side is read by its own reader, a generator that hands out one
// significant token at a time; the two streams are compared in lock-step and
// the first pair that differs is described. Nothing is built per token: a
// token is a kind and a range of its text. Whitespace that matters comes out
// as a gap token (a SPACE or a line end), decided from the tokens on both of
// its sides; all other whitespace and every comment is left out.
//
// Malformed text is read as far as it goes: an unterminated string, comment,
// template or regular expression is one token up to the end. The readers
// keep their nesting on a heap stack, never on the call stack, and every
// look-ahead is either bounded or remembered, so no input is quadratic.

#include "token_verify.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "char_class.h"
#include "style_minify.h"
#include "css_tokenizer.h"

namespace trimora {

namespace {

// Kinds all three readers share; each language numbers its own from First.
enum SharedKind : std::uint8_t {
    TextEnd = 0,
    LineGap = 1,   // a line end that counts
    SpaceGap = 2,  // whitespace that counts
    First = 3,
};

struct Token {
    std::uint8_t Kind = TextEnd;
    std::size_t Start = 0;
    std::size_t End = 0;
};

std::uint8_t At(std::string_view text, std::size_t i) noexcept {
    return i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

constexpr bool IsAsciiLetter(std::uint8_t c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool IsDigit(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }
bool IsHexDigit(std::uint8_t c) noexcept { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

bool SameText(std::string_view a, const Token& x, std::string_view b, const Token& y) noexcept {
    const std::size_t length = x.End - x.Start;
    if (length != y.End - y.Start) return false;
    // Most tokens are a few bytes: a loop beats a call.
    if (length > 16) return std::memcmp(a.data() + x.Start, b.data() + y.Start, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if (a[x.Start + i] != b[y.Start + i]) return false;
    return true;
}

// ------------------------------------------------------------ messages

// The line (from 1) that holds offset: LF, CR and CR LF each end one.
std::size_t LineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && At(text, i + 1) != '\n')) ++line;
    }
    return line;
}

// A token quoted for a one-line message: control bytes shown as escapes,
// bytes that are no UTF-8 as '?', cut after about 40 bytes.
// From is where in the token the shown part begins ("…" stands for the rest).
std::string Quoted(std::string_view text, const Token& token, std::size_t from = 0) {
    constexpr std::size_t Longest = 40;
    const std::string_view whole = text.substr(token.Start, token.End - token.Start).substr(from);
    // A string's own quotes read better inside the other kind.
    const std::string_view part = whole.substr(0, Longest);
    const char quote =
        part.find('"') != std::string_view::npos && part.find('\'') == std::string_view::npos ? '\'' : '"';
    std::string shown(1, quote);
    if (from != 0) shown += "\xE2\x80\xA6";
    std::size_t i = 0;
    while (i < whole.size() && i < Longest) {
        const auto c = static_cast<std::uint8_t>(whole[i]);
        if (c < 0x80) {
            switch (c) {
                case '\n': shown += "\\n"; break;
                case '\r': shown += "\\r"; break;
                case '\t': shown += "\\t"; break;
                default: shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c); break;
            }
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool valid = length != 0 && i + length <= whole.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<std::uint8_t>(whole[i + k]) & 0xC0) == 0x80;
        if (valid) {
            shown.append(whole.substr(i, length));
            i += length;
        } else {
            shown += '?';
            ++i;
        }
    }
    if (i < whole.size()) shown += "\xE2\x80\xA6";  // …
    shown += quote;
    return shown;
}

std::string Line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

bool IsGap(const Token& token) noexcept { return token.Kind == LineGap || token.Kind == SpaceGap; }

// The first difference: a is the input's token, b the output's, and each
// reader stands just after its own.
template <class Reader>
std::string Describe(std::string_view input, Reader& in, Token a, std::string_view output, Reader& out, Token b) {
    const auto same = [&](const Token& x, const Token& y) {
        return x.Kind == y.Kind && Reader::Same(input, x, output, y);
    };
    const auto gapGone = [&]() {
        const Token last = in.Last();
        if (a.Kind == LineGap)
            return Line(LineAt(input, last.Start)) + "the line end after " + Quoted(input, last) + " is gone";
        return Line(LineAt(input, last.Start)) + "the space between " + Quoted(input, last) + " and " +
               Quoted(input, in.Pending()) + " is gone";
    };
    const auto gapAdded = [&](const Token& before) {
        if (b.Kind == LineGap)
            return Line(LineAt(input, before.Start)) + "a line end was added before " + Quoted(input, before);
        const Token earlier = in.BeforeLast();
        if (earlier.Kind == TextEnd)
            return Line(LineAt(input, before.Start)) + "a space was added before " + Quoted(input, before);
        return Line(LineAt(input, before.Start)) + "a space was added between " + Quoted(input, earlier) + " and " +
               Quoted(input, before);
    };
    // Two gaps of different kinds (a line end for a SPACE) are a line end gone or added.
    if (IsGap(a) && IsGap(b)) return a.Kind == LineGap ? gapGone() : gapAdded(in.Pending());
    // A gap on one side only is the difference when the tokens after it
    // agree; otherwise the token after it is.
    if (IsGap(a)) {
        if (same(in.Pending(), b)) return gapGone();
        a = in.Next();
    } else if (IsGap(b)) {
        if (same(a, out.Pending())) return gapAdded(a);
        b = out.Next();
    }
    if (a.Kind == TextEnd) return Line(LineAt(input, input.size())) + Quoted(output, b) + " was added at the end";
    if (b.Kind == TextEnd) return Line(LineAt(input, a.Start)) + Quoted(input, a) + " and what follows are missing";
    // One token dropped or added shows as the next pair agreeing after it.
    Reader inAhead = in;
    Reader outAhead = out;
    const Token afterA = inAhead.Next();
    const Token afterB = outAhead.Next();
    const bool dropped = same(afterA, b);
    const bool added = same(a, afterB);
    const std::string where = Line(LineAt(input, a.Start));
    if (dropped && !added) return where + Quoted(input, a) + " is missing";
    if (added && !dropped) return where + Quoted(output, b) + " was added before " + Quoted(input, a);
    // Two long tokens are shown from a little before where they part.
    const std::string_view textA = input.substr(a.Start, a.End - a.Start);
    const std::string_view textB = output.substr(b.Start, b.End - b.Start);
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(textA.begin(), textA.end(), textB.begin(), textB.end()).first - textA.begin());
    std::size_t from = common > 30 ? common - 12 : 0;
    while (from > 0 && (static_cast<std::uint8_t>(textA[from]) & 0xC0) == 0x80) --from;
    const std::size_t lineEnd = textA.substr(0, common).find_last_of("\r\n");
    if (from != 0 && lineEnd != std::string_view::npos && lineEnd >= from) from = lineEnd + 1;
    return Line(LineAt(input, a.Start + common)) + Quoted(input, a, from) + " became " + Quoted(output, b, from);
}

// Compares the token streams of two readers in lock-step.
template <class Reader>
std::optional<std::string> CompareStreams(std::string_view input, std::string_view output) {
    Reader in(input);
    Reader out(output);
    for (;;) {
        const Token a = in.Next();
        const Token b = out.Next();
        if (a.Kind != b.Kind || !Reader::Same(input, a, output, b)) return Describe(input, in, a, output, out, b);
        if (a.Kind == TextEnd) return std::nullopt;
    }
}

// What every reader keeps of the tokens it handed out, for the messages.
class ReaderBase {
public:
    [[nodiscard]] Token Last() const noexcept { return last_; }
    [[nodiscard]] Token BeforeLast() const noexcept { return beforeLast_; }
    [[nodiscard]] Token Pending() const noexcept { return pending_; }

protected:
    explicit ReaderBase(std::string_view text) : text_(text) {}

    // A real token leaves the reader: what the messages name moves along.
    Token Hand(const Token& token) noexcept {
        beforeLast_ = last_;
        last_ = token;
        return token;
    }
    // The gap goes out first; the token after it is handed out next time.
    Token HandGap(std::uint8_t kind, const Token& after) noexcept {
        pending_ = after;
        hasPending_ = true;
        return Token{kind, after.Start, after.Start};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    Token pending_{};
    bool hasPending_ = false;

private:
    Token last_{};
    Token beforeLast_{};
};

// ------------------------------------------------------------ CSS

using namespace css;  // the tokens' kinds and byte classes

// The url( ) token's value: the whitespace inside its parentheses is no part of it.
std::string_view UrlValue(std::string_view text, const Token& token) {
    std::string_view url = text.substr(token.Start, token.End - token.Start);
    const std::size_t open = url.find('(');
    std::string_view value = url.substr(open + 1);
    if (!value.empty() && value.back() == ')') value.remove_suffix(1);
    while (!value.empty() && IsCssSpace(static_cast<std::uint8_t>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && IsCssSpace(static_cast<std::uint8_t>(value.back()))) value.remove_suffix(1);
    return value;
}

// Tokens as a style sheet's tokenizer reads them, comments skipped; a run of
// whitespace between two tokens is handed out as a SpaceGap where it counts:
//   not at the start or end of the sheet or of a block, nor next to { } ; , ,
//   after ( [ : or a function's name, before ) ];
//   not around the combinators > ~ and around !;
//   around + and - only outside a function's parentheses ("calc(1px + 2px)"
//   needs them), around / and * only inside them ("a *" is a selector);
//   before ':' only in a rule's prelude (".a :hover" is not ".a:hover", but
//   "color : red" is "color:red").
// CDO and CDC at the top level are nothing, as browsers read them there.
class CssReader : public ReaderBase {
public:
    explicit CssReader(std::string_view text) : ReaderBase(text), tokenizer_(text) {}

    static bool Same(std::string_view a, const Token& x, std::string_view b, const Token& y) {
        if (x.Kind == CssUrl) {
            const std::size_t nameA = a.find('(', x.Start) - x.Start;
            const std::size_t nameB = b.find('(', y.Start) - y.Start;
            return a.substr(x.Start, nameA) == b.substr(y.Start, nameB) && UrlValue(a, x) == UrlValue(b, y);
        }
        return SameText(a, x, b, y);
    }

    Token Next() {
        if (hasPending_) {
            hasPending_ = false;
            Apply(pending_);
            return Hand(pending_);
        }
        bool space = false;
        Token token;
        for (;;) {
            space = tokenizer_.SkipSpaceAndComments() || space;
            const TToken scanned = tokenizer_.Scan();
            token = Token{scanned.Kind, scanned.Start, scanned.End};
            if ((token.Kind == CssCdo || token.Kind == CssCdc) && nesting_.empty()) continue;
            break;
        }
        if (space && Counts(Last(), token)) return HandGap(SpaceGap, token);
        Apply(token);
        return Hand(token);
    }

private:
    // What an open bracket is, and whether a function's parentheses enclose it.
    enum Open : std::uint8_t { Curly = 1, Paren = 2, Square = 3, FunctionParen = 4, InsideFunction = 8 };

    [[nodiscard]] bool InFunction() const noexcept {
        return !nesting_.empty() && (nesting_.back() & InsideFunction) != 0;
    }

    // Keeps the brackets that are open. A '}' closes up to its '{', as a
    // parser drops what a block left open; a ')' or ']' that matches nothing
    // is an ordinary token.
    void Apply(const Token& token) {
        const std::uint8_t inherited = InFunction() ? InsideFunction : 0;
        switch (token.Kind) {
            case CssOpenCurly:
                nesting_.push_back(Curly);
                ++curlies_;
                break;
            case CssOpenParen: nesting_.push_back(Paren | inherited); break;
            case CssOpenSquare: nesting_.push_back(Square | inherited); break;
            case CssFunction: nesting_.push_back(FunctionParen | InsideFunction); break;
            case CssCloseParen:
                if (!nesting_.empty() && ((nesting_.back() & 7) == Paren || (nesting_.back() & 7) == FunctionParen))
                    nesting_.pop_back();
                break;
            case CssCloseSquare:
                if (!nesting_.empty() && (nesting_.back() & 7) == Square) nesting_.pop_back();
                break;
            case CssCloseCurly:
                if (curlies_ == 0) break;
                while ((nesting_.back() & 7) != Curly) nesting_.pop_back();
                nesting_.pop_back();
                --curlies_;
                break;
            default: break;
        }
    }

    [[nodiscard]] bool IsDelim(const Token& token, std::string_view of) const noexcept {
        return token.Kind == CssDelim && of.find(static_cast<char>(At(text_, token.Start))) != std::string_view::npos;
    }

    // Whether whitespace between a and b counts (see the class comment).
    bool Counts(const Token& a, const Token& b) {
        if (a.Kind == TextEnd || b.Kind == TextEnd) return false;
        switch (a.Kind) {
            case CssOpenCurly:
            case CssCloseCurly:
            case CssSemicolon:
            case CssComma:
            case CssOpenParen:
            case CssFunction:
            case CssOpenSquare:
            case CssColon: return false;
            default: break;
        }
        switch (b.Kind) {
            case CssOpenCurly:
            case CssCloseCurly:
            case CssSemicolon:
            case CssComma:
            case CssCloseParen:
            case CssCloseSquare: return false;
            default: break;
        }
        if (IsDelim(a, "!>~") || IsDelim(b, "!>~")) return false;
        const std::string_view loose = InFunction() ? "/*" : "+-";
        if (IsDelim(a, loose) || IsDelim(b, loose)) return false;
        if (b.Kind == CssColon) return InPrelude(b.Start);
        return true;
    }

    // Whether the statement holding a ':' at the offset is a rule's prelude:
    // the first of '{', ';' and '}' after it, outside strings and comments,
    // is '{'. One scan answers for every colon up to where it stopped.
    bool InPrelude(std::size_t from) {
        if (from >= preludeScanFrom_ && from < preludeScanTo_) return preludeFound_;
        std::size_t i = from;
        preludeFound_ = false;
        while (i < text_.size()) {
            const std::uint8_t c = At(text_, i);
            if (c == '{' || c == ';' || c == '}') {
                preludeFound_ = c == '{';
                break;
            }
            if (c == '\\') {
                i += 2;
            } else if (c == '"' || c == '\'') {
                ++i;
                while (i < text_.size() && At(text_, i) != c && !IsCssNewline(At(text_, i)))
                    i += At(text_, i) == '\\' ? 2 : 1;
                ++i;
            } else if (c == '/' && At(text_, i + 1) == '*') {
                const std::size_t close = text_.find("*/", i + 2);
                i = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                ++i;
            }
        }
        preludeScanFrom_ = from;
        preludeScanTo_ = std::min(i, text_.size());
        return preludeFound_;
    }

    TTokenizer tokenizer_;
    std::vector<std::uint8_t> nesting_;
    std::size_t curlies_ = 0;
    std::size_t preludeScanFrom_ = 0;
    std::size_t preludeScanTo_ = 0;
    bool preludeFound_ = false;
};

// ------------------------------------------------------------ CSS, rewritten forms

// The second look at two sheets whose tokens differ: both are read as rules
// and declarations and handed out in one canonical form, in which what the
// style minifier rewrites reads alike on both sides:
//   declarations are joined by one ';' and empty ones are nothing, so a ';'
//   before '}' reads as before; a rule holding declarations only is merged
//   into the rule before it when both have the same selectors ("a{x}a{y}"
//   reads "a{x;y}") or the same declarations ("a{x}b{x}" reads "a,b{x}"),
//   again and again, up to MergeDepth rules back, as the minifier merges;
//   in the original, such a rule without declarations is nothing, and so is an @media,
//   @supports, @container, @document, @scope or @starting-style block left empty;
//   in declarations other than custom properties: numbers in their shortest
//   form, a zero length as 0 outside functions (not in flex properties),
//   colours as #rrggbb, bold and normal in font-weight as 700 and 400,
//   url("x") as url(x), no whitespace around '/' and '*', and margins and
//   their kind with all four sides;
//   in selectors [a="b"] reads [a=b]; in at-rule conditions whitespace next
//   to ':', '<', '>' and '=' inside parentheses is nothing.
// One top-level rule or statement is read at a time.
//
// When the sheets still differ, a third look: a rule (as merged above) that
// a later one in the same context repeats token for token is left out of
// the original, as the minifier cuts it (see TDuplicateRules there for why
// the cascade keeps its meaning, and for @import), and the rules that come
// together where one was left out merge again. The original is read twice:
// first to find which rules a later one repeats, then to leave them out.
struct CanonToken {
    std::uint8_t Kind = TextEnd;
    std::size_t Start = 0;  // where the token stands in its text
    std::string_view View;  // the token's text, unless it was rewritten into Own
    char Own[22] = {};
    std::uint8_t OwnLength = 0;

    [[nodiscard]] std::string_view Text() const noexcept {
        return OwnLength != 0 ? std::string_view(Own, OwnLength) : View;
    }
    friend bool operator==(const CanonToken& a, const CanonToken& b) noexcept {
        if (a.Kind != b.Kind) return false;
        if (a.Kind == CssString || a.Kind == CssUrl) return SameEscapingSlashes(a.Text(), b.Text());
        return a.Text() == b.Text();
    }
    // "<\/style" in a string is "</style": a page's style block writes it so.
    static bool SameEscapingSlashes(std::string_view a, std::string_view b) noexcept {
        // One character at a time: "\\/" is a backslash and a slash, "\/" a slash.
        const auto next = [](std::string_view text, std::size_t& i) {
            if (text[i] != '\\' || i + 1 >= text.size()) return text.substr(i++, 1);
            i += 2;
            return text[i - 1] == '/' ? text.substr(i - 1, 1) : text.substr(i - 2, 2);
        };
        std::size_t i = 0, k = 0;
        while (i < a.size() && k < b.size())
            if (next(a, i) != next(b, k)) return false;
        return i == a.size() && k == b.size();
    }
};

// A rule holding declarations only, not yet handed out: it may still merge.
struct PendingRule {
    std::vector<CanonToken> Selector, Body;
};

// How a reader treats rules a later one repeats: as any other, found
// (noting which to leave out), or left out.
enum class Repeats : std::uint8_t { Kept, Find, LeaveOut };

class CssCanonicalReader {
public:
    // dropEmpty: rules without declarations, and conditional blocks left
    // empty, are nothing (for the original, not for the text checked
    // against it: an empty rule there shows as written).
    // licenceSeparates: rules on either side of a "/*!" comment do not merge,
    // as the minifier merges none across a licence it keeps.
    CssCanonicalReader(std::string_view text, bool dropEmpty, Repeats repeats = Repeats::Kept,
                       const std::vector<bool>* leaveOut = nullptr, bool licenceSeparates = false)
        : text_(text), reader_(text), dropEmpty_(dropEmpty), repeats_(repeats), leaveOut_(leaveOut),
          licenceSeparates_(licenceSeparates) {}

    CanonToken Next() {
        while (head_ == queue_.size()) {
            if (tooDeep_) return CanonToken{TextEnd, text_.size(), {}};
            queue_.clear();
            head_ = 0;
            if (ended_) {
                if (stacks_.empty() || (stacks_[0].empty() && merged_[0].empty()))
                    return CanonToken{TextEnd, text_.size(), {}};
                Flush(0);
                continue;
            }
            ReadItem();
        }
        return queue_[head_++];
    }
    [[nodiscard]] bool TooDeep() const noexcept { return tooDeep_; }
    // Under Repeats::Find, once read to the end: by number, the rules a later one repeats.
    [[nodiscard]] const std::vector<bool>& Repeated() const noexcept { return repeated_; }

private:
    static constexpr int DeepestBlock = 200;
    static constexpr std::size_t MergeDepth = StyleMergeDepth;

    std::string_view TextOf(const Token& t) const noexcept { return text_.substr(t.Start, t.End - t.Start); }
    void Push(const Token& t) { target_->push_back({t.Kind, t.Start, TextOf(t)}); }
    void Push(std::uint8_t kind, std::size_t start, std::string_view text) { target_->push_back({kind, start, text}); }
    // A rewritten token: its text kept in the token itself, or the original when too long.
    void PushOwn(std::uint8_t kind, const Token& original, std::string_view text) {
        CanonToken token{kind, original.Start, TextOf(original)};
        if (text.size() <= sizeof token.Own) {
            std::memcpy(token.Own, text.data(), text.size());
            token.OwnLength = static_cast<std::uint8_t>(text.size());
        }
        target_->push_back(token);
    }

    // The rules of the block at level, still open to merging, handed out.
    void Flush(std::size_t level) {
        FlushMerged(level);
        FlushAgain(level);
    }
    void FlushMerged(std::size_t level) {
        for (const PendingRule& rule : stacks_[level]) Hand(level, rule, true);
        stacks_[level].clear();
    }
    void FlushAgain(std::size_t level) {
        for (const PendingRule& rule : merged_[level]) WriteRule(rule);
        merged_[level].clear();
    }
    // A rule as merged, numbered in the order rules are handed out, which is
    // the same on both readings: what is left out merges only afterwards.
    void Hand(std::size_t level, const PendingRule& rule, bool mergeable) {
        const std::size_t number = handed_++;
        if (repeats_ == Repeats::Find) NoteRepeat(level, rule, number);
        if (repeats_ != Repeats::LeaveOut) {
            WriteRule(rule);
            return;
        }
        if (number < leaveOut_->size() && (*leaveOut_)[number]) {
            ++leftOut_;
            return;
        }
        if (!mergeable) {
            FlushAgain(level);
            WriteRule(rule);
            return;
        }
        std::vector<PendingRule>& stack = merged_[level];
        PendingRule copy = rule;
        MergeInto(stack, copy);
        if (stack.size() > MergeDepth) {
            WriteRule(stack.front());
            stack.erase(stack.begin());
        }
    }
    static void AppendKey(std::string& key, const std::vector<CanonToken>& tokens) {
        for (const CanonToken& token : tokens) {
            const std::string_view text = token.Text();
            const std::uint32_t length = static_cast<std::uint32_t>(text.size());
            key += static_cast<char>(token.Kind);
            key.append(reinterpret_cast<const char*>(&length), sizeof length);
            key += text;
        }
    }
    void NoteRepeat(std::size_t level, const PendingRule& rule, std::size_t number) {
        std::string key(reinterpret_cast<const char*>(&contexts_[level]), sizeof contexts_[level]);
        AppendKey(key, rule.Selector);
        key += '{';
        AppendKey(key, rule.Body);
        if (level == 0 && !pinned_) {
            std::string selector;
            for (const CanonToken& token : rule.Selector) selector += IsGap(Token{token.Kind}) ? std::string_view(" ") : token.Text();
            if (StyleSelectorPlain(selector)) plain_ = key;
        }
        if (repeated_.size() <= number) repeated_.resize(number + 1);
        const SeenRule now{number, barriers_, false};
        const auto [at, added] = seen_.try_emplace(std::move(key), now);
        if (added) return;
        const SeenRule earlier = at->second;
        at->second = now;
        if (!earlier.Pinned && earlier.Barriers == barriers_) repeated_[earlier.Number] = true;
    }
    // A top-level @import or @namespace: rules are not left out across it,
    // unless a rule every browser reads stands before it and is kept.
    void NoteStatement(std::size_t from) {
        if (repeats_ != Repeats::Find || pinned_ || raw_[from].Kind != CssAtKeyword) return;
        const std::string_view keyword = TextOf(raw_[from]);
        if (!EqualsNoCase(keyword, "@import") && !EqualsNoCase(keyword, "@namespace")) return;
        if (plain_.empty()) {
            ++barriers_;
            return;
        }
        seen_[plain_].Pinned = true;
        pinned_ = true;
    }
    std::uint32_t ContextOf(std::size_t level, std::size_t preludeStart, std::size_t preludeEnd, bool own) {
        std::string key(reinterpret_cast<const char*>(&contexts_[level]), sizeof contexts_[level]);
        if (own) {
            key += '#';
            key += std::to_string(contextIds_.size());
        } else {
            const std::vector<CanonToken> prelude(target_->begin() + static_cast<std::ptrdiff_t>(preludeStart),
                                                  target_->begin() + static_cast<std::ptrdiff_t>(preludeEnd));
            AppendKey(key, prelude);
        }
        return contextIds_.try_emplace(std::move(key), static_cast<std::uint32_t>(contextIds_.size() + 1)).first->second;
    }
    void WriteRule(const PendingRule& rule) {
        target_->insert(target_->end(), rule.Selector.begin(), rule.Selector.end());
        target_->push_back({CssOpenCurly, 0, "{"});
        target_->insert(target_->end(), rule.Body.begin(), rule.Body.end());
        target_->push_back({CssCloseCurly, 0, "}"});
    }
    // Adds a rule to the block at level, merged into those before it while
    // their selectors or their declarations are the same.
    void AddRule(std::size_t level, PendingRule rule) {
        std::vector<PendingRule>& stack = stacks_[level];
        MergeInto(stack, rule);
        if (stack.size() > MergeDepth) {
            Hand(level, stack.front(), true);
            stack.erase(stack.begin());
        }
    }
    static void MergeInto(std::vector<PendingRule>& stack, PendingRule& rule) {
        while (!stack.empty()) {
            PendingRule& last = stack.back();
            if (last.Selector == rule.Selector) {
                last.Body.push_back({CssSemicolon, 0, ";"});
                last.Body.insert(last.Body.end(), rule.Body.begin(), rule.Body.end());
            } else if (last.Body == rule.Body) {
                last.Selector.push_back({CssComma, 0, ","});
                last.Selector.insert(last.Selector.end(), rule.Selector.begin(), rule.Selector.end());
            } else {
                break;
            }
            rule = std::move(last);
            stack.pop_back();
        }
        stack.push_back(std::move(rule));
    }

    // One top-level item: up to a ';' or the '}' that closes its block.
    void ReadItem() {
        if (!raw_.empty()) lastEnd_ = raw_.back().End;
        raw_.clear();
        std::size_t curly = 0, brackets = 0;
        for (;;) {
            const Token t = reader_.Next();
            if (t.Kind == TextEnd) {
                ended_ = true;
                break;
            }
            raw_.push_back(t);
            if (t.Kind == CssOpenCurly) ++curly;
            if (t.Kind == CssFunction || t.Kind == CssOpenParen || t.Kind == CssOpenSquare) ++brackets;
            if ((t.Kind == CssCloseParen || t.Kind == CssCloseSquare) && brackets > 0) --brackets;
            if (t.Kind == CssCloseCurly) {
                if (curly > 0) --curly;
                if (curly == 0 && brackets == 0) break;
            }
            if (t.Kind == CssSemicolon && curly == 0 && brackets == 0) break;
        }
        if (stacks_.empty()) {
            stacks_.emplace_back();
            merged_.emplace_back();
            contexts_.push_back(0);
        }
        Emit(0, raw_.size(), true, 0);
    }

    // Whether a "/*!" comment stands before raw_[i]: the minifier merges no
    // rules across a licence it keeps.
    bool LicenceBefore(std::size_t i) const noexcept {
        std::size_t k = i;
        while (k > 0 && IsGapAt(k - 1)) --k;
        const std::size_t from = k > 0 ? raw_[k - 1].End : lastEnd_;
        return from < raw_[i].Start && text_.substr(from, raw_[i].Start - from).find("/*!") != std::string_view::npos;
    }
    bool IsGapAt(std::size_t i) const noexcept { return raw_[i].Kind == SpaceGap || raw_[i].Kind == LineGap; }
    void Trim(std::size_t& b, std::size_t& e) const noexcept {
        while (b < e && IsGapAt(b)) ++b;
        while (e > b && IsGapAt(e - 1)) --e;
    }
    bool NamesDeclaration(std::size_t b, std::size_t e) const noexcept {
        if (b >= e || raw_[b].Kind != CssIdent) return false;
        std::size_t k = b + 1;
        while (k < e && IsGapAt(k)) ++k;
        return k < e && raw_[k].Kind == CssColon;
    }
    bool IsCustomDeclaration(std::size_t b, std::size_t e) const noexcept {
        return NamesDeclaration(b, e) && TextOf(raw_[b]).starts_with("--");
    }
    std::size_t MatchingCurly(std::size_t open, std::size_t e) const noexcept {
        std::size_t depth = 0;
        for (std::size_t i = open; i < e; ++i) {
            if (raw_[i].Kind == CssOpenCurly) ++depth;
            if (raw_[i].Kind == CssCloseCurly && --depth == 0) return i;
        }
        return e;
    }

    // The items of a block's content [b, e): rules (and at-rules), or
    // declarations (and nested rules).
    void Emit(std::size_t b, std::size_t e, bool rules, int depth) {
        if (depth > DeepestBlock) {
            tooDeep_ = true;
            return;
        }
        const std::size_t level = static_cast<std::size_t>(depth);
        if (rules && stacks_.size() <= level) {
            stacks_.resize(level + 1);
            merged_.resize(level + 1);
            contexts_.resize(level + 1);
        }
        std::size_t i = b;
        while (i < e) {
            while (i < e && IsGapAt(i)) ++i;
            if (i >= e) break;
            const std::size_t start = i;
            if (rules && licenceSeparates_ && LicenceBefore(start)) Flush(level);
            const bool custom = !rules && IsCustomDeclaration(start, e);
            std::size_t brackets = 0, open = e, end = e;
            for (; i < e; ++i) {
                const std::uint8_t k = raw_[i].Kind;
                if (k == CssFunction || k == CssOpenParen || k == CssOpenSquare || (custom && k == CssOpenCurly)) {
                    ++brackets;
                } else if (k == CssCloseParen || k == CssCloseSquare || (custom && k == CssCloseCurly)) {
                    if (brackets > 0) --brackets;
                } else if (k == CssSemicolon && brackets == 0) {
                    end = i;
                    break;
                } else if (k == CssOpenCurly && brackets == 0) {
                    open = i;
                    break;
                }
            }
            if (open == e) {
                i = end < e ? end + 1 : e;
                std::size_t from = start, to = end;
                Trim(from, to);
                if (from == to) continue;
                if (rules) Flush(level);
                if (rules && depth == 0) NoteStatement(from);
                if (rules)
                    EmitPrelude(from, to);
                else
                    EmitDeclaration(from, to);
                Push(CssSemicolon, raw_[from].Start, ";");
                continue;
            }
            const std::size_t close = MatchingCurly(open, e);
            i = close < e ? close + 1 : e;
            std::size_t from = start, to = open;
            Trim(from, to);
            EmitRule(from, to, open + 1, close, rules, depth);
        }
        if (rules && depth > 0) Flush(level);
    }

    void EmitRule(std::size_t from, std::size_t to, std::size_t blockStart, std::size_t blockEnd, bool inRules,
                  int depth) {
        const std::size_t level = static_cast<std::size_t>(depth);
        if (from < to && raw_[from].Kind == CssAtKeyword) {
            std::string_view name = TextOf(raw_[from]).substr(1);
            if (name.size() > 1 && name[0] == '-' && name.find('-', 1) != std::string_view::npos)
                name.remove_prefix(name.find('-', 1) + 1);
            const auto is = [&](std::string_view n) { return EqualsNoCase(name, n); };
            const bool conditional = is("media") || is("supports") || is("container") || is("document") ||
                                     is("scope") || is("starting-style");
            const bool holdsRules = conditional || is("layer");
            const std::size_t before = target_->size();
            EmitPrelude(from, to);
            Push(CssOpenCurly, raw_[from].Start, "{");
            const std::size_t inside = target_->size();
            const std::size_t leftOutBefore = leftOut_;
            if (holdsRules && inRules && repeats_ != Repeats::Kept) {
                if (contexts_.size() <= level + 1) {
                    stacks_.resize(level + 2);
                    merged_.resize(level + 2);
                    contexts_.resize(level + 2);
                }
                // "@layer{": a layer of its own.
                contexts_[level + 1] = ContextOf(level, before, inside - 1, is("layer") && inside - before == 2);
            }
            Emit(blockStart, blockEnd, holdsRules && inRules, depth + 1);
            if (dropEmpty_ && conditional && inRules && target_->size() == inside) {
                target_->resize(before);  // nothing, not even between the rules around it
                // Read in full, the block stood here: the rules before it were handed out.
                if (leftOut_ != leftOutBefore) FlushMerged(level);
                return;
            }
            Push(CssCloseCurly, raw_[from].Start, "}");
            if (inRules && (!stacks_[level].empty() || !merged_[level].empty())) {
                // The rules before it are handed out first.
                const std::vector<CanonToken> block(target_->begin() + static_cast<std::ptrdiff_t>(before), target_->end());
                target_->resize(before);
                Flush(level);
                target_->insert(target_->end(), block.begin(), block.end());
            }
            return;
        }
        bool nested = false;
        for (std::size_t k = blockStart; k < blockEnd && !nested; ++k) nested = raw_[k].Kind == CssOpenCurly;
        if (nested || !inRules) {
            if (inRules) Flush(level);
            EmitSelector(from, to);
            Push(CssOpenCurly, from < to ? raw_[from].Start : 0, "{");
            Emit(blockStart, blockEnd, false, depth + 1);
            Push(CssCloseCurly, from < to ? raw_[from].Start : 0, "}");
            return;
        }
        // Declarations only: a rule that may merge with those around it.
        PendingRule rule;
        std::vector<CanonToken>* const outer = target_;
        target_ = &rule.Selector;
        EmitSelector(from, to);
        target_ = &rule.Body;
        std::size_t declarationStart = blockStart, brackets = 0;
        for (std::size_t k = blockStart; k <= blockEnd; ++k) {
            if (k < blockEnd) {
                const std::uint8_t kind = raw_[k].Kind;
                if (kind == CssFunction || kind == CssOpenParen || kind == CssOpenSquare) ++brackets;
                if ((kind == CssCloseParen || kind == CssCloseSquare) && brackets > 0) --brackets;
                if (kind != CssSemicolon || brackets != 0) continue;
            }
            std::size_t a = declarationStart, z = k;
            Trim(a, z);
            declarationStart = k + 1;
            if (a == z) continue;
            if (!rule.Body.empty()) Push(CssSemicolon, raw_[a].Start, ";");
            EmitDeclaration(a, z);
        }
        target_ = outer;
        if (rule.Body.empty() && dropEmpty_) return;
        if (rule.Body.empty() || from == to || !StyleSelectorsMergeable(text_.substr(raw_[from].Start, raw_[to - 1].End - raw_[from].Start))) {
            FlushMerged(level);
            Hand(level, rule, false);
            return;
        }
        AddRule(level, std::move(rule));
    }

    // A url("x") at k (a function, a string and ')') as one url token; answers the index after it, or k.
    std::size_t PushQuotedUrl(std::size_t k, std::size_t e) {
        if (raw_[k].Kind != CssFunction || !EqualsNoCase(TextOf(raw_[k]), "url(") || k + 2 >= e ||
            raw_[k + 1].Kind != CssString || raw_[k + 2].Kind != CssCloseParen)
            return k;
        const std::string_view quoted = TextOf(raw_[k + 1]);
        Push(CssUrl, raw_[k].Start, quoted.substr(1, quoted.size() - 2));
        return k + 3;
    }
    void PushUrl(const Token& t) { Push(CssUrl, t.Start, UrlValue(text_, t)); }

    void EmitSelector(std::size_t b, std::size_t e) {
        bool inSquare = false;
        for (std::size_t k = b; k < e; ++k) {
            const Token& t = raw_[k];
            // "::before" reads ":before", and a keyframe's "100%" and "from" read "to" and "0%".
            if (t.Kind == CssColon && k + 1 < e && raw_[k + 1].Kind == CssColon && k + 2 < e &&
                raw_[k + 2].Kind == CssIdent && IsOldPseudoElement(TextOf(raw_[k + 2])))
                continue;
            if (t.Kind == CssPercentage && TextOf(t) == "100%") {
                Push(CssIdent, t.Start, "to");
                continue;
            }
            if (t.Kind == CssIdent && EqualsNoCase(TextOf(t), "from")) {
                Push(CssPercentage, t.Start, "0%");
                continue;
            }
            if (t.Kind == CssOpenSquare) inSquare = true;
            if (t.Kind == CssCloseSquare) inSquare = false;
            if (inSquare && t.Kind == CssString && !target_->empty() && target_->back().Kind == CssDelim &&
                target_->back().Text() == "=") {
                const std::string_view quoted = TextOf(t);
                Push(CssIdent, t.Start, quoted.substr(1, quoted.size() - 2));
                continue;
            }
            Push(t);
        }
    }

    void EmitPrelude(std::size_t b, std::size_t e) {
        std::size_t parens = 0;
        const auto tight = [&](std::size_t k) {
            return k < e && (raw_[k].Kind == CssColon ||
                             (raw_[k].Kind == CssDelim && std::string_view("<>=").find(text_[raw_[k].Start]) !=
                                                              std::string_view::npos));
        };
        for (std::size_t k = b; k < e; ++k) {
            const Token& t = raw_[k];
            if (IsGapAt(k) && parens > 0 && ((k > b && tight(k - 1)) || tight(k + 1))) continue;
            const std::size_t after = PushQuotedUrl(k, e);
            if (after != k) {
                k = after - 1;
                continue;
            }
            if (t.Kind == CssUrl) {
                PushUrl(t);
                continue;
            }
            if (t.Kind == CssFunction || t.Kind == CssOpenParen) ++parens;
            if (t.Kind == CssCloseParen && parens > 0) --parens;
            Push(t);
        }
    }

    void EmitDeclaration(std::size_t b, std::size_t e) {
        if (!NamesDeclaration(b, e) || IsCustomDeclaration(b, e)) {
            for (std::size_t k = b; k < e; ++k) Push(raw_[k]);
            return;
        }
        std::string property(TextOf(raw_[b]));
        for (char& c : property) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t declarationStart = target_->size();
        const bool flex = property.find("flex") != std::string::npos;
        const bool weight = property == "font-weight";
        std::size_t functions = 0;
        const auto isSlash = [&](std::size_t k) {
            return k < e && raw_[k].Kind == CssDelim && (text_[raw_[k].Start] == '/' || text_[raw_[k].Start] == '*');
        };
        char buffer[64];
        for (std::size_t k = b; k < e; ++k) {
            const Token& t = raw_[k];
            if (IsGapAt(k)) {
                if ((k > b && isSlash(k - 1)) || isSlash(k + 1)) continue;
                Push(t);
                continue;
            }
            const std::size_t after = PushQuotedUrl(k, e);
            if (after != k) {
                k = after - 1;
                continue;
            }
            const std::string_view text = TextOf(t);
            switch (t.Kind) {
                case CssUrl: PushUrl(t); continue;
                case CssFunction:
                case CssOpenParen: ++functions; break;
                case CssCloseParen:
                    if (functions > 0) --functions;
                    break;
                case CssNumber:
                case CssPercentage:
                case CssDimension: {
                    std::size_t unitAt = t.Kind == CssPercentage ? text.size() - 1 : text.size();
                    if (t.Kind == CssDimension) {
                        unitAt = text[0] == '+' || text[0] == '-' ? 1 : 0;
                        while (unitAt < text.size() && (IsDigit(static_cast<std::uint8_t>(text[unitAt])) ||
                                                        text[unitAt] == '.'))
                            ++unitAt;
                    }
                    const std::string_view number = text.substr(0, unitAt);
                    const std::string_view unit = text.substr(unitAt);
                    if (t.Kind == CssDimension && !flex && functions == 0 &&
                        number.find_first_not_of("+-0.") == std::string_view::npos && IsLengthUnit(unit)) {
                        PushOwn(CssNumber, t, "0");
                        continue;
                    }
                    if (EqualsNoCase(unit, "ms")) {
                        const std::string_view seconds = StyleMillisecondsAsSeconds(number, buffer, sizeof buffer - 16);
                        if (!seconds.empty()) {
                            buffer[seconds.size()] = 's';
                            PushOwn(t.Kind, t, std::string_view(buffer, seconds.size() + 1));
                            continue;
                        }
                    }
                    const std::string_view shortest = ShortestStyleNumber(number, buffer, sizeof buffer - 16);
                    if (shortest.size() == number.size() || unit.size() > 16) break;
                    std::memcpy(buffer + shortest.size(), unit.data(), unit.size());
                    PushOwn(t.Kind, t, std::string_view(buffer, shortest.size() + unit.size()));
                    continue;
                }
                case CssHash: {
                    const std::string colour = HexColour(text.substr(1));
                    if (!colour.empty()) {
                        PushOwn(CssHash, t, colour);
                        continue;
                    }
                    break;
                }
                case CssIdent: {
                    if (functions != 0 || k == b) break;
                    if (weight && (EqualsNoCase(text, "bold") || EqualsNoCase(text, "normal"))) {
                        PushOwn(CssNumber, t, EqualsNoCase(text, "bold") ? "700" : "400");
                        continue;
                    }
                    const std::int32_t rgb = StyleColourByName(text);
                    if (rgb >= 0) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(rgb));
                        PushOwn(CssHash, t, hex);
                        continue;
                    }
                    break;
                }
                default: break;
            }
            Push(t);
        }
        if (IsBoxProperty(property)) ExpandBox(declarationStart);
    }

    // Margins, paddings and their kind: "1px 2px" reads "1px 2px 1px 2px",
    // as the sides a shorter list repeats.
    static bool IsBoxProperty(std::string_view property) noexcept {
        for (std::string_view prefix : {"-webkit-", "-moz-", "-ms-", "-o-"})
            if (property.starts_with(prefix)) property.remove_prefix(prefix.size());
        for (std::string_view box : {"margin", "padding", "inset", "border-width", "border-radius", "scroll-margin",
                                     "scroll-padding"})
            if (property == box) return true;
        return false;
    }
    void ExpandBox(std::size_t declarationStart) {
        std::vector<CanonToken>& tokens = *target_;
        std::size_t valueStart = declarationStart;
        while (valueStart < tokens.size() && tokens[valueStart].Kind != CssColon) ++valueStart;
        if (++valueStart >= tokens.size()) return;
        std::size_t valueEnd = valueStart;
        while (valueEnd < tokens.size() && !(tokens[valueEnd].Kind == CssDelim && tokens[valueEnd].Text() == "!"))
            ++valueEnd;
        std::vector<CanonToken> sides;
        for (std::size_t k = valueStart; k < valueEnd; ++k) {
            const std::uint8_t kind = tokens[k].Kind;
            if (kind == SpaceGap) continue;
            if (kind != CssNumber && kind != CssDimension && kind != CssPercentage && kind != CssIdent && kind != CssHash)
                return;
            if (k > valueStart && tokens[k - 1].Kind != SpaceGap) return;
            sides.push_back(tokens[k]);
        }
        if (sides.empty() || sides.size() > 4) return;
        if (sides.size() == 1) sides.push_back(sides[0]);
        if (sides.size() == 2) sides.push_back(sides[0]);
        if (sides.size() == 3) sides.push_back(sides[1]);
        std::vector<CanonToken> rest(tokens.begin() + static_cast<std::ptrdiff_t>(valueEnd), tokens.end());
        tokens.resize(valueStart);
        for (std::size_t k = 0; k < 4; ++k) {
            if (k > 0) tokens.push_back({SpaceGap, sides[k].Start, {}});
            tokens.push_back(sides[k]);
        }
        tokens.insert(tokens.end(), rest.begin(), rest.end());
    }

    static bool IsOldPseudoElement(std::string_view name) noexcept {
        for (std::string_view known : {"before", "after", "first-line", "first-letter"})
            if (EqualsNoCase(name, known)) return true;
        return false;
    }
    static bool IsLengthUnit(std::string_view unit) noexcept {
        for (std::string_view u : {"px", "em", "rem", "ex", "ch", "vw", "vh", "vmin", "vmax", "cm", "mm", "in", "pt",
                                   "pc", "q"})
            if (EqualsNoCase(unit, u)) return true;
        return false;
    }
    // "#abc", "#AABBCC" and "#abcd" as "#aabbcc" and "#aabbccdd"; empty when no colour.
    static std::string HexColour(std::string_view digits) {
        if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return {};
        std::string colour = "#";
        for (char c : digits) {
            if (!IsHexDigit(static_cast<std::uint8_t>(c))) return {};
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            colour += lower;
            if (digits.size() <= 4) colour += lower;
        }
        return colour;
    }

    std::string_view text_;
    CssReader reader_;
    std::vector<Token> raw_;
    std::vector<CanonToken> queue_;
    std::vector<CanonToken>* target_ = &queue_;  // where tokens go: the queue or a pending rule
    std::size_t head_ = 0;
    std::vector<std::vector<PendingRule>> stacks_;  // by block depth: rules that may still merge
    bool dropEmpty_;
    // Rules a later one repeats.
    struct SeenRule {
        std::size_t Number = 0;
        std::uint32_t Barriers = 0;
        bool Pinned = false;
    };
    Repeats repeats_;
    const std::vector<bool>* leaveOut_;
    std::vector<std::vector<PendingRule>> merged_;  // by block depth: rules merging again where one was left out
    std::vector<std::uint32_t> contexts_;           // by block depth: the context of its rules
    std::unordered_map<std::string, std::uint32_t> contextIds_;
    std::unordered_map<std::string, SeenRule> seen_;
    std::vector<bool> repeated_;
    std::string plain_;  // the last top-level rule every browser reads, until one is pinned
    bool pinned_ = false;
    std::uint32_t barriers_ = 0;
    std::size_t handed_ = 0, leftOut_ = 0;
    bool licenceSeparates_;
    std::size_t lastEnd_ = 0;  // where the last token of the item before ends
    bool ended_ = false;
    bool tooDeep_ = false;
};

// The first difference between the canonical forms of two sheets, or nothing.
std::optional<std::string> CompareCanonicalSheets(std::string_view input, std::string_view output,
                                                  const std::vector<bool>* leaveOut = nullptr, bool licences = false) {
    static const std::vector<bool> none;
    const Repeats repeats = leaveOut != nullptr ? Repeats::LeaveOut : Repeats::Kept;
    CssCanonicalReader in(input, true, repeats, leaveOut, licences);
    CssCanonicalReader out(output, false, repeats, &none, licences);
    for (;;) {
        const CanonToken a = in.Next();
        const CanonToken b = out.Next();
        if (in.TooDeep() || out.TooDeep()) return "blocks nested too deeply to compare";
        if (a == b) {
            if (a.Kind == TextEnd) return std::nullopt;
            continue;
        }
        const std::string where = Line(LineAt(input, a.Start));
        const auto shown = [](const CanonToken& t) {
            return IsGap(Token{t.Kind}) ? std::string("a space") : Quoted(t.Text(), Token{t.Kind, 0, t.Text().size()});
        };
        if (a.Kind == TextEnd) return where + shown(b) + " was added at the end";
        if (b.Kind == TextEnd) return where + shown(a) + " and what follows are missing";
        return where + shown(a) + " became " + shown(b);
    }
}

// ------------------------------------------------------------ JavaScript

enum JsKind : std::uint8_t { JsName = First, JsPrivateName, JsNumber, JsString, JsTemplate, JsRegex, JsPunctuator };

// Bytes that may start whitespace or a comment in a script.
constexpr std::array<bool, 256> MaySkipFrom = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(" \t\v\f\n\r/<-#")) table[c] = true;
    for (int c = 0x80; c < 256; ++c) table[static_cast<std::size_t>(c)] = true;
    return table;
}();

constexpr std::array<bool, 256> JsNameBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = IsAsciiLetter(static_cast<std::uint8_t>(c)) ||
                                             IsDigit(static_cast<std::uint8_t>(c)) || c == '$' || c == '_';
    return table;
}();
bool IsJsNameByte(std::uint8_t c) noexcept { return JsNameBytes[c]; }

// The length of a Unicode space or line terminator that starts at i (in
// UTF-8), or 0; lineEnd tells which.
std::size_t UnicodeSpace(std::string_view text, std::size_t i, bool& lineEnd) noexcept {
    lineEnd = false;
    const std::uint8_t c = At(text, i);
    const std::uint8_t c1 = At(text, i + 1);
    const std::uint8_t c2 = At(text, i + 2);
    if (c == 0xC2 && c1 == 0xA0) return 2;                        // NO-BREAK SPACE
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;          // OGHAM SPACE MARK
    if (c == 0xE2 && c1 == 0x80 && (c2 == 0xA8 || c2 == 0xA9)) {  // LINE and PARAGRAPH SEPARATOR
        lineEnd = true;
        return 3;
    }
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // IDEOGRAPHIC SPACE
    if (c == 0xEF && c1 == 0xBB && c2 == 0xBF) return 3;  // BYTE ORDER MARK
    return 0;
}

bool IsJsLineEndAt(std::string_view text, std::size_t i) noexcept {
    const std::uint8_t c = At(text, i);
    return (c == '\n' || c == '\r')
               ? i < text.size()
               : c == 0xE2 && At(text, i + 1) == 0x80 && (At(text, i + 2) == 0xA8 || At(text, i + 2) == 0xA9);
}

// The punctuator at i, longest match first.
std::size_t PunctuatorLength(std::string_view text, std::size_t i) noexcept {
    const std::uint8_t c = At(text, i);
    const std::uint8_t c1 = At(text, i + 1);
    const std::uint8_t c2 = At(text, i + 2);
    const std::uint8_t c3 = At(text, i + 3);
    switch (c) {
        case '.': return c1 == '.' && c2 == '.' ? 3 : 1;
        case '?':
            if (c1 == '?') return c2 == '=' ? 3 : 2;
            return c1 == '.' && !IsDigit(c2) ? 2 : 1;  // "a?.5:b" is a conditional
        case '<':
            if (c1 == '<') return c2 == '=' ? 3 : 2;
            return c1 == '=' ? 2 : 1;
        case '>':
            if (c1 == '>' && c2 == '>') return c3 == '=' ? 4 : 3;
            if (c1 == '>') return c2 == '=' ? 3 : 2;
            return c1 == '=' ? 2 : 1;
        case '=':
            if (c1 == '=') return c2 == '=' ? 3 : 2;
            return c1 == '>' ? 2 : 1;
        case '!':
            if (c1 == '=') return c2 == '=' ? 3 : 2;
            return 1;
        case '+':
        case '-': return c1 == c || c1 == '=' ? 2 : 1;
        case '*':
            if (c1 == '*') return c2 == '=' ? 3 : 2;
            return c1 == '=' ? 2 : 1;
        case '&':
        case '|':
            if (c1 == c) return c2 == '=' ? 3 : 2;
            return c1 == '=' ? 2 : 1;
        case '%':
        case '^':
        case '/': return c1 == '=' ? 2 : 1;
        default: return 1;
    }
}

// Reserved words: none ends an expression, and a '/' after one opens a
// regular expression ("return /x/"). Restricted ones take no line end
// before what follows them.
enum WordKind : std::uint8_t { PlainName, LiteralWord, ReservedWord, RestrictedWord, ControlWord, BlockWord };

WordKind ClassifyWord(std::string_view word) noexcept {
    struct Entry {
        std::string_view Word;
        WordKind Kind;
    };
    // By first letter, b to y; looked up only for names of 2 to 10 letters.
    static constexpr Entry B[] = {{"break", RestrictedWord}};
    static constexpr Entry C[] = {{"continue", RestrictedWord},
                                  {"case", ReservedWord},
                                  {"catch", ReservedWord},
                                  {"class", ReservedWord},
                                  {"const", ReservedWord}};
    static constexpr Entry D[] = {
        {"debugger", RestrictedWord}, {"do", BlockWord}, {"default", ReservedWord}, {"delete", ReservedWord}};
    static constexpr Entry E[] = {
        {"else", BlockWord}, {"enum", ReservedWord}, {"export", ReservedWord}, {"extends", ReservedWord}};
    static constexpr Entry F[] = {
        {"false", LiteralWord}, {"for", ControlWord}, {"finally", BlockWord}, {"function", ReservedWord}};
    static constexpr Entry I[] = {
        {"if", ControlWord}, {"import", ReservedWord}, {"in", ReservedWord}, {"instanceof", ReservedWord}};
    static constexpr Entry N[] = {{"null", LiteralWord}, {"new", ReservedWord}};
    static constexpr Entry R[] = {{"return", RestrictedWord}};
    static constexpr Entry S[] = {{"super", LiteralWord}, {"switch", ReservedWord}};
    static constexpr Entry T[] = {{"this", LiteralWord},
                                  {"true", LiteralWord},
                                  {"throw", RestrictedWord},
                                  {"try", BlockWord},
                                  {"typeof", ReservedWord}};
    static constexpr Entry V[] = {{"var", ReservedWord}, {"void", ReservedWord}};
    static constexpr Entry W[] = {{"while", ControlWord}, {"with", ControlWord}};
    static constexpr Entry Y[] = {{"yield", RestrictedWord}};
    if (word.size() < 2 || word.size() > 10) return PlainName;
    std::span<const Entry> entries;
    switch (word[0]) {
        case 'b': entries = B; break;
        case 'c': entries = C; break;
        case 'd': entries = D; break;
        case 'e': entries = E; break;
        case 'f': entries = F; break;
        case 'i': entries = I; break;
        case 'n': entries = N; break;
        case 'r': entries = R; break;
        case 's': entries = S; break;
        case 't': entries = T; break;
        case 'v': entries = V; break;
        case 'w': entries = W; break;
        case 'y': entries = Y; break;
        default: return PlainName;
    }
    for (const Entry& entry : entries)
        if (entry.Word == word) return entry.Kind;
    return PlainName;
}

// Tokens of ECMAScript, comments (also "<!--" and "-->" at a line's start,
// and "#!" at the start) and spaces left out. A line end, or a comment
// holding one, between tokens a and b is handed out as a LineGap where
// automatic semicolon insertion reads it:
//   after return, break, continue, throw, yield and debugger, unless ';' or
//   '}' follows;
//   after a token that can end an expression (a name, literal, ')' but not
//   that of "if (…)", ']', '}', "++", "--") before one that can start a
//   statement but cannot go on with the expression (a name other than in,
//   instanceof, else, catch, finally and extends, a number, a string, '{',
//   '!', '~', "++", "--", a #name, '@').
// Other line ends ("a\n(b)" is "a(b)") and all spaces are left out: where a
// space keeps two tokens apart, the tokens show it ("a - -b" is not "a--b").
// Whether '/' divides or opens a regular expression follows from the token
// before it; a stack of open brackets tells the ')' of "if (…)" and the '}'
// of a block, after which it opens one, from the others.
class JsReader : public ReaderBase {
public:
    explicit JsReader(std::string_view text) : ReaderBase(text) {}

    static bool Same(std::string_view a, const Token& x, std::string_view b, const Token& y) {
        return SameText(a, x, b, y);
    }

    Token Next() {
        if (hasPending_) {
            hasPending_ = false;
            return Hand(pending_);
        }
        const bool aEndsExpression = endsExpression_;
        const bool aRestricted = restricted_;
        const bool lineEnd = SkipSpaceAndComments();
        const Token token = Scan();
        if (lineEnd && token.Kind != TextEnd && LineEndCounts(aEndsExpression, aRestricted, token))
            return HandGap(LineGap, token);
        return Hand(token);
    }

private:
    enum Open : std::uint8_t { Paren, ControlParen, Square, Block, Object, TemplateBrace };

    [[nodiscard]] bool IsPunctuator(const Token& token, std::string_view text) const noexcept {
        return token.Kind == JsPunctuator && text_.substr(token.Start, token.End - token.Start) == text;
    }

    bool LineEndCounts(bool aEndsExpression, bool aRestricted, const Token& b) const noexcept {
        if (aRestricted) return !IsPunctuator(b, ";") && !IsPunctuator(b, "}");
        if (!aEndsExpression) return false;
        switch (b.Kind) {
            case JsName: {
                // These go on with what stands before them; none starts a statement.
                const std::string_view word = text_.substr(b.Start, b.End - b.Start);
                return word != "in" && word != "instanceof" && word != "else" && word != "catch" && word != "finally" &&
                       word != "extends";
            }
            case JsNumber:
            case JsString:
            case JsPrivateName: return true;
            case JsPunctuator:
                return IsPunctuator(b, "{") || IsPunctuator(b, "!") || IsPunctuator(b, "~") || IsPunctuator(b, "++") ||
                       IsPunctuator(b, "--") || IsPunctuator(b, "@");
            default: return false;
        }
    }

    void SkipToLineEnd() noexcept {
        while (pos_ < text_.size() && !IsJsLineEndAt(text_, pos_)) ++pos_;
    }

    // Answers whether a line end was passed.
    bool SkipSpaceAndComments() noexcept {
        bool lineEnd = false;
        while (pos_ < text_.size()) {
            const std::uint8_t c = At(text_, pos_);
            if (!MaySkipFrom[c]) break;
            const std::uint8_t c1 = At(text_, pos_ + 1);
            if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                ++pos_;
            } else if (c == '\n' || c == '\r') {
                lineEnd = lineStart_ = true;
                ++pos_;
            } else if (c >= 0x80) {
                bool isLineEnd = false;
                const std::size_t length = UnicodeSpace(text_, pos_, isLineEnd);
                if (length == 0) break;
                if (isLineEnd) lineEnd = lineStart_ = true;
                pos_ += length;
            } else if (c == '/' && c1 == '*') {
                const std::size_t close = text_.find("*/", pos_ + 2);
                const std::size_t end = close == std::string_view::npos ? text_.size() : close + 2;
                for (std::size_t i = pos_ + 2; i < end && !lineEnd; ++i)
                    if (IsJsLineEndAt(text_, i)) lineEnd = lineStart_ = true;
                pos_ = end;
            } else if ((c == '/' && c1 == '/') || (c == '<' && text_.substr(pos_, 4) == "<!--") ||
                       (c == '-' && lineStart_ && text_.substr(pos_, 3) == "-->") ||
                       (c == '#' && pos_ == 0 && c1 == '!')) {
                SkipToLineEnd();
            } else {
                break;
            }
        }
        return lineEnd;
    }

    // A name with its escapes ("\u0061", "\u{61}"); it ends at anything that
    // is no part of one, a Unicode space included.
    void SkipName() noexcept {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
        while (pos_ < text_.size()) {
            const std::uint8_t c = bytes[pos_];
            if (IsJsNameByte(c)) {
                ++pos_;
            } else if (c == '\\') {
                pos_ += 2;
                if (At(text_, pos_ - 1) == 'u' && At(text_, pos_) == '{') {
                    ++pos_;
                    while (IsHexDigit(At(text_, pos_))) ++pos_;
                    if (At(text_, pos_) == '}') ++pos_;
                }
            } else if (c >= 0x80) {
                bool lineEnd = false;
                if (UnicodeSpace(text_, pos_, lineEnd) != 0) return;
                ++pos_;
            } else {
                return;
            }
        }
        pos_ = std::min(pos_, text_.size());
    }

    void SkipNumber() noexcept {
        const std::uint8_t c1 = At(text_, pos_ + 1) | 0x20;
        if (At(text_, pos_) == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
            pos_ += 2;
        } else {
            while (IsDigit(At(text_, pos_)) || At(text_, pos_) == '_') ++pos_;
            if (At(text_, pos_) == '.') {
                ++pos_;
                while (IsDigit(At(text_, pos_)) || At(text_, pos_) == '_') ++pos_;
            }
            const std::uint8_t e = At(text_, pos_) | 0x20;
            const std::uint8_t sign = At(text_, pos_ + 1);
            if (e == 'e' && (IsDigit(sign) || ((sign == '+' || sign == '-') && IsDigit(At(text_, pos_ + 2)))))
                pos_ += 2;
        }
        // Digits of the base, a BigInt's 'n', and whatever name bytes stick to it.
        while (pos_ < text_.size() && IsJsNameByte(At(text_, pos_))) ++pos_;
    }

    void SkipString(std::uint8_t quote) noexcept {
        ++pos_;
        while (pos_ < text_.size()) {
            const std::uint8_t c = At(text_, pos_);
            if (c == quote) {
                ++pos_;
                return;
            }
            if (c == '\n' || c == '\r') return;  // unterminated: the line end is not in it
            if (c == '\\') {
                pos_ += At(text_, pos_ + 1) == '\r' && At(text_, pos_ + 2) == '\n' ? 3 : 2;
                continue;
            }
            ++pos_;
        }
        pos_ = std::min(pos_, text_.size());
    }

    // The text of a template from after '`' or the '}' of a "${ }" up to
    // and including '`' or "${". Answers whether "${" ended it.
    bool SkipTemplateText() noexcept {
        while (pos_ < text_.size()) {
            const std::uint8_t c = At(text_, pos_);
            if (c == '`') {
                ++pos_;
                return false;
            }
            if (c == '\\') {
                pos_ += 2;
                continue;
            }
            if (c == '$' && At(text_, pos_ + 1) == '{') {
                pos_ += 2;
                return true;
            }
            ++pos_;
        }
        pos_ = std::min(pos_, text_.size());
        return false;
    }

    // '/' … '/' flags; '/' inside a class [ ] does not end it; a line end does.
    void SkipRegex() noexcept {
        ++pos_;
        bool inClass = false;
        while (pos_ < text_.size()) {
            if (IsJsLineEndAt(text_, pos_)) return;
            const std::uint8_t c = At(text_, pos_);
            if (c == '\\') {
                ++pos_;
                if (pos_ < text_.size() && !IsJsLineEndAt(text_, pos_)) ++pos_;
                continue;
            }
            ++pos_;
            if (c == '[') {
                inClass = true;
            } else if (c == ']') {
                inClass = false;
            } else if (c == '/' && !inClass) {
                while (pos_ < text_.size() && IsJsNameByte(At(text_, pos_))) ++pos_;
                return;
            }
        }
    }

    // What the token just read lets follow.
    void After(bool endsExpression, bool regexAllowed, bool opensBlock = false) noexcept {
        endsExpression_ = endsExpression;
        regexAllowed_ = regexAllowed;
        opensBlock_ = opensBlock;
        restricted_ = false;
        controlParen_ = false;
        afterDot_ = false;
    }

    void AfterTemplateText(bool openedExpression) {
        if (openedExpression) {
            nesting_.push_back(TemplateBrace);
            After(false, true);
        } else {
            After(true, false);
        }
    }

    Token Scan() {
        Token token;
        token.Start = pos_;
        if (pos_ >= text_.size()) {
            token.Kind = TextEnd;
            token.End = pos_;
            return token;
        }
        lineStart_ = false;
        const std::uint8_t c = At(text_, pos_);
        const std::uint8_t c1 = At(text_, pos_ + 1);
        if ((IsJsNameByte(c) && !IsDigit(c)) || c == '\\' || c >= 0x80) {
            SkipName();
            token.Kind = JsName;
            ScannedName(text_.substr(token.Start, pos_ - token.Start));
        } else if (c == '#' && (IsJsNameByte(c1) || c1 == '\\' || c1 >= 0x80)) {
            ++pos_;
            SkipName();
            token.Kind = JsPrivateName;
            After(true, false);
        } else if (IsDigit(c) || (c == '.' && IsDigit(c1))) {
            SkipNumber();
            token.Kind = JsNumber;
            After(true, false);
        } else if (c == '"' || c == '\'') {
            SkipString(c);
            token.Kind = JsString;
            After(true, false);
        } else if (c == '`') {
            ++pos_;
            token.Kind = JsTemplate;
            AfterTemplateText(SkipTemplateText());
        } else if (c == '}' && !nesting_.empty() && nesting_.back() == TemplateBrace) {
            nesting_.pop_back();
            ++pos_;
            token.Kind = JsTemplate;
            AfterTemplateText(SkipTemplateText());
        } else if (c == '/' && regexAllowed_) {
            SkipRegex();
            token.Kind = JsRegex;
            After(true, false);
        } else {
            pos_ += PunctuatorLength(text_, pos_);
            pos_ = std::min(pos_, text_.size());
            token.Kind = JsPunctuator;
            ScannedPunctuator(text_.substr(token.Start, pos_ - token.Start));
        }
        token.End = pos_;
        return token;
    }

    void ScannedName(std::string_view word) noexcept {
        if (afterDot_) {  // a property: "x.return / 2" divides
            After(true, false);
            return;
        }
        switch (ClassifyWord(word)) {
            case PlainName: After(true, word == "await"); break;
            case LiteralWord: After(true, false); break;
            case ReservedWord: After(false, true); break;
            case RestrictedWord:
                After(false, true);
                restricted_ = true;
                break;
            case ControlWord:
                After(false, true);
                controlParen_ = true;
                break;
            case BlockWord: After(false, true, true); break;
        }
    }

    void ScannedPunctuator(std::string_view punctuator) {
        const std::uint8_t c = static_cast<std::uint8_t>(punctuator[0]);
        if (punctuator.size() == 1) {
            switch (c) {
                case '(':
                    nesting_.push_back(controlParen_ ? ControlParen : Paren);
                    After(false, true);
                    return;
                case ')': {
                    const bool control = !nesting_.empty() && nesting_.back() == ControlParen;
                    if (!nesting_.empty() && (nesting_.back() == Paren || nesting_.back() == ControlParen))
                        nesting_.pop_back();
                    // "if (a)" ends no expression: the line end after it never counts.
                    After(!control, control, true);
                    return;
                }
                case '[':
                    nesting_.push_back(Square);
                    After(false, true);
                    return;
                case ']':
                    if (!nesting_.empty() && nesting_.back() == Square) nesting_.pop_back();
                    After(true, false);
                    return;
                case '{':
                    nesting_.push_back(opensBlock_ || Last().Kind == TextEnd ? Block : Object);
                    After(false, true, true);
                    return;
                case '}': {
                    bool block = nesting_.empty();
                    if (!nesting_.empty() && (nesting_.back() == Block || nesting_.back() == Object)) {
                        block = nesting_.back() == Block;
                        nesting_.pop_back();
                    }
                    After(true, block, true);
                    return;
                }
                case ';': After(false, true, true); return;
                case '.':
                    After(false, false);
                    afterDot_ = true;
                    return;
                default: break;
            }
        } else if (punctuator.size() == 2 && (c == '+' || c == '-') && punctuator[1] == c) {  // ++ --
            After(true, false);
            return;
        } else if (punctuator.size() == 2 && c == '?' && punctuator[1] == '.') {
            After(false, false);
            afterDot_ = true;
            return;
        } else if (punctuator.size() == 2 && c == '=' && punctuator[1] == '>') {
            After(false, true, true);
            return;
        }
        After(false, true);
    }

    std::vector<std::uint8_t> nesting_;
    bool endsExpression_ = false;
    bool regexAllowed_ = true;
    bool restricted_ = false;
    bool controlParen_ = false;  // the last token was if, while, for or with
    bool opensBlock_ = true;     // a '{' now opens a block, not an object
    bool afterDot_ = false;
    bool lineStart_ = true;  // only spaces and comments since the last line end
};

// ------------------------------------------------------------ VBScript

enum VbKind : std::uint8_t { VbWord = First, VbNumber, VbString, VbDate, VbBracketed, VbHex, VbPunctuator };

bool IsVbNameByte(std::uint8_t c) noexcept { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c >= 0x80; }

// Tokens of VBScript as written (case included, and the spaces in a date
// literal counted as one), comments (' and REM) left out. A line end between two tokens is a LineGap, however many
// blank lines and comments it stands for; " _" at a line's end joins the lines. Spaces are left out (where one keeps
// two words apart, the tokens show it), but for the one before '.' after a name or ')': "foo .bar" passes the member of
// the With block's object, "foo.bar" is a member of foo.
class VbReader : public ReaderBase {
public:
    explicit VbReader(std::string_view text) : ReaderBase(text) {}

    static bool Same(std::string_view a, const Token& x, std::string_view b, const Token& y) {
        if (x.Kind == VbDate) return SameDate(a.substr(x.Start, x.End - x.Start), b.substr(y.Start, y.End - y.Start));
        return SameText(a, x, b, y);
    }

    Token Next() {
        if (hasPending_) {
            hasPending_ = false;
            return Hand(pending_);
        }
        bool lineEnd = false;
        bool space = false;
        Skip(lineEnd, space);
        const Token token = Scan();
        const Token last = Last();
        if (token.Kind == TextEnd || last.Kind == TextEnd) return Hand(token);
        if (lineEnd) return HandGap(LineGap, token);
        if (space && token.Kind == VbPunctuator && At(text_, token.Start) == '.' &&
            (last.Kind == VbWord || last.Kind == VbBracketed ||
             (last.Kind == VbPunctuator && At(text_, last.Start) == ')')))
            return HandGap(SpaceGap, token);
        return Hand(token);
    }

private:
    // "#1/2/2003  10:00#" is the date "#1/2/2003 10:00#": a run of spaces in it is one.
    static bool SameDate(std::string_view a, std::string_view b) noexcept {
        std::size_t i = 0;
        std::size_t k = 0;
        const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
        while (i < a.size() && k < b.size()) {
            if (isSpace(a[i]) && isSpace(b[k])) {
                while (i < a.size() && isSpace(a[i])) ++i;
                while (k < b.size() && isSpace(b[k])) ++k;
            } else if (a[i++] != b[k++]) {
                return false;
            }
        }
        return i == a.size() && k == b.size();
    }

    [[nodiscard]] bool IsLineEnd(std::uint8_t c) const noexcept { return c == '\n' || c == '\r'; }

    void SkipToLineEnd() noexcept {
        while (pos_ < text_.size() && !IsLineEnd(At(text_, pos_))) ++pos_;
    }

    [[nodiscard]] bool RemAt(std::size_t i) const noexcept {
        return (At(text_, i) | 0x20) == 'r' && (At(text_, i + 1) | 0x20) == 'e' && (At(text_, i + 2) | 0x20) == 'm' &&
               i + 2 < text_.size() && !IsVbNameByte(At(text_, i + 3)) && (i == 0 || !IsVbNameByte(At(text_, i - 1)));
    }

    void Skip(bool& lineEnd, bool& space) noexcept {
        while (pos_ < text_.size()) {
            const std::uint8_t c = At(text_, pos_);
            if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                space = true;
                ++pos_;
            } else if (IsLineEnd(c)) {
                lineEnd = true;
                ++pos_;
            } else if (c == '_') {
                // " _" and a line end: the next line goes on with this one.
                std::size_t after = pos_ + 1;
                while (At(text_, after) == ' ' || At(text_, after) == '\t') ++after;
                if (after < text_.size() && !IsLineEnd(At(text_, after))) return;
                pos_ = after + (At(text_, after) == '\r' && At(text_, after + 1) == '\n' ? 2 : 1);
                pos_ = std::min(pos_, text_.size());
                space = true;
            } else if (c == '\'' || RemAt(pos_)) {
                SkipToLineEnd();
            } else {
                return;
            }
        }
    }

    Token Scan() noexcept {
        Token token;
        token.Start = pos_;
        token.Kind = ScanKind();
        token.End = std::min(pos_, text_.size());
        pos_ = token.End;
        return token;
    }

    std::uint8_t ScanKind() noexcept {
        if (pos_ >= text_.size()) return TextEnd;
        const std::uint8_t c = At(text_, pos_);
        const std::uint8_t c1 = At(text_, pos_ + 1);
        if (IsAsciiLetter(c) || c == '_' || c >= 0x80) {
            while (pos_ < text_.size() && IsVbNameByte(At(text_, pos_))) ++pos_;
            return VbWord;
        }
        if (IsDigit(c) || (c == '.' && IsDigit(c1))) {
            while (IsDigit(At(text_, pos_))) ++pos_;
            if (At(text_, pos_) == '.') ++pos_;
            while (IsDigit(At(text_, pos_))) ++pos_;
            const std::uint8_t sign = At(text_, pos_ + 1);
            if ((At(text_, pos_) | 0x20) == 'e' &&
                (IsDigit(sign) || ((sign == '+' || sign == '-') && IsDigit(At(text_, pos_ + 2))))) {
                pos_ += 2;
                while (IsDigit(At(text_, pos_))) ++pos_;
            }
            return VbNumber;
        }
        switch (c) {
            case '&':
                if ((c1 | 0x20) == 'h' || (c1 | 0x20) == 'o') {
                    pos_ += 2;
                    while (IsHexDigit(At(text_, pos_))) ++pos_;
                    if (At(text_, pos_) == '&') ++pos_;
                    return VbHex;
                }
                break;
            case '"':
                // "" is a quote inside; a line end ends it unterminated.
                ++pos_;
                while (pos_ < text_.size() && !IsLineEnd(At(text_, pos_))) {
                    if (At(text_, pos_++) != '"') continue;
                    if (At(text_, pos_) != '"') break;
                    ++pos_;
                }
                return VbString;
            case '#':
            case '[': {
                const std::uint8_t close = c == '#' ? '#' : ']';
                ++pos_;
                while (pos_ < text_.size() && !IsLineEnd(At(text_, pos_))) {
                    if (At(text_, pos_++) == close) break;
                }
                return c == '#' ? VbDate : VbBracketed;
            }
            case '<': pos_ += c1 == '=' || c1 == '>' ? 2 : 1; return VbPunctuator;
            case '>': pos_ += c1 == '=' ? 2 : 1; return VbPunctuator;
            default: break;
        }
        ++pos_;
        return VbPunctuator;
    }
};

}  // namespace

std::optional<std::string> CompareStyleSheets(std::string_view input, std::string_view output) {
    std::optional<std::string> difference = CompareStreams<CssReader>(input, output);
    if (!difference) return difference;
    // Tokens differ: the minifier's rewrites may account for it.
    // (The message stays the first difference in the tokens as written.)
    // Licences kept in the output kept the minifier from merging across them.
    const bool licences = output.find("/*!") != std::string_view::npos;
    if (!CompareCanonicalSheets(input, output, nullptr, licences)) return std::nullopt;
    CssCanonicalReader finder(input, true, Repeats::Find, nullptr, licences);
    while (finder.Next().Kind != TextEnd) {
    }
    const std::vector<bool>& repeated = finder.Repeated();
    if (finder.TooDeep() || std::find(repeated.begin(), repeated.end(), true) == repeated.end()) return difference;
    if (!CompareCanonicalSheets(input, output, &repeated, licences)) return std::nullopt;
    return difference;
}

std::optional<std::string> CompareScripts(std::string_view input, std::string_view output) {
    return CompareStreams<JsReader>(input, output);
}

std::optional<std::string> CompareVBScripts(std::string_view input, std::string_view output) {
    return CompareStreams<VbReader>(input, output);
}

}  // namespace trimora
