// Development driver for the JavaScript minifier: minifies each file given
// and writes the result beside the build's corpus, or reports why it could not.
//   js_minify [--module] [--keep-parameters] [--out DIR] FILE…
// A file is read as a module when --module is given or its name ends in .mjs
// or .module.js. Exit status: 0 when every file was minified.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "js_parser.h"
#include "js_printer.h"
#include "js_scope.h"

int main(int argc, char** argv) {
    bool module = false;
    trimora::js::ScopeOptions scopeOptions;
    std::filesystem::path outDir;
    int failures = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--module") { module = true; continue; }
        if (arg == "--keep-parameters") { scopeOptions.KeepParameterNames = true; continue; }
        if (arg == "--out" && i + 1 < argc) { outDir = argv[++i]; continue; }
        std::ifstream in(arg, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        const bool asModule = module || arg.ends_with(".mjs") || arg.ends_with(".module.js");
        const auto started = std::chrono::steady_clock::now();
        trimora::js::Ast ast;
        const auto parsed = trimora::js::ParseJs(source, asModule, ast);
        if (!parsed.Ok) {
            std::cout << arg << ": " << parsed.Error << " at " << parsed.Offset << "\n";
            ++failures;
            continue;
        }
        const auto scoped = trimora::js::AnalyzeScopes(ast, scopeOptions);
        if (!scoped.Ok) {
            std::cout << arg << ": " << scoped.Error << " at " << scoped.Offset << "\n";
            ++failures;
            continue;
        }
        const std::string output = trimora::js::PrintJs(ast);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bytesIn += source.size();
        bytesOut += output.size();
        if (!outDir.empty()) {
            const auto target = outDir / std::filesystem::path(arg).relative_path();
            std::filesystem::create_directories(target.parent_path());
            std::ofstream(target, std::ios::binary) << output;
        }
    }
    std::cerr << "in " << bytesIn << " out " << bytesOut << " ratio " << (bytesIn ? double(bytesOut) / bytesIn : 0)
              << " MB/s " << (seconds > 0 ? bytesIn / seconds / 1e6 : 0) << "\n";
    return failures ? 1 : 0;
}
