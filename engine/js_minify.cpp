/*
 * Turns one script into minified text by running parsing, scope analysis and printing over one
 * tree, where the first failing stage ends the run with its message and byte offset. For an Either
 * source it reads a classic script first and retries as a module only when that fails; if both
 * fail, the script's error is the one reported.
 */
#include "js_minify.h"

#include "js_parser.h"
#include "js_printer.h"
#include "js_scope.h"

namespace trimora {
namespace {

// "at line L, column C" of a byte offset, both counted from 1; CR LF, CR
// and LF each end a line.

struct Attempt {
    bool Ok = false;
    std::string Output;
    std::string Error;
    std::uint32_t Offset = 0;
};

Attempt Try(std::string_view source, bool module, const JsMinifyOptions& options) {
    js::Ast ast;
    const js::ParseResult parsed = js::ParseJs(source, module, ast);
    if (!parsed.Ok) return {false, {}, parsed.Error, parsed.Offset};
    const js::ScopeResult scoped = js::AnalyzeScopes(ast, {.KeepParameterNames = options.KeepParameterNames});
    if (!scoped.Ok) return {false, {}, scoped.Error, scoped.Offset};
    return {true, js::PrintJs(ast, {.KeepLicences = options.KeepLicences}), {}, 0};
}

}  // namespace

std::string SourcePosition(std::string_view source, std::uint32_t offset) {
    std::uint32_t line = 1, column = 1;
    for (std::uint32_t i = 0; i < offset && i < source.size(); ++i) {
        if (source[i] == '\n' || (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (source[i] != '\r') {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

JsMinifyResult MinifyJavaScript(std::string_view source, const JsMinifyOptions& options) {
    JsMinifyResult result;
    const bool scriptFirst = options.Kind != ScriptKind::Module;
    Attempt attempt = Try(source, !scriptFirst, options);
    result.Module = !scriptFirst;
    if (!attempt.Ok && options.Kind == ScriptKind::Either) {
        // import, export or top-level await: a module
        Attempt asModule = Try(source, true, options);
        if (asModule.Ok) {
            attempt = std::move(asModule);
            result.Module = true;
        }
    }
    if (!attempt.Ok) {
        result.Reason = attempt.Error + " at " + SourcePosition(source, attempt.Offset);
        return result;
    }
    result.Status = JsMinifyStatus::Minified;
    result.Output = std::move(attempt.Output);
    return result;
}

}  // namespace trimora
