// libFuzzer target for the JavaScript minifier. The first byte chooses
// script or module and whether parameter names are kept; the rest is the
// source. Whatever parses must come out as text that parses again and
// prints back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "js_parser.h"
#include "js_printer.h"
#include "js_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace trimora::js;
    const bool module = data[0] & 1;
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
    Ast ast;
    if (!ParseJs(source, module, ast).Ok) return 0;
    if (!AnalyzeScopes(ast, {.KeepParameterNames = (data[0] & 2) != 0}).Ok) return 0;
    const std::string printed = PrintJs(ast);
    Ast again;
    if (!ParseJs(printed, module, again).Ok) std::abort();         // the output must parse
    if (!AnalyzeScopes(again, {.Rename = false}).Ok) std::abort();  // and keep no duplicate names
    if (PrintJs(again) != printed) std::abort();                    // and print back as itself
    return 0;
}
