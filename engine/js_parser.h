#pragma once

// The JavaScript minifier's front half.
//
// Stages, one file each: js_lexer (bytes → one token at a time), js_parser
// (tokens → Ast, with the early errors a browser refuses at load time),
// js_scope (bindings and references resolved; names chosen for the ones it
// may rename), js_printer (Ast → the shortest text that reads the same).
//
// The parser is plain recursive descent with a depth counter: every level of
// nesting a source can drive (parentheses, brackets, braces, prefix
// operators, statements, arrow bodies) passes through one Enter() that
// refuses past MaxNesting, so no input overflows the stack. Arrow heads,
// destructuring assignments and `{a = 1}` are read as expressions first and
// turned into patterns when `=>` or `=` shows what they were; an error that
// only holds if they stay expressions waits in CoverErrorAt_ until then.
// Duplicate declarations and unresolved exports are found by js_scope, which
// every caller runs after ParseJs (AnalyzeJs does both).
//
// Regular expression bodies are checked by js_regexp. Not done yet: `using`
// declarations are not read, and Unicode property names in \p{…} are not
// looked up.

#include <cstdint>
#include <string>
#include <string_view>

#include "js_ast.h"

namespace trimora::js {

inline constexpr int MaxNesting = 1000;

struct ParseResult {
    bool Ok = false;
    std::string Error;       // empty when Ok
    std::uint32_t Offset = 0;  // where the error is
};

// Parses source as a module or a classic script into ast (cleared first).
ParseResult ParseJs(std::string_view source, bool module, Ast& ast);

}  // namespace trimora::js
