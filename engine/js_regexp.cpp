/*
 * Checks a regular expression body for early errors by reading it once with recursive descent, and
 * returns the first error it finds or nothing. A first pass (ScanGroups) counts capturing groups
 * and notes whether any group is named. Disjunction, Alternative and Term then read the pattern
 * from Pos_, handing groups, escapes and classes to their own readers; ClassSet reads the v flag's
 * set notation. All readers share Pos_ and Error_: Fail keeps only the first message, and every
 * loop stops once Failed() is true. Named back references are gathered as they are met and are
 * checked against the declared names only after the whole pattern is read.
 */
#include "js_regexp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "js_lexer.h"
#include "js_parser.h"

namespace trimora::js {
namespace {

// It lies above 0x10FFFF, the largest code point, so it cannot clash with a real character. Peek
// also returns it at the end of the pattern.
constexpr std::uint32_t NoCodePoint = 0xFFFFFFFFu;  // a class escape (\d, \p{…}): no single code point

// Only values below 0x80 are looked up, because the cast to char would fold larger code points
// onto these bytes.
bool IsSyntaxCharacter(std::uint32_t c) {
    return c < 0x80 && std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Returns -1 for anything else, NoCodePoint included, so callers can pass Peek() straight in.
int HexDigit(std::uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Recursive descent over the pattern's code points; groups nest at most
// MaxNesting deep.
class Checker {
public:
    // The v flag implies unicode mode, so every Unicode_ check applies to it too; Sets_ adds the
    // class-set rules on top.
    Checker(std::string_view pattern, bool unicode, bool sets) : Pattern_(pattern), Unicode_(unicode || sets), Sets_(sets) {}

    // Each step runs only if nothing has failed yet. Groups must be counted before Disjunction can
    // judge \N references, and references can only be checked once Disjunction has collected every
    // name. Input left over after the top-level Disjunction starts at a ')' that no group opened,
    // as in "a)b".
    std::optional<std::string> Run() {
        ScanGroups();
        if (Error_.empty()) Disjunction();
        if (Error_.empty() && Pos_ < Pattern_.size()) Fail(Peek() == ')' ? "unmatched ')'" : "unexpected character");
        if (Error_.empty()) {
            for (const std::string& name : References_)
                if (std::find(Names_.begin(), Names_.end(), name) == Names_.end()) Fail("reference to an unknown group name");
        }
        if (Error_.empty()) return std::nullopt;
        return Error_;
    }

private:
    bool Failed() const { return !Error_.empty(); }
    // Later calls made while the readers unwind leave the first message unchanged.
    void Fail(const char* message) {
        if (Error_.empty()) Error_ = std::string("invalid regular expression: ") + message;
    }

    bool AtEnd() const { return Pos_ >= Pattern_.size(); }

    // Reads one UTF-8 sequence at `at` and advances past it. Bytes past the end read as 0, so a
    // truncated sequence never reads outside the pattern. Example: the bytes E2 82 AC give (0x2 <<
    // 12) | (0x02 << 6) | 0x2C = 0x20AC.
    std::uint32_t Decode(std::size_t& at) const {
        const auto byte = [&](std::size_t i) -> std::uint32_t {
            return i < Pattern_.size() ? static_cast<unsigned char>(Pattern_[i]) : 0u;
        };
        const std::uint32_t b0 = byte(at);
        if (b0 < 0x80) return ++at, b0;
        if ((b0 & 0xE0) == 0xC0) {
            const std::uint32_t c = ((b0 & 0x1F) << 6) | (byte(at + 1) & 0x3F);
            at += 2;
            return c;
        }
        if ((b0 & 0xF0) == 0xE0) {
            const std::uint32_t c = ((b0 & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
            at += 3;
            return c;
        }
        const std::uint32_t c = ((b0 & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) |
                                (byte(at + 3) & 0x3F);
        at += 4;
        return c;
    }

    // Looks `ahead` code points past Pos_ without moving, whatever their byte lengths. Returns
    // NoCodePoint when the pattern ends first.
    std::uint32_t Peek(std::size_t ahead = 0) const {
        std::size_t at = Pos_;
        std::uint32_t c = 0;
        for (std::size_t i = 0; i <= ahead; ++i) {
            if (at >= Pattern_.size()) return NoCodePoint;
            c = Decode(at);
        }
        return c;
    }

    std::uint32_t Take() { return Decode(Pos_); }

    // Moving one byte is enough because c is ASCII, so the code point that matched is one byte
    // long.
    bool Eat(char c) {
        if (Peek() != static_cast<std::uint32_t>(c)) return false;
        ++Pos_;
        return true;
    }

    // Counts capturing groups and collects group names before the real
    // reading, since \2 and \k<a> may come before the group they name.
    void ScanGroups() {
        bool inClass = false;
        for (std::size_t i = 0; i < Pattern_.size(); ++i) {
            const char c = Pattern_[i];
            // The character after a backslash is skipped, so \( and \[ count for nothing, and a
            // '(' inside a class is literal. A '(' not followed by '?' captures; "(?<" captures
            // only when it is not a lookbehind "(?<=" or "(?<!".
            if (c == '\\') {
                ++i;
            } else if (c == '[') {
                inClass = true;
            } else if (c == ']') {
                inClass = false;
            } else if (c == '(' && !inClass) {
                if (i + 1 >= Pattern_.size() || Pattern_[i + 1] != '?') {
                    ++Groups_;
                } else if (i + 2 < Pattern_.size() && Pattern_[i + 2] == '<' && i + 3 < Pattern_.size() &&
                           Pattern_[i + 3] != '=' && Pattern_[i + 3] != '!') {
                    ++Groups_;
                    HasNames_ = true;
                }
            }
        }
    }

    // Depth_ counts the open Disjunctions, one per group level plus the top one, so a pattern with
    // too many nested groups fails before the recursion grows without bound.
    void Disjunction() {
        if (++Depth_ > MaxNesting) return Fail("too deeply nested");
        Alternative();
        while (!Failed() && Eat('|')) Alternative();
        --Depth_;
    }

    // Reads terms until the alternative ends at '|', at a ')' that the enclosing Group will eat,
    // or at the end.
    void Alternative() {
        while (!Failed() && !AtEnd() && Peek() != '|' && Peek() != ')') Term();
    }

    // '{' n [',' [m]] '}' at Pos_; false (nothing read) when it is not one.
    bool BracedQuantifier(bool read) {
        // Scans with a local index, so a false result leaves Pos_ untouched; only read=true moves
        // it. Numbers saturate at 0xFFFFFFFF, so "{99999999999}" still counts as a quantifier and
        // the value cannot overflow.
        std::size_t at = Pos_ + 1;
        const auto number = [&](std::uint64_t& value) {
            const std::size_t start = at;
            value = 0;
            while (at < Pattern_.size() && Pattern_[at] >= '0' && Pattern_[at] <= '9') {
                value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(Pattern_[at] - '0'), 0xFFFFFFFFu);
                ++at;
            }
            return at > start;
        };
        std::uint64_t low = 0, high = 0;
        if (!number(low)) return false;
        // "{2,}" leaves bounded false, meaning there is no upper limit; "{3}" copies low into high
        // so that the order check passes.
        bool bounded = true;
        if (at < Pattern_.size() && Pattern_[at] == ',') {
            ++at;
            bounded = number(high);
        } else {
            high = low;
        }
        if (at >= Pattern_.size() || Pattern_[at] != '}') return false;
        if (read) {
            Pos_ = at + 1;
            // Example: "a{3,1}" is read up to its '}' and then fails here, while "a{1,3}" passes.
            if (bounded && high < low) Fail("numbers out of order in a quantifier");
        }
        return true;
    }

    bool AtQuantifier() {
        const std::uint32_t c = Peek();
        // A '{' counts as a quantifier only when a complete braced form follows it, so "a{x" is
        // not one.
        return c == '*' || c == '+' || c == '?' || (c == '{' && BracedQuantifier(false));
    }

    void Quantifier() {
        const std::uint32_t c = Peek();
        if (c == '{') BracedQuantifier(true);
        else ++Pos_;
        // A trailing '?' makes the quantifier lazy.
        Eat('?');
    }

    // Reads one atom or assertion, then at most one quantifier. Assertions (^, $, \b, \B,
    // lookbehinds and, in unicode mode, lookaheads) cannot be quantified, so "^*" fails with
    // "nothing to repeat". A quantifier character where an atom should start also fails. Outside
    // unicode mode a stray '{', '}' or ']' is a literal, unless the '{' starts a full quantifier
    // such as "{2}".
    void Term() {
        const std::uint32_t c = Peek();
        bool quantifiable = true;
        switch (c) {
            case '^':
            case '$':
                ++Pos_;
                quantifiable = false;
                break;
            case '\\':
                // \b and \B are assertions here. Inside a class \b means backspace, which
                // CharacterEscape handles.
                if (Peek(1) == 'b' || Peek(1) == 'B') {
                    Pos_ += 2;
                    quantifiable = false;
                } else {
                    ++Pos_;
                    AtomEscape();
                }
                break;
            case '(': Group(quantifiable); break;
            case '.': ++Pos_; break;
            case '[': CharacterClass(); break;
            case '*': case '+': case '?': return Fail("nothing to repeat");
            case '{':
                if (Unicode_ || BracedQuantifier(false)) return Fail("nothing to repeat");
                ++Pos_;
                break;
            case '}':
            case ']':
                if (Unicode_) return Fail("lone bracket");
                ++Pos_;
                break;
            default: Take(); break;
        }
        if (Failed()) return;
        if (AtQuantifier()) {
            if (!quantifiable) return Fail("nothing to repeat");
            Quantifier();
        }
    }

    // Called with Pos_ at '('. Reads the prefix ("(?:", a lookaround or "(?<name>"), then the
    // inner Disjunction, then the closing ')'. Group names are recorded in Names_, and a second
    // group with the same name fails.
    void Group(bool& quantifiable) {
        ++Pos_;  // (
        if (Eat('?')) {
            const std::uint32_t kind = Peek();
            if (kind == ':') {
                ++Pos_;
            } else if (kind == '=' || kind == '!') {
                ++Pos_;
                quantifiable = !Unicode_;  // the web lets a lookahead be repeated
            } else if (kind == '<' && (Peek(1) == '=' || Peek(1) == '!')) {
                Pos_ += 2;
                quantifiable = false;
            } else if (kind == '<') {
                ++Pos_;
                const std::string name = GroupName();
                if (Failed()) return;
                if (std::find(Names_.begin(), Names_.end(), name) != Names_.end()) return Fail("duplicate group name");
                Names_.push_back(name);
            } else {
                return Fail("invalid group");
            }
        }
        Disjunction();
        if (Failed()) return;
        if (!Eat(')')) Fail("unterminated group");
    }

    // After '<': a name and '>'.
    std::string GroupName() {
        std::string name;
        bool first = true;
        for (;;) {
            if (AtEnd()) return Fail("invalid group name"), name;
            if (Eat('>')) break;
            std::uint32_t c = Take();
            if (c == '\\') {
                if (!Eat('u')) return Fail("invalid group name"), name;
                c = UnicodeEscapeValue(true);
                if (Failed()) return name;
            }
            if (first ? !IsIdentifierStart(c) : !IsIdentifierPart(c)) return Fail("invalid group name"), name;
            AppendUtf8(name, c);
            first = false;
        }
        if (first) Fail("invalid group name");
        return name;
    }

    // After "\u": XXXX (a surrogate pair of two in unicode mode) or {X…}.
    // NoCodePoint when it is not one (a plain 'u' outside unicode mode).
    std::uint32_t UnicodeEscapeValue(bool braceAllowed) {
        if (Peek() == '{' && (Unicode_ || braceAllowed)) {
            ++Pos_;
            std::uint32_t value = 0;
            int digits = 0;
            while (HexDigit(Peek()) >= 0) {
                value = value * 16 + static_cast<std::uint32_t>(HexDigit(Take()));
                if (value > 0x10FFFF) return Fail("code point out of range"), NoCodePoint;
                ++digits;
            }
            if (!digits || !Eat('}')) return Fail("invalid \\u escape"), NoCodePoint;
            return value;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(Peek(static_cast<std::size_t>(i)));
            if (digit < 0) {
                if (Unicode_ || braceAllowed) return Fail("invalid \\u escape"), NoCodePoint;
                return 'u';
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        Pos_ += 4;
        if (Unicode_ && value >= 0xD800 && value <= 0xDBFF && Peek() == '\\' && Peek(1) == 'u') {
            std::uint32_t low = 0;
            bool ok = true;
            for (int i = 0; i < 4; ++i) {
                const int digit = HexDigit(Peek(static_cast<std::size_t>(2 + i)));
                if (digit < 0) ok = false;
                low = low * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
            }
            if (ok && low >= 0xDC00 && low <= 0xDFFF) {
                Pos_ += 6;
                return 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return value;
    }

    // \p{…} and \P{…} after the letter: a name, or name=value.
    void PropertyEscape() {
        // Accepts only letters, digits, '_' and '='; the property name itself is not looked up.
        if (!Eat('{')) return Fail("invalid property escape");
        std::size_t letters = 0;
        while (!AtEnd() && Peek() != '}') {
            const std::uint32_t c = Take();
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '=';
            if (!ok) return Fail("invalid property escape");
            ++letters;
        }
        if (!letters || !Eat('}')) Fail("invalid property escape");
    }

    // After '\' outside a class: a back reference, a class escape or a
    // character escape.
    void AtomEscape() {
        const std::uint32_t c = Peek();
        // A decimal escape is a back reference when its number does not exceed the group count
        // from ScanGroups, even if that group comes later in the pattern. Example with one group:
        // "\1" passes. "\2" fails in unicode mode; otherwise Pos_ rewinds and only the first digit
        // is consumed, leaving the rest to be read as plain characters.
        if (c >= '1' && c <= '9') {
            std::uint64_t number = 0;
            const std::size_t start = Pos_;
            while (Peek() >= '0' && Peek() <= '9') number = std::min<std::uint64_t>(number * 10 + (Take() - '0'), 0xFFFFFFFFu);
            if (number <= Groups_) return;
            if (Unicode_) return Fail("reference to a group that does not exist");
            Pos_ = start;  // the web reads it as an octal escape or a digit
            Take();
            return;
        }
        if (c == 'k') {
            ++Pos_;
            // Outside unicode mode, and with no named group in the pattern, "\k" is the letter k
            // and what follows it is ordinary text.
            if (Unicode_ || HasNames_) {
                if (!Eat('<')) return Fail("invalid named reference");
                // The name is checked later in Run, so a reference may come before the group it
                // names.
                References_.push_back(GroupName());
            }
            return;
        }
        CharacterEscape(false);
    }

    // A character escape (or class escape) after '\'; returns its code
    // point, or NoCodePoint for a class escape.
    std::uint32_t CharacterEscape(bool inClass) {
        // Pos_ is just after the backslash. Atoms call this with inClass false and class members
        // with inClass true; class readers use the returned value to check ranges.
        if (AtEnd()) return Fail("\\ at end of pattern"), NoCodePoint;
        const std::uint32_t c = Take();
        switch (c) {
            case 'd': case 'D': case 's': case 'S': case 'w': case 'W': return NoCodePoint;
            case 'p': case 'P':
                // Outside unicode mode \p is the letter p, and the braces after it are plain text.
                if (!Unicode_) return c;
                PropertyEscape();
                return NoCodePoint;
            case 'f': return '\f';
            case 'n': return '\n';
            case 'r': return '\r';
            case 't': return '\t';
            case 'v': return '\v';
            case 'b': return inClass ? '\b' : c;
            case 'c': {
                const std::uint32_t letter = Peek();
                // A control escape is the letter's code modulo 32: \cJ is 'J' (74) % 32 = 10, a
                // line feed.
                if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) return Take() % 32;
                // Outside unicode mode, a class also accepts a digit or '_' after \c.
                if (!Unicode_ && inClass && ((letter >= '0' && letter <= '9') || letter == '_')) return Take() % 32;
                if (Unicode_) return Fail("invalid \\c escape"), NoCodePoint;
                --Pos_;  // "\c" reads as a backslash and a c
                return '\\';
            }
            case '0':
                // Legacy octal, allowed only outside unicode mode. Digits 0–7 keep being read
                // while the value so far is below 32: "\012" reads 1 then 2 and gives 10, while
                // "\0377" reads 3, 7, 7 and gives 255.
                if (Peek() >= '0' && Peek() <= '9') {
                    if (Unicode_) return Fail("invalid decimal escape"), NoCodePoint;
                    std::uint32_t value = 0;
                    while (Peek() >= '0' && Peek() <= '7' && value < 32) value = value * 8 + (Take() - '0');
                    return value;
                }
                return 0;
            case 'x': {
                const int high = HexDigit(Peek()), low = HexDigit(Peek(1));
                // Needs two hex digits. Outside unicode mode "\xZ" is the letter x followed by Z.
                if (high < 0 || low < 0) {
                    if (Unicode_) return Fail("invalid \\x escape"), NoCodePoint;
                    return 'x';
                }
                Pos_ += 2;
                return static_cast<std::uint32_t>(high * 16 + low);
            }
            case 'u': return UnicodeEscapeValue(false);
            case 'k':
                if (Unicode_) return Fail("invalid escape"), NoCodePoint;
                return c;
            default:
                if (c >= '1' && c <= '9') {
                    // only in a class, or after the reference check: octal or the digit itself
                    if (Unicode_) return Fail("invalid decimal escape"), NoCodePoint;
                    std::uint32_t value = c - '0';
                    if (c <= '7')
                        while (Peek() >= '0' && Peek() <= '7' && value < 32) value = value * 8 + (Take() - '0');
                    return value;
                }
                // In unicode mode only syntax characters and '/' may be escaped as themselves. A
                // class also allows '-', and with the v flag the class-set punctuators. So "\a"
                // fails here.
                if (Unicode_ && !(IsSyntaxCharacter(c) || c == '/' || (inClass && c == '-') ||
                                  (Sets_ && inClass && std::string_view("&-!#%,:;<=>@`~").find(static_cast<char>(c)) != std::string_view::npos)))
                    return Fail("invalid escape"), NoCodePoint;
                return c;
        }
    }

    // '[' … ']' (or the set notation of the v flag).
    void CharacterClass() {
        // With the v flag classes are read by ClassSet; otherwise a class is a flat list of atoms
        // and ranges.
        if (Sets_) return ClassSet(0);
        ++Pos_;
        Eat('^');
        for (;;) {
            if (AtEnd()) return Fail("unterminated character class");
            if (Eat(']')) return;
            const std::uint32_t from = ClassAtom();
            if (Failed()) return;
            // A '-' right before ']' or the end is a literal, so "[a-]" holds two atoms and no
            // range.
            if (Peek() == '-' && Peek(1) != ']' && Peek(1) != NoCodePoint) {
                ++Pos_;
                const std::uint32_t to = ClassAtom();
                if (Failed()) return;
                // Outside unicode mode a range with a class escape, such as "[\d-z]", is accepted
                // and no order is checked; in unicode mode it fails.
                if (from == NoCodePoint || to == NoCodePoint) {
                    if (Unicode_) return Fail("class escape in a range");
                    continue;
                }
                // Example: "[z-a]" fails because 'z' (122) > 'a' (97).
                if (from > to) return Fail("range out of order in a character class");
            }
        }
    }

    // Returns the member's code point, or NoCodePoint for a class escape such as \w.
    std::uint32_t ClassAtom() {
        const std::uint32_t c = Take();
        if (c != '\\') return c;
        return CharacterEscape(true);
    }

    // The v flag's classes: nested classes, \q{…}, ranges, and the
    // operators -- and && between operands.
    void ClassSet(int depth) {
        // Called with Pos_ at '['. It recurses for nested classes, with depth bounded by
        // MaxNesting. The union_, intersection and subtraction flags record how this class
        // combines its operands, and mixing two of them fails. Example: "[a&&b]" passes, but
        // "[ab&&c]" fails because a and b already formed a union.
        if (depth > MaxNesting) return Fail("too deeply nested");
        ++Pos_;  // [
        Eat('^');
        bool union_ = false, intersection = false, subtraction = false;
        int operands = 0;
        for (;;) {
            if (AtEnd()) return Fail("unterminated character class");
            if (Eat(']')) break;
            const std::uint32_t c = Peek();
            const std::uint32_t next = Peek(1);
            if ((c == '&' && next == '&') || (c == '-' && next == '-')) {
                // An operator needs a left operand and may not follow a union, so "[&&a]" fails.
                if (operands == 0 || union_) return Fail("invalid set operation");
                (c == '&' ? intersection : subtraction) = true;
                if (intersection && subtraction) return Fail("invalid set operation");
                Pos_ += 2;
                // "&&&" fails: a third '&' right after the operator.
                if (Peek() == '&' && c == '&') return Fail("invalid set operation");
                continue;
            }
            // Doubled punctuators such as "!!" or ".." fail. A "&&" pair never gets here, since
            // the operator branch above takes it.
            if (c != '[' && c != '\\' && next == c && std::string_view("&!#$%*+,.:;<=>?@^`~").find(static_cast<char>(c)) != std::string_view::npos)
                return Fail("reserved double punctuator in a class");
            // Stays NoCodePoint for nested classes, \q{…} strings and class escapes, so none of
            // these can start a range.
            std::uint32_t from = NoCodePoint;
            if (c == '[') {
                ClassSet(depth + 1);
            } else if (c == '\\' && Peek(1) == 'q') {
                Pos_ += 2;
                if (!Eat('{')) return Fail("invalid \\q escape");
                // Inside \q{…} any character except '\' and '}' is taken as it is; escapes are
                // checked as class escapes.
                while (!AtEnd() && Peek() != '}') {
                    if (Peek() == '\\') {
                        ++Pos_;
                        CharacterEscape(true);
                    } else {
                        Take();
                    }
                    if (Failed()) return;
                }
                if (!Eat('}')) return Fail("invalid \\q escape");
            } else if (c == '\\') {
                ++Pos_;
                from = CharacterEscape(true);
            } else {
                if (std::string_view("()[]{}/-|").find(static_cast<char>(c)) != std::string_view::npos && c < 0x80)
                    return Fail("unescaped syntax character in a class");
                from = Take();
            }
            if (Failed()) return;
            ++operands;
            // A single '-' (not "--") after a single code point starts a range. Its end must be
            // one code point too: either an escape or a character that is not a class syntax
            // character.
            if (Peek() == '-' && Peek(1) != '-' && from != NoCodePoint) {
                ++Pos_;
                std::uint32_t to = Peek();
                if (to == '\\') {
                    ++Pos_;
                    to = CharacterEscape(true);
                } else if (to == NoCodePoint || (to < 0x80 && std::string_view("()[]{}/-|").find(static_cast<char>(to)) != std::string_view::npos)) {
                    return Fail("invalid range in a class");
                } else {
                    Take();
                }
                if (Failed()) return;
                if (to == NoCodePoint || from > to) return Fail("range out of order in a character class");
            }
            // Two or more operands with no operator make a union; from then on any && or -- in the
            // same class fails.
            if (!intersection && !subtraction && operands > 1) union_ = true;
            if (union_ && (intersection || subtraction)) return Fail("invalid set operation");
        }
    }

    std::string_view Pattern_;
    bool Unicode_;
    bool Sets_;
    std::size_t Pos_ = 0;
    int Depth_ = 0;
    std::uint64_t Groups_ = 0;
    bool HasNames_ = false;
    std::vector<std::string> Names_;
    std::vector<std::string> References_;
    std::string Error_;
};

}  // namespace

// Each flag is found anywhere in the flag string; no other flag changes the check.
std::optional<std::string> RegExpError(std::string_view pattern, std::string_view flags) {
    const bool unicode = flags.find('u') != std::string_view::npos;
    const bool sets = flags.find('v') != std::string_view::npos;
    Checker checker(pattern, unicode, sets);
    return checker.Run();
}

}  // namespace trimora::js
