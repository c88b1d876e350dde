#pragma once

// Character references as an HTML parser reads them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trimora {

struct TCharRef {
    std::size_t Length = 0;     // bytes after the '&' the reference takes; 0: no reference there
    std::uint32_t First = 0;    // the character it stands for
    std::uint32_t Second = 0;   // a second one (a few named references have two), or 0
    bool Exact = true;          // false where the parser puts U+FFFD for what the reference names
};

// The reference that begins right after an '&' at text. In an attribute
// value a named reference without its ';' followed by '=' or a letter or
// digit is no reference, as the parser has it.
TCharRef ReadCharRef(std::string_view text, bool inAttribute) noexcept;

}  // namespace trimora
