#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trimora {

// How a script is read: a classic script (a page's plain script block), a
// module (a .mjs file, a `script type=module` block), or, for a .js file,
// a classic script unless it parses only as a module.
enum class ScriptKind { Script, Module, Either };

struct JsMinifyOptions {
    ScriptKind Kind = ScriptKind::Either;
    bool KeepParameterNames = false;  // tfKeepParameterNames
    bool KeepLicences = true;         // /*! …, @license, @preserve comments
};

enum class JsMinifyStatus {
    Minified,
    NotParsed,  // a syntax or early error: the caller falls back to the token compressor
};

struct JsMinifyResult {
    JsMinifyStatus Status = JsMinifyStatus::NotParsed;
    std::string Output;   // the minified text when Minified
    bool Module = false;  // read as a module
    std::string Reason;   // when NotParsed: what and where, as "missing ';' at line 3, column 7"

    [[nodiscard]] bool Ok() const noexcept { return Status == JsMinifyStatus::Minified; }
};

// "line L, column C" of a byte offset in source (CR LF, LF and a lone CR end a line).
std::string SourcePosition(std::string_view source, std::uint32_t offset);

// Parses, renames and prints one script. Never throws on bad input: a
// source it cannot read comes back NotParsed with the reason.
JsMinifyResult MinifyJavaScript(std::string_view source, const JsMinifyOptions& options = {});

}  // namespace trimora
