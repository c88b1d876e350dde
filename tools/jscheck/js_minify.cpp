// Development driver of the JavaScript minifier (built with -DTRIMORA_JSCHECK=ON).
//   js_minify [--module] [--keep-parameters] [--crlf] [--out DIR] [--list] FILE…
// Minifies each file and writes it under DIR (the file's path kept), then
// prints the sizes and the speed of the in-memory work. A file is read as a
// module with --module or when its name ends in .mjs or .module.js; --crlf
// turns its line ends into CR LF first. --list prints one line a file:
// "ok", or "refused" and why, then the path. Exit status: 0 when every file
// was minified.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "js_parser.h"
#include "js_printer.h"
#include "js_scope.h"

namespace {

struct Outcome {
    std::string Output;
    std::string Refusal;
};

Outcome Minify(const std::string& source, bool module, const trimora::js::ScopeOptions& options) {
    trimora::js::Ast ast;
    const auto parsed = trimora::js::ParseJs(source, module, ast);
    if (!parsed.Ok) return {{}, parsed.Error + " at " + std::to_string(parsed.Offset)};
    const auto scoped = trimora::js::AnalyzeScopes(ast, options);
    if (!scoped.Ok) return {{}, scoped.Error + " at " + std::to_string(scoped.Offset)};
    return {trimora::js::PrintJs(ast), {}};
}

}  // namespace

int main(int argc, char** argv) {
    bool module = false, list = false, crlf = false;
    trimora::js::ScopeOptions options;
    std::filesystem::path outDir;
    int failures = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--module") { module = true; continue; }
        if (arg == "--list") { list = true; continue; }
        if (arg == "--crlf") { crlf = true; continue; }
        if (arg == "--keep-parameters") { options.KeepParameterNames = true; continue; }
        if (arg == "--out" && i + 1 < argc) { outDir = argv[++i]; continue; }
        std::ifstream in(arg, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string source = buffer.str();
        if (crlf) {
            std::string converted;
            for (char c : source) {
                if (c == '\n' && (converted.empty() || converted.back() != '\r')) converted += '\r';
                converted += c;
            }
            source = std::move(converted);
        }
        const bool asModule = module || arg.ends_with(".mjs") || arg.ends_with(".module.js");
        const auto started = std::chrono::steady_clock::now();
        const Outcome outcome = Minify(source, asModule, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!outcome.Refusal.empty()) {
            std::cout << (list ? "refused\t" : "") << arg << (list ? "\t" : ": ") << outcome.Refusal << "\n";
            ++failures;
            continue;
        }
        if (list) std::cout << "ok\t" << arg << "\n";
        bytesIn += source.size();
        bytesOut += outcome.Output.size();
        if (!outDir.empty()) {
            const auto target = outDir / std::filesystem::path(arg).relative_path();
            std::filesystem::create_directories(target.parent_path());
            std::ofstream(target, std::ios::binary) << outcome.Output;
        }
    }
    std::cerr << "minified " << bytesIn << " bytes to " << bytesOut << " ("
              << (bytesIn ? static_cast<double>(bytesOut) / static_cast<double>(bytesIn) : 0.0)
              << "), " << (seconds > 0 ? static_cast<double>(bytesIn) / seconds / 1e6 : 0.0) << " MB/s in memory\n";
    return failures ? 1 : 0;
}
