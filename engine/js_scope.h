#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "js_ast.h"

namespace trimora::js {

struct ScopeOptions {
    bool KeepParameterNames = false;  // frameworks that read parameter names (implicit injection)
    bool Rename = true;               // false: resolve and check only
};

struct ScopeResult {
    bool Ok = false;
    std::string Error;         // a duplicate declaration, an export of nothing …
    std::uint32_t Offset = 0;
    std::uint32_t Bindings = 0;  // bindings found
    std::uint32_t Renamed = 0;   // of which renamed
};

// Resolves every name of a parsed tree to its binding, refuses the early
// errors that need scopes (duplicate declarations, exports of undeclared
// names), and, when asked, gives each binding it may rename a short new
// name: ast.SymbolNames[identifier's Symbol] (empty: the name stays).
//
// Kept as written: every name of a script's top level (other scripts see
// them), a module's bindings exported by their declaration (`export const
// a`; those of an export list are renamed and exported `as` their name),
// the bindings a direct eval may see (its scope's and every enclosing
// scope's), bindings named inside a `with` body, sloppy block-level
// functions (the web hoists them), parameters when asked. A new name never
// captures a reference: a binding avoids the new names of every outer
// binding and global its scope reads.
ScopeResult AnalyzeScopes(Ast& ast, const ScopeOptions& options);

// The n-th short name in the order names are handed out (a … z A … Z $ _ aa …),
// reserved words skipped.
std::string ShortName(std::uint32_t index);

}  // namespace trimora::js
