#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "js_minify.h"

namespace trimora {

// Whether output, a minified text of the script input, means the same.
// Both are parsed the same way (kind Either: as a classic script, or as a
// module when input parses only as one), their names resolved, and the two
// trees compared node by node. Accepted: a consistent renaming of bindings
// (each binding of the input is one binding of the output and back, so a
// new name that captures a reference fails), but never of a name other
// scripts see (the top level of a classic script), of an exported
// declaration, or of anything where a direct eval or a with statement may
// read names; literals written another way with the same value;
// parentheses; adjacent var, let or const statements of one kind joined;
// empty statements dropped. Answers nothing when the two agree, else the
// first difference as "line L, column C of the input: …".
std::optional<std::string> CompareMinifiedScripts(std::string_view input, std::string_view output, ScriptKind kind);

// For a finished output whatever produced it: the token comparison
// (CompareScripts), and where that finds a difference and the input parses,
// the tree comparison above.
std::optional<std::string> CompareJavaScripts(std::string_view input, std::string_view output, ScriptKind kind);

}  // namespace trimora
