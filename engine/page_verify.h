#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trimora {

// How a verification ended.
enum class VerifyOutcome {
    Same,          // the output reads as its input
    Differs,       // Detail names the first difference
    CannotVerify,  // beyond the parser's bounds (depth, time, memory); Detail says which
};

struct VerifyResult {
    VerifyOutcome Outcome = VerifyOutcome::Same;
    // The first difference: a path such as "html>body>div:2>p", what differs,
    // and both values; or why the page could not be verified. Empty when Same.
    std::string Detail;

    [[nodiscard]] bool Same() const noexcept { return Outcome == VerifyOutcome::Same; }
};

// Bounds of one page's verification; both parses of a page share them.
struct PageVerifyLimits {
    std::size_t MaxDepth = 512;              // elements nested deeper than this cannot be verified
    double SecondsPerMegabyte = 0.25;        // time for both parses: a base plus this much per MB of input
    double BaseSeconds = 1.0;
    std::size_t MemoryPerInputByte = 64;     // the parser's memory: a base plus this many bytes per input byte
    std::size_t BaseMemory = 64u << 20;
};

// The character set a browser reads a page in, found as it finds it (byte
// order mark, META, else a guess): its name as the Encoding standard has it,
// and whether bytes below 0x80 are ASCII in it.
struct TPageEncoding {
    std::string_view Name;
    bool AsciiCompatible = true;
};
TPageEncoding PageEncoding(std::string_view page);

// Whether a script's type attribute (any case, spaces around it) names
// classic JavaScript: one of the JavaScript MIME types a browser runs.
bool IsClassicJavaScriptType(std::string_view type);

// Parses an HTML page and its compressed text with an HTML5 parser and
// compares the two as a browser would render them (see page_verify.cpp).
VerifyResult VerifyPage(std::string_view input, std::string_view output, const PageVerifyLimits& limits = {});

}  // namespace trimora
