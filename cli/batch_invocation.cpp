/*
 * Turns the command line of a batch command into a BatchInvocation, merges it over the stored
 * settings, and sets up the BatchSession that the commands run. ParseBatchInvocation only checks
 * and records options, and touches no file. BatchSession::Start then refuses linked output folders
 * and unusable rules, builds the settings, the engine and the file list, and must run before
 * AddPaths, which fills the list and the scan filter's roots. SyncSettings, ReportSync and
 * WriteReport serve the end of a run. Each of them sets problems_ when something fails, so the
 * command can end in failure.
 */
#include "batch_invocation.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli_settings.h"
#include "console_prompts.h"
#include "data_folder.h"
#include "default_rules.h"
#include "file_io.h"
#include "option_parser.h"
#include "paths.h"
#include "report.h"
#include "rules_argument.h"
#include "trimora.h"

namespace fs = std::filesystem;

namespace trimora::cli {

namespace {

// Each row gives the option bit, its long spelling, a short letter or 0 for none, and whether the
// option takes a value.
constexpr OptionSpec BatchOptionSpecs[] = {
    {OptOut, "--out", 'o', true},
    {OptFlat, "--flat", 0, false},
    {OptPreserveDirs, "--preserve-dirs", 0, false},
    {OptSync, "--sync", 0, false},
    {OptUpdate, "--update", 0, false},
    {OptBackup, "--backup", 0, true},
    {OptRecurse, "--recurse", 'r', false},
    {OptNoRecurse, "--no-recurse", 0, false},
    {OptExclude, "--exclude", 0, true},
    {OptHidden, "--hidden", 0, false},
    {OptRules, "--rules", 0, true},
    {OptReport, "--report", 0, true},
    {OptReportFormat, "--report-format", 0, true},
    {OptJobs, "--jobs", 'j', true},
    {OptDryRun, "--dry-run", 'n', false},
    {OptQuiet, "--quiet", 'q', false},
    {OptNoVerify, "--no-verify", 0, false},
};

// Splits at the first colon: "suffix:.orig" gives method "suffix" and argument ".orig". Move and
// suffix without an argument keep the stored folder or suffix. A "move:" argument that is empty or
// only control characters is refused. Trash and none refuse any argument, so "trash:x" fails.
bool ParseBackup(const std::string& value, TBatchOptions& settings) {
    const std::size_t colon = value.find(':');
    const std::string method = value.substr(0, colon);
    const std::optional<std::string> argument =
        colon == std::string::npos ? std::nullopt : std::optional(value.substr(colon + 1));
    std::uint32_t bit = 0;
    if (method == "move") {
        bit = coMove;
        if (argument) {
            if (TrimControls(*argument).empty()) return false;
            settings.MoveFolder = *argument;
        }
    } else if (method == "suffix") {
        bit = coSuffix;
        if (argument) settings.Suffix = EffectiveSuffix(*argument);
    } else if (method == "trash" && !argument) {
        bit = coRecycle;
    } else if (method == "none" && !argument) {
        bit = coDelete;
    } else {
        return false;
    }
    // Only the backup-method bits are replaced; every other compress option bit stays as it was.
    settings.CompressOptions = (settings.CompressOptions & ~coBackupMethods) | bit;
    return true;
}

std::string AbsoluteFolder(const std::string& text) {
    std::string folder = AbsolutePath(text);
    // The trailing separator lets the folder be matched as a path prefix and joined with relative
    // parts.
    if (!IsPathSeparator(folder.back())) folder += PathSeparator;
    return folder;
}

}  // namespace

std::optional<std::string> ParseBatchInvocation(const Arguments& arguments, unsigned accepted,
                                                std::string_view command, BatchInvocation& invocation) {
    ParsedArguments parsed;
    if (auto error = ParseArguments(arguments, BatchOptionSpecs, parsed)) return error;
    // Options are applied in the order given, so the last of --recurse and --no-recurse wins.
    // Parsing stops at the first error.
    for (const ParsedOption& option : parsed.Options) {
        const auto bit = static_cast<BatchOption>(option.Id);
        if ((accepted & bit) == 0)
            return "option '" + option.Spelling + "' does not apply to " + std::string(command);
        const std::string& value = option.Value;
        switch (bit) {
            case OptOut: invocation.Out = AbsoluteFolder(value); break;
            case OptFlat: invocation.Flat = true; break;
            case OptPreserveDirs: invocation.PreserveDirs = true; break;
            case OptSync: invocation.Sync = true; break;
            case OptUpdate: invocation.Update = true; break;
            case OptBackup: {
                // The value is checked against a throwaway TBatchOptions and kept as text;
                // SettingsFor applies it later to the stored settings.
                TBatchOptions scratch;
                if (!ParseBackup(value, scratch)) return "--backup takes move[:DIR], suffix[:SUFFIX], trash or none";
                invocation.Backup = value;
                break;
            }
            case OptRecurse: invocation.Recurse = true; break;
            case OptNoRecurse: invocation.Recurse = false; break;
            case OptExclude: {
                // A pattern is checked by adding it to a throwaway filter; the session's own
                // filter gets it in Start.
                TScanFilter scratch;
                if (!scratch.AddPattern(value)) return "--exclude '" + value + "' matches nothing";
                invocation.Excludes.push_back(value);
                break;
            }
            case OptHidden: invocation.Hidden = true; break;
            case OptRules: invocation.RulesFile = value; break;
            case OptReport: invocation.ReportFile = value; break;
            case OptReportFormat:
                if (!ParseReportFormat(value, invocation.ReportFormat))
                    return "--report-format takes log, csv or json";
                break;
            case OptJobs: {
                char* end = nullptr;
                // The whole value must be a decimal number: "4x", "" and "0" are refused, as is
                // anything above 256.
                const long jobs = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || jobs < 1 || jobs > 256)
                    return "--jobs takes a number from 1 to 256";
                invocation.Jobs = static_cast<unsigned>(jobs);
                break;
            }
            case OptDryRun: invocation.DryRun = true; break;
            case OptQuiet: invocation.Quiet = true; break;
            case OptNoVerify: invocation.NoVerify = true; break;
        }
    }
    invocation.Paths = std::move(parsed.Operands);
    // Combinations are checked only after every option has been read, so their order on the
    // command line does not matter.
    if (invocation.Paths.empty()) return std::string("no PATH given");
    if (invocation.Flat && invocation.PreserveDirs) return std::string("--flat and --preserve-dirs exclude each other");
    if (invocation.Sync && !invocation.Out) return std::string("--sync needs --out DIR");
    if (invocation.Sync && invocation.Flat) return std::string("--sync copies the folder tree; it cannot go with --flat");
    return std::nullopt;
}

TBatchOptions SettingsFor(const BatchInvocation& invocation, const app::CompressDefaults& stored) {
    TBatchOptions options = stored.Options;
    // A backup method given asks for compressing in place, whatever is stored.
    if (invocation.Backup) {
        ParseBackup(*invocation.Backup, options);
        options.CompressOptions &= ~coOtherFolder;
    }
    if (invocation.Out) {
        // --out turns on the folder tree by default; a --flat given with it clears it again two
        // steps on.
        options.CompressOptions |= coOtherFolder | coPreserveDirs;
        options.OtherFolder = *invocation.Out;
    }
    if (invocation.PreserveDirs) options.CompressOptions |= coPreserveDirs;
    if (invocation.Flat) options.CompressOptions &= ~coPreserveDirs;
    if (invocation.Recurse) options.Recurse = *invocation.Recurse;
    if (invocation.NoVerify) options.VerifyPages = false;
    return options;
}

bool EngineSource::Prepare(std::string_view command, const std::string& rulesArgument) {
    std::string file = rulesArgument;
    // With no --rules, the user rules file is used. If it cannot be found or made, the built-in
    // modern rules are taken with a warning, and preparing still succeeds.
    if (file.empty()) {
        std::string error;
        file = UserRulesFile(&error);
        if (file.empty()) {
            std::cerr << "trimora-cli " << command << ": " << error << "; using the modern rules\n";
            first_ = std::make_unique<TTrimora>(BuiltInRules(BuiltInSet::Modern));
            return true;
        }
    }
    ConsolePrompts prompts(RulesMessagePrefix(command, file));
    TRuleTree rules;
    if (!ReadRulesArgument(file, command, rules, &prompts, RulesReading::AsLoaded, fallback_)) {
        // The hint about rewriting the file is given only for the default rules file, not for a
        // file named with --rules.
        if (rulesArgument.empty())
            std::cerr << "trimora-cli " << command
                      << ": 'trimora-cli rules use modern' writes the built-in rules there again (the file is kept "
                         "as trimora.nti.bak)\n";
        return false;
    }
    first_ = std::make_unique<TTrimora>(ShareRules(std::move(rules)));
    return true;
}

bool CheckRulesFileFirst(std::string_view command, const std::string& rulesArgument) {
    // Only a file named with --rules is checked here; the default file is read later in
    // EngineSource::Prepare. The rules read here are discarded.
    if (rulesArgument.empty()) return true;
    ConsolePrompts prompts(RulesMessagePrefix(command, rulesArgument));
    TRuleTree rules;
    return ReadRulesArgument(rulesArgument, command, rules, &prompts, RulesReading::AsLoaded);
}

// When the report goes to standard output, every other line goes to standard error, so the report
// stands alone.
BatchSession::BatchSession(std::string_view command, const BatchInvocation& invocation)
    : Command(command),
      Invocation(invocation),
      Out(invocation.ReportFile == "-" ? std::cerr : std::cout),
      Callbacks(command, invocation.Quiet, Out, std::cerr) {}

bool BatchSession::Start() {
    // A mirror or backup folder given as a link is refused before anything
    // is written, as each run would refuse it for every file.
    std::vector<std::string> folders;
    if (Invocation.Out) folders.push_back(*Invocation.Out);
    // Only an absolute move folder is checked, since a relative one is resolved against each
    // file's folder.
    if (Invocation.Backup && Invocation.Backup->rfind("move:", 0) == 0 && IsAbsolutePath(Invocation.Backup->substr(5)))
        folders.push_back(Invocation.Backup->substr(5));
    for (std::string folder : folders) {
        while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(folder, ec))) {
            std::cerr << "trimora-cli " << Command << ": " << folder
                      << " is a symbolic link; nothing is written through it\n";
            return false;
        }
    }
    // A rules file that cannot be used stops everything before the first
    // use writes a thing.
    if (!CheckRulesFileFirst(Command, Invocation.RulesFile)) return false;
    // The stored settings are read only after the rules check, so they are not loaded when the
    // rules already stop the run.
    const app::CompressDefaults stored = StoredCompressDefaults(Command, Invocation.Quiet);
    Settings = SettingsFor(Invocation, stored);
    Engines = std::make_unique<EngineSource>(stored.Fallback);
    if (!Engines->Prepare(Command, Invocation.RulesFile)) return false;
    List = std::make_unique<TFileList>(Engines->First(), Settings, &Callbacks);
    List->KeepOrder = true;  // files are done and reported in the order they were named
    Callbacks.Attach(List.get());
    Filter.IncludeHidden = Invocation.Hidden;
    for (const std::string& pattern : Invocation.Excludes) Filter.AddPattern(pattern);
    List->ScanFilter = [this](const std::string& path) { return Filter.Keeps(path); };
    return true;
}

// A missing path is reported and skipped, and the run goes on with the others. A refused list file
// stops the whole command.
bool BatchSession::AddPaths(bool addRecordedOriginals) {
    std::vector<std::string> paths;
    for (const std::string& path : Invocation.Paths) {
        const std::string absolute = AbsolutePath(path);
        std::error_code ec;
        const fs::file_status status = fs::status(absolute, ec);
        if (!fs::exists(status)) {
            std::cerr << "trimora-cli " << Command << ": " << path << ": no such file or folder\n";
            problems_ = true;
            continue;
        }
        paths.push_back(absolute);
        if (fs::is_directory(status)) {
            GivenFolders.push_back(AbsoluteFolder(absolute));
            Filter.AddRoot(GivenFolders.back());
        }
    }
    List->AddDropped(paths, TDropTarget::ListView);
    // A list is part of what the user asked for: without all of it, nothing.
    if (Callbacks.AnyListRefused()) {
        std::cerr << "trimora-cli " << Command << ": a list file was refused; nothing was done\n";
        problems_ = true;
        return false;
    }
    if (addRecordedOriginals)
        for (const std::string& folder : GivenFolders) AddRecordedOriginals(*List, folder);
    // The paths taken into the list are remembered so that sync never replaces their mirror
    // copies.
    for (const TFileEntry& entry : List->EntryList) listed_.insert(entry.Path());
    return true;
}

// Starts from the folder common to the entries and narrows it with each folder given. For example,
// entries under /site/css/ and a given /site/ give /site/.
std::string BatchSession::Base() const {
    std::string base = CommonFolder(List->EntryList);
    for (const std::string& folder : GivenFolders) base = base.empty() ? folder : FolderPart(CommonPrefix(base, folder));
    return base;
}

TSyncSettings BatchSession::SyncSettings(bool update) {
    TSyncSettings sync;
    sync.Base = Base();
    sync.Update = update;
    sync.DryRun = Invocation.DryRun;
    // A folder left out is neither entered nor copied; an excluded file is
    // copied as it is, a hidden one not at all.
    sync.Takes = [this](const std::string& path) {
        // A trailing separator marks a folder, which is taken only if the filter keeps it. A file
        // is refused only when hidden, so an excluded file is still copied as it is.
        return IsPathSeparator(path.back()) ? Filter.Keeps(path) : !Filter.Hides(path);
    };
    sync.IsCompressed = [this](const std::string& path) {
        // A file counts as compressed if it was listed, or if the rules support it and no pattern
        // excludes it. Its mirror copy then holds compressed text.
        return listed_.count(path) != 0 || (List->IsSupported(path) && Filter.Keeps(path));
    };
    return sync;
}

bool BatchSession::ReportSync(const TSyncResult& result, bool withCount, const std::string& stopped) {
    if (!Invocation.Quiet) {
        for (const std::string& copied : result.Copied) Out << "copied\t" << copied << '\n';
        for (const std::string& updated : result.Updated) Out << "updated\t" << updated << '\n';
    }
    // A failure without its own reason is reported as "Cannot create file" and its path.
    for (std::size_t i = 0; i < result.Failed.size(); ++i)
        std::cerr << "trimora-cli " << Command << ": "
                  << (i < result.FailureReasons.size() && !result.FailureReasons[i].empty()
                          ? result.FailureReasons[i]
                          : "Cannot create file " + result.Failed[i])
                  << '\n';
    // In quiet mode only a stopped count is printed, on standard error. Otherwise the copied and
    // updated counts go to Out, after any stopped prefix.
    if (withCount && Invocation.Quiet && !stopped.empty())
        std::cerr << "trimora-cli " << Command << ": " << stopped << '\n';
    else if (withCount && !Invocation.Quiet)
        Out << (stopped.empty() ? "" : stopped + "; ") << FileCountText(result.Copied.size()) << " copied, "
            << result.Updated.size() << " updated\n";
    if (!result.Failed.empty()) problems_ = true;
    return result.Failed.empty();
}

bool BatchSession::WriteReport(const TReportRun& run) {
    if (!Invocation.ReportFile) return true;
    const std::string& target = *Invocation.ReportFile;
    const std::string text = ReportText(List->EntryList, Invocation.ReportFormat, run);
    // An empty report text is announced but does not count as a failure.
    if (text.empty()) {
        std::cerr << "trimora-cli " << Command << ": " << EmptyLogMessage << '\n';
        return true;
    }
    // "-" writes the report to standard output and flushes it at once.
    if (target == "-") {
        std::cout << text << std::flush;
        return true;
    }
    std::string reason;
    if (WriteFileReplacing(target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &reason))
        return true;
    std::cerr << "trimora-cli " << Command << ": Cannot create file " << target << " (" << reason << ")\n";
    problems_ = true;
    return false;
}

}  // namespace trimora::cli
