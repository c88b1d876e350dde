#pragma once

#include <string>

#include "js_ast.h"

namespace trimora::js {

struct PrintOptions {
    bool KeepLicences = true;  // /*! … */, @license, @preserve: written first, one a line
};

// Writes the tree back with the least whitespace and parentheses the grammar
// needs, on one line, using the new names of ast.SymbolNames. The text never
// holds "</script" (written "<\/script") nor forms "<!--" or "-->" between
// tokens, so it can stand inside a page's script block.
std::string PrintJs(const Ast& ast, const PrintOptions& options = {});

}  // namespace trimora::js
