/*
 * Runs the file command, which compresses one file or standard input with a single engine and
 * writes the result to a file or to standard output. Arguments are parsed first, and --type
 * becomes a file name whose extension picks the format. Next the engine is prepared, from --rules
 * or from the stored defaults. The input is then read and compressed, and verified when asked. The
 * output is written only after every earlier step has succeeded, so a failure leaves OUT
 * untouched.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "batch_invocation.h"
#include "cli_commands.h"
#include "cli_settings.h"
#include "console_prompts.h"
#include "file_checks.h"
#include "file_io.h"
#include "option_parser.h"
#include "output_verify.h"
#include "paths.h"
#include "rules_argument.h"
#include "style_sheets.h"
#include "trimora.h"

namespace trimora::cli {

namespace {

// Printed as is for -h or --help; the exit statuses it lists are the ones RunFileCommand returns.
constexpr std::string_view FileHelp =
    "Usage: trimora-cli file IN [-o OUT] [--rules RULES] [--name NAME | --type TYPE]\n"
    "                        [--verify]\n"
    "\n"
    "Compresses one file. The file's name chooses its format (HTML, JavaScript,\n"
    "VBScript, style sheet ...) from the rule tree.\n"
    "\n"
    "  IN                  the file to compress; - reads standard input (then\n"
    "                      --name or --type is needed)\n"
    "  -o, --out OUT       where to write the result (replaced whole or not at\n"
    "                      all); standard output when absent or -\n"
    "      --rules RULES   the tag-settings file to use, or classic or modern for\n"
    "                      a built-in set (default: trimora.nti in the data\n"
    "                      folder, the rules the batch commands use, made from\n"
    "                      the modern rules on first use); a file that cannot\n"
    "                      be read, is no tag-settings file or is damaged is\n"
    "                      refused\n"
    "      --name NAME     the file name that selects the format\n"
    "      --type TYPE     the format by its kind: html, css, js or vbs\n"
    "      --verify        check the result against IN first, as the batch commands\n"
    "                      do (a page parsed as a browser parses it, a style sheet\n"
    "                      or script token by token); one that differs is not\n"
    "                      written, and the first difference is printed\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read or is not a regular\n"
    "file (a folder, a device, a pipe), no format matches its name, the rules\n"
    "cannot be used, the result differs from IN (--verify) or cannot be written,\n"
    "2 on a usage error.\n"
    "\n"
    "Example:\n"
    "  trimora-cli file - --type css < style.css > style.min.css\n";

// The name that --type stands for: its extension picks the format.
constexpr struct {
    // The value of --type, compared exactly, so "CSS" in capitals is refused.
    std::string_view Type;
    std::string_view Name;
} TypeNames[] = {{"html", "standard-input.html"},
                 {"css", "standard-input.css"},
                 {"js", "standard-input.js"},
                 {"vbs", "standard-input.vbs"}};

// --out and --output have separate ids but set the same variable; since the options are handled in
// turn, the later one given wins.
enum FileOption { FileOut, FileOutput, FileRules, FileName, FileType, FileVerify };
constexpr OptionSpec FileOptions[] = {
    {FileOut, "--out", 'o', true},
    {FileOutput, "--output", 0, true},
    {FileRules, "--rules", 0, true},
    {FileName, "--name", 0, true},
    {FileType, "--type", 0, true},
    {FileVerify, "--verify", 0, false},
};

bool WriteStandardOutput(const TByteBuffer& data) {
    // True only when every byte is written and the flush succeeds, so a closed pipe or a full disk
    // is reported. An empty result writes 0 of 0 bytes and passes.
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
}

}  // namespace

int RunFileCommand(const Arguments& arguments) {
    if (AsksForHelp(arguments)) {
        std::cout << FileHelp;
        return ExitOk;
    }
    ParsedArguments parsed;
    // A parse error is reported as a usage error, which exits with ExitUsage.
    if (const auto error = ParseArguments(arguments, FileOptions, parsed)) return UsageError("file", *error);
    std::string out = "-", rules, name, type;
    bool verify = false;
    for (const ParsedOption& option : parsed.Options) {
        switch (option.Id) {
            case FileOut:
            case FileOutput: out = option.Value; break;
            case FileRules: rules = option.Value; break;
            case FileName: name = option.Value; break;
            case FileType: type = option.Value; break;
            case FileVerify: verify = true; break;
        }
    }
    // --type is checked before the operands, so a bad type is reported even when IN is missing.
    if (!type.empty()) {
        const auto found = std::find_if(std::begin(TypeNames), std::end(TypeNames),
                                        [&](const auto& known) { return known.Type == type; });
        if (found == std::end(TypeNames)) return UsageError("file", "--type takes html, css, js or vbs");
        // Checked only after the type is known to be valid, so "--type xml --name a.css" reports
        // the bad type.
        if (!name.empty()) return UsageError("file", "give --name or --type, not both");
        name = found->Name;
    }
    if (parsed.Operands.empty()) return UsageError("file", "missing IN");
    if (parsed.Operands.size() > 1) return UsageError("file", "only one IN can be given");
    const std::string& in = parsed.Operands[0];
    // Standard input has no name of its own, so the format cannot come from it.
    if (in == "-" && name.empty())
        return UsageError("file", "standard input needs --name NAME or --type TYPE to choose the format");
    // Without --name, the path given chooses the format through its name.
    if (name.empty()) name = in;

    // Without --rules, the rules of the batch commands (after a first use,
    // as they would make it); a rules argument touches no settings.
    EngineSource engines(rules.empty() ? StoredCompressDefaults("file", true).Fallback : FallbackPatterns{});
    // Prepare has already printed why the rules cannot be used.
    if (!engines.Prepare("file", rules)) return ExitFailed;
    TTrimora& engine = engines.First();

    // A file is read straight into the buffer the pass reads, and the result
    // is written from the buffer the pass built it in.
    std::vector<std::uint8_t> piped;
    TByteBuffer read, output;
    // input only views bytes owned by piped or read; both live until the function returns.
    std::span<const std::uint8_t> input;
    if (in == "-") {
        if (!ReadStandardInput(piped)) {
            std::cerr << "trimora-cli file: cannot read standard input\n";
            return ExitFailed;
        }
        input = piped;
    } else {
        // Every other result, a missing file included, is reported as a file that cannot be
        // opened.
        switch (ReadWholeFile(in, read)) {
            case ReadResult::Ok:
                break;
            case ReadResult::NotRegular:
                // A folder, a device or a pipe: reading it could block or never end.
                std::cerr << "trimora-cli file: " << in << " is not a regular file; nothing was read\n";
                return ExitFailed;
            default:
                std::cerr << "trimora-cli file: " << CannotOpenFileText(in) << '\n';
                return ExitFailed;
        }
        input = read.Bytes();
    }
    // The sheets a page links are read from its own folder down, as a batch
    // run whose tree is that folder reads them; a page from standard input
    // has none to read.
    TStyleSheets sheets;
    TPageContext page;
    // Linked sheets are read only when the rules say this name's format decides layout whitespace,
    // and only for a real file, whose folder can be found.
    if (in != "-" && DecidesLayoutWhitespace(*engine.Rules(), name)) {
        const std::string folder = FolderPart(AbsolutePath(in));
        page.ReadLinkedSheets = sheets.ReaderFor(folder, folder);
    }
    // A failed result carries Detail; a successful one may still carry a Note, which is printed
    // without stopping the run.
    const CompressResult result = engine.CompressBytes(name, input, output, page);
    if (!result) {
        std::cerr << "trimora-cli file: " << result.Detail << '\n';
        return ExitFailed;
    }
    if (!result.Note.empty()) std::cerr << "trimora-cli file: " << in << ": " << result.Note << '\n';
    // Verification comes before any write, so a difference leaves OUT as it was.
    if (verify) {
        const VerifyKind kind = VerifyKindOf(*engine.Rules(), name);
        const VerifyResult verified = VerifyOutput(kind, input, output.Bytes());
        if (!verified.Same()) {
            std::cerr << "trimora-cli file: " << in << ": Verify Failed: " << verified.Detail << "; nothing was written\n";
            return ExitFailed;
        }
        // With nothing to check this kind, the result counts as verified and the command still
        // exits 0 after the note.
        if (kind == VerifyKind::None) std::cerr << "trimora-cli file: " << in << ": nothing checks this kind of file\n";
    }
    // "-" is also the default of out, so no -o writes to standard output.
    if (out == "-") {
        if (!WriteStandardOutput(output)) {
            std::cerr << "trimora-cli file: cannot write standard output\n";
            return ExitFailed;
        }
    } else if (std::string error; !WriteFileReplacing(out, output.data(), output.size(), &error)) {
        std::cerr << "trimora-cli file: Cannot create file " << out << " (" << error << ")\n";
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace trimora::cli
