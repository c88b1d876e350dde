#pragma once

#include <span>
#include <cstdint>
#include <string_view>

#include "page_verify.h"
#include "rule_tree.h"

namespace trimora {

// What a compressed file is checked as before it is written.
enum class VerifyKind {
    None,        // markup that is no HTML page (XML and the like): nothing to check it with
    Page,        // an HTML page (.html, .htm, .shtml)
    StyleSheet,
    Script,      // a classic script, or a module when it parses only as one
    ScriptModule,  // a module (.mjs)
    VBScript,
};

// The kind of the file a name selects in the rules: a script or style-sheet
// format by its flags, an HTML page by its extension; None when no format
// matches.
VerifyKind VerifyKindOf(const TRuleTree& rules, std::string_view fileName) noexcept;

// Whether output still reads as input (see page_verify.h and token_verify.h).
// Kind None answers Same.
VerifyResult VerifyOutput(VerifyKind kind, std::span<const std::uint8_t> input, std::span<const std::uint8_t> output,
                          const PageVerifyLimits& limits = {});

}  // namespace trimora
