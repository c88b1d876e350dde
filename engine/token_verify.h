#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trimora {

// Whether a compressed style sheet or script still reads as its original,
// judged on tokens: both are tokenized, comments are left out, and
// whitespace counts only where it means something. Each answers nothing when
// the two agree, or the first difference as a short text naming where it is
// and both values (such as: token 153, line 4: ".b" became "b").

// CSS: whitespace counts where it keeps two tokens apart that would
// otherwise join, or where it is a descendant combinator (".a .b" is not
// ".a.b"), or around "+" and "-" inside a function's parentheses.
std::optional<std::string> CompareStyleSheets(std::string_view input, std::string_view output);

// JavaScript (scripts and modules alike): whitespace counts where it keeps
// two tokens apart, and a line terminator where automatic semicolon
// insertion reads it (after return, break, continue, throw, yield, before
// ++ and --, and between two tokens that cannot continue one statement).
std::optional<std::string> CompareScripts(std::string_view input, std::string_view output);

// VBScript: line ends and the spaces that keep two words apart count;
// comments (' and REM) do not.
std::optional<std::string> CompareVBScripts(std::string_view input, std::string_view output);

}  // namespace trimora
