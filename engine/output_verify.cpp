/*
 * Picks what a compressed file is checked as and runs that check. VerifyKindOf finds the file's
 * format in the rules and chooses by its flags, JavaScript first, then style sheet, then VBScript,
 * and otherwise by an HTML extension. VerifyOutput takes that kind and hands the input and output,
 * viewed as text, to the page or token comparison.
 */
#include "output_verify.h"

#include <optional>
#include <string>

#include "char_class.h"
#include "js_verify.h"
#include "token_verify.h"

namespace trimora {

namespace {

// Case-blind suffix test: "APP.MJS" ends with ".mjs", and a text shorter than the suffix never
// does.
bool EndsWithNoCase(std::string_view text, std::string_view end) noexcept {
    return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

std::string_view View(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// No difference text gives the default result, as kind None does; any text becomes Differs and
// carries it.
VerifyResult FromTokens(std::optional<std::string> difference) {
    if (!difference) return {};
    return {VerifyOutcome::Differs, std::move(*difference)};
}

}  // namespace

VerifyKind VerifyKindOf(const TRuleTree& rules, std::string_view fileName) noexcept {
    const std::int32_t index = rules.FindFormat(fileName);
    if (index < 0) return VerifyKind::None;
    const std::uint32_t flags = rules.Formats[static_cast<std::size_t>(index)].Flags;
    // The markup pass tries the script kinds in this order.
    if ((flags & tfJavaScript) != 0) return EndsWithNoCase(fileName, ".mjs") ? VerifyKind::ScriptModule : VerifyKind::Script;
    if ((flags & tfStyleSheet) != 0) return VerifyKind::StyleSheet;
    if ((flags & tfVBScript) != 0) return VerifyKind::VBScript;
    // A format with none of the three flags counts as a page only by extension, so XML stays None.
    for (std::string_view extension : {".html", ".htm", ".shtml"})
        if (EndsWithNoCase(fileName, extension)) return VerifyKind::Page;
    return VerifyKind::None;
}

VerifyResult VerifyOutput(VerifyKind kind, std::span<const std::uint8_t> input, std::span<const std::uint8_t> output,
                          const PageVerifyLimits& limits) {
    switch (kind) {
        case VerifyKind::None: return {};
        case VerifyKind::Page: return VerifyPage(View(input), View(output), limits);
        case VerifyKind::StyleSheet: return FromTokens(CompareStyleSheets(View(input), View(output)));
        case VerifyKind::Script: return FromTokens(CompareJavaScripts(View(input), View(output), ScriptKind::Either));
        case VerifyKind::ScriptModule:
            return FromTokens(CompareJavaScripts(View(input), View(output), ScriptKind::Module));
        case VerifyKind::VBScript: return FromTokens(CompareVBScripts(View(input), View(output)));
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace trimora
