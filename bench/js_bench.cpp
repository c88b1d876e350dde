// Throughput and memory of the JavaScript minifier, beside esbuild on the
// same bytes in the same run.
//
// The input is made when the benchmark starts, in the build folder: the whole
// libraries of tools/jscheck/corpus.txt that are classic scripts, fetched
// with `npm pack`, each wrapped as `;(function(){…})();` (so that its top
// level is renamed too) and joined, repeated to at least 40 MiB. esbuild is
// installed there with npm and run by js_esbuild.mjs in a child node process,
// which times its minify of the same file in memory (node's start-up and the
// file read left out).
//
// Rows (MB/s as bytes_per_second; the median of the repetitions is what to read)
//   JsMinify/all           MinifyJavaScript on the 40 MiB input
//   JsStage/parse|scopes|print   each stage alone on the same input
//   Esbuild/all            esbuild's transformSync({minify: true}) on it
//   EsbuildCommand/all     the esbuild command on the file, timed by the
//                          processor time it took (start-up, read and write
//                          included): the row to compare JsMinify's CPU
//                          column with on a machine others share
//   JsTree/<library>       one parse per corpus library: tree_per_input is
//                          the peak of the tree's arena over the input size
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "js_minify.h"
#include "js_parser.h"
#include "js_printer.h"
#include "js_scope.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t InputSize = 40u << 20;

struct Library {
    std::string Name;
    std::string Source;
    bool Module = false;
};

struct Inputs {
    bool Ready = false;
    std::vector<Library> Libraries;
    std::string Joined;
    fs::path JoinedPath;
    bool EsbuildReady = false;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The package unpacked once into work/packages/SPEC.
bool Fetch(const fs::path& work, const std::string& spec) {
    const fs::path target = work / "packages" / spec;
    if (fs::exists(target)) return true;
    const fs::path unpacked = work / "packages" / (spec + ".tmp");
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    const std::string command = "cd " + Quoted(unpacked.string()) + " && tarball=$(npm pack --silent " +
                                Quoted(spec) + " | tail -n 1) && tar -xzf \"$tarball\" && rm \"$tarball\"";
    if (!Shell(command)) {
        std::cerr << "js_bench: could not fetch " << spec << " with npm\n";
        return false;
    }
    fs::rename(unpacked / "package", target);
    fs::remove_all(unpacked);
    return true;
}

const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        Inputs made;
        const fs::path work = TRIMORA_BENCH_WORK;
        fs::create_directories(work / "packages");
        // corpus.txt: package, file (a glob for the many small files), kind
        std::ifstream corpus(TRIMORA_JSCHECK_CORPUS);
        std::string line;
        while (std::getline(corpus, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string spec, file, kind;
            std::getline(fields, spec, '\t');
            std::getline(fields, file, '\t');
            std::getline(fields, kind, '\t');
            if (file.find('*') != std::string::npos) continue;
            if (!Fetch(work, spec)) return made;
            made.Libraries.push_back({spec + "/" + file, ReadFile(work / "packages" / spec / file), kind == "module"});
        }
        made.Joined.reserve(InputSize + (4u << 20));
        while (made.Joined.size() < InputSize) {
            for (const Library& library : made.Libraries) {
                if (library.Module) continue;
                made.Joined += ";(function(){";
                made.Joined += library.Source;
                made.Joined += "\n})();\n";
                if (made.Joined.size() >= InputSize) break;
            }
        }
        made.JoinedPath = work / "joined.js";
        std::ofstream(made.JoinedPath, std::ios::binary) << made.Joined;
        made.Ready = !made.Libraries.empty();
        const fs::path node = work / "node";
        fs::create_directories(node);
        made.EsbuildReady = fs::exists(node / "node_modules" / "esbuild") ||
                            Shell("cd " + Quoted(node.string()) +
                                  " && npm install --silent --no-save --no-audit --no-fund esbuild@0.24 >/dev/null");
        return made;
    }();
    return inputs;
}

void MinifyAll(benchmark::State& state) {
    const Inputs& inputs = TheInputs();
    if (!inputs.Ready) return state.SkipWithError("the input could not be made (npm needed)");
    for (auto _ : state) {
        const auto result = trimora::MinifyJavaScript(inputs.Joined, {.Kind = trimora::ScriptKind::Script});
        if (!result.Ok()) return state.SkipWithError(("not minified: " + result.Reason).c_str());
        state.counters["output_ratio"] =
            static_cast<double>(result.Output.size()) / static_cast<double>(inputs.Joined.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs.Joined.size()));
}

enum class Stage { Parse, Scopes, Print };

void OneStage(benchmark::State& state, Stage stage) {
    const Inputs& inputs = TheInputs();
    if (!inputs.Ready) return state.SkipWithError("the input could not be made (npm needed)");
    using namespace trimora::js;
    for (auto _ : state) {
        state.PauseTiming();
        Ast ast;
        if (stage != Stage::Parse) {
            if (!ParseJs(inputs.Joined, false, ast).Ok) return state.SkipWithError("not parsed");
            if (stage == Stage::Print) AnalyzeScopes(ast, {});
        }
        state.ResumeTiming();
        switch (stage) {
            case Stage::Parse:
                if (!ParseJs(inputs.Joined, false, ast).Ok) return state.SkipWithError("not parsed");
                state.counters["tree_per_input"] =
                    static_cast<double>(ast.ArenaBytes()) / static_cast<double>(inputs.Joined.size());
                break;
            case Stage::Scopes: benchmark::DoNotOptimize(AnalyzeScopes(ast, {})); break;
            case Stage::Print: benchmark::DoNotOptimize(PrintJs(ast)); break;
        }
        state.PauseTiming();
        ast = Ast();  // freeing the tree is not the stage's work
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs.Joined.size()));
}

// One child node process per iteration; the time is its own measure of the minify.
void Esbuild(benchmark::State& state) {
    const Inputs& inputs = TheInputs();
    if (!inputs.Ready || !inputs.EsbuildReady) return state.SkipWithError("esbuild could not be installed (npm needed)");
    const fs::path node = fs::path(TRIMORA_BENCH_WORK) / "node";
    const std::string command = "cd " + Quoted(node.string()) + " && node " + Quoted(TRIMORA_ESBUILD_SCRIPT) + " " +
                                Quoted(inputs.JoinedPath.string());
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        if (!child) return state.SkipWithError("node could not be started");
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, child) != nullptr;
        if (pclose(child) != 0 || !read) return state.SkipWithError("esbuild failed");
        double seconds = 0, outputSize = 0;
        if (std::sscanf(line, "%lf %lf", &seconds, &outputSize) != 2) return state.SkipWithError("esbuild said nothing");
        state.SetIterationTime(seconds);
        state.counters["output_ratio"] = outputSize / static_cast<double>(inputs.Joined.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs.Joined.size()));
}

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void EsbuildCommand(benchmark::State& state) {
    const Inputs& inputs = TheInputs();
    if (!inputs.Ready || !inputs.EsbuildReady) return state.SkipWithError("esbuild could not be installed (npm needed)");
    const fs::path esbuild = fs::path(TRIMORA_BENCH_WORK) / "node" / "node_modules" / ".bin" / "esbuild";
    const std::string command =
        Quoted(esbuild.string()) + " --minify --log-level=error " + Quoted(inputs.JoinedPath.string()) + " >/dev/null";
    for (auto _ : state) {
        const double before = ChildrenSeconds();
        if (!Shell(command)) return state.SkipWithError("esbuild failed");
        state.SetIterationTime(ChildrenSeconds() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputs.Joined.size()));
}

void TreeMemory(benchmark::State& state, const Library* library) {
    using namespace trimora::js;
    std::size_t peak = 0, nodes = 0, pool = 0;
    for (auto _ : state) {
        Ast ast;
        if (!ParseJs(library->Source, library->Module, ast).Ok) return state.SkipWithError("not parsed");
        peak = ast.ArenaBytes();
        nodes = ast.Nodes.size();
        pool = ast.Pool.size();
    }
    state.counters["nodes_per_kb"] = static_cast<double>(nodes) * 1024 / static_cast<double>(library->Source.size());
    state.counters["pool_per_input"] = static_cast<double>(pool) / static_cast<double>(library->Source.size());
    state.counters["tree_per_input"] = static_cast<double>(peak) / static_cast<double>(library->Source.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * library->Source.size()));
}

void Register() {
    benchmark::RegisterBenchmark("JsMinify/all", MinifyAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    const std::pair<const char*, Stage> stages[] = {
        {"JsStage/parse", Stage::Parse}, {"JsStage/scopes", Stage::Scopes}, {"JsStage/print", Stage::Print}};
    for (const auto& [name, stage] : stages)
        benchmark::RegisterBenchmark(name, OneStage, stage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("Esbuild/all", Esbuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("EsbuildCommand/all", EsbuildCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
    for (const Library& library : TheInputs().Libraries)
        benchmark::RegisterBenchmark(("JsTree/" + library.Name).c_str(), TreeMemory, &library)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
