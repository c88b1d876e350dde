/*
 * Reads the character reference that follows an '&', the way an HTML parser does. A leading '#'
 * goes to ReadNumeric; otherwise a run of ASCII letters and digits is looked up in NamedRefs by
 * binary search. The lookup tries the full name ending in ';' first, then the longest name without
 * ';' at the start of the run. A returned Length of 0 means no reference begins there.
 */
#include "char_refs.h"

#include <algorithm>
#include <array>

namespace trimora {

namespace {
struct TNamedRef {
    std::string_view Name;
    std::uint32_t First;
    std::uint32_t Second;
};
// FindNamed binary searches these rows, so they must be sorted by Name in plain byte order.
// Lookups are made both with and without the ';', so a name is found only in the spelling its row
// holds.
constexpr TNamedRef NamedRefs[] = {
#include "char_refs_table.inc"
};
// Names without ';' the parser still reads are at most this long.
constexpr std::size_t LongestLegacyName = 6;
// Caps the alphanumeric run ReadCharRef scans, so a long word after '&' costs at most this many
// bytes.
constexpr std::size_t LongestName = 32;

// What the parser puts for numeric references 0x80-0x9F (as windows-1252 reads those bytes).
constexpr std::array<std::uint16_t, 32> C1Replacements{
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

bool IsAlnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

const TNamedRef* FindNamed(std::string_view name) noexcept {
    const auto* end = std::end(NamedRefs);
    const auto* found = std::lower_bound(std::begin(NamedRefs), end, name,
                                         [](const TNamedRef& row, std::string_view key) { return row.Name < key; });
    // Only an exact match counts; lower_bound alone would return the next larger name.
    return found != end && found->Name == name ? found : nullptr;
}

TCharRef ReadNumeric(std::string_view text) noexcept {
    // text begins with '#'
    std::size_t at = 1;
    // An 'x' or 'X' after '#' selects hex digits; "#x;" has no digits and so is no reference.
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex) ++at;
    const std::size_t digitsStart = at;
    std::uint32_t value = 0;
    bool overflow = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        else
            break;
        // Once value passes 0x10FFFF it stops growing and the remaining digits are only consumed;
        // from 0x10FFFF one more hex digit gives at most 0x10FFFFF, which still fits in 32 bits.
        if (value > 0x10FFFF)
            overflow = true;
        else
            value = value * (hex ? 16 : 10) + digit;
    }
    if (at == digitsStart) return {};
    // The ';' is optional and counted in Length only when present: "#x41;" gives Length 5 and
    // First 0x41, while "#65x" gives Length 3 and First 65.
    if (at < text.size() && text[at] == ';') ++at;
    TCharRef ref;
    ref.Length = at;
    // Zero, surrogates and anything beyond 0x10FFFF become U+FFFD with Exact false, still
    // consuming the digits: "#xD800;" has Length 7.
    if (overflow || value > 0x10FFFF || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
        ref.First = 0xFFFD;
        ref.Exact = false;
    } else if (value >= 0x80 && value <= 0x9F) {
        // Values 0x80 to 0x9F take the table entry at value minus 0x80, so "#150;" reads index 22.
        ref.First = C1Replacements[value - 0x80];
    } else {
        ref.First = value;
    }
    return ref;
}
}  // namespace

TCharRef ReadCharRef(std::string_view text, bool inAttribute) noexcept {
    if (text.empty()) return {};
    if (text[0] == '#') return ReadNumeric(text);
    std::size_t run = 0;
    while (run < text.size() && run < LongestName && IsAlnum(text[run])) ++run;
    // With no letter or digit after the '&', as in "& " or "&;", there is no reference.
    if (run == 0) return {};
    // A name closed by ';' is tried whole first, with the ';' both in the key and in Length.
    if (run < text.size() && text[run] == ';') {
        if (const TNamedRef* named = FindNamed(text.substr(0, run + 1)))
            return {run + 1, named->First, named->Second, true};
    }
    // The longest name without ';' the parser knows, at the start of the run.
    for (std::size_t length = std::min(run, LongestLegacyName); length >= 2; --length) {
        // Lengths fall from the smaller of the run and 6 down to 2, so the first hit is the
        // longest name without ';' and the rest of the run stays text. A one-character run skips
        // this loop.
        const TNamedRef* named = FindNamed(text.substr(0, length));
        if (named == nullptr) continue;
        // In an attribute, a hit followed by a letter, digit or '=' makes the whole thing text,
        // and no shorter name is tried.
        if (inAttribute && length < text.size() && (IsAlnum(text[length]) || text[length] == '=')) return {};
        return {length, named->First, named->Second, true};
    }
    return {};
}

}  // namespace trimora
