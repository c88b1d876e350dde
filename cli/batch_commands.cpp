// compress, restore, remove-backups and sync: the batch operations on the
// files, folders and list files named on the command line.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "batch_invocation.h"
#include "batch_texts.h"
#include "cli_commands.h"
#include "compress_run.h"
#include "option_parser.h"
#include "report.h"
#include "restore.h"

namespace trimora::cli {

namespace {

namespace fs = std::filesystem;

// Help lines for the file-choosing options, shared by compress, restore and remove-backups; sync
// lists its own --exclude and --hidden lines instead, because it takes neither --recurse nor
// --no-recurse.
constexpr std::string_view ChoosingHelp =
    "  -r, --recurse           scan sub-folders of the folders given (the default)\n"
    "      --no-recurse        scan only the folders themselves\n"
    "      --exclude PATTERN   leave out what PATTERN matches; may be repeated.\n"
    "                          '*' and '?' as in the rules' patterns, letters in\n"
    "                          either case, matched against the name and against\n"
    "                          the path below the folder given. PATTERN/ matches\n"
    "                          folders, which are then not scanned; any other\n"
    "                          PATTERN matches files. Examples: '*.min.js',\n"
    "                          node_modules/, 'vendor/*.css'\n"
    "      --hidden            also take files and folders whose names begin\n"
    "                          with '.' (left out otherwise)\n";

// Help lines for --rules, printed by all four commands.
constexpr std::string_view RulesHelp =
    "      --rules RULES       the tag-settings file deciding which files are\n"
    "                          supported and how, or classic or modern for a\n"
    "                          built-in set (default: trimora.nti in the data\n"
    "                          folder, made from the modern rules on first use);\n"
    "                          a file that cannot be read, is no tag-settings file\n"
    "                          or is damaged stops the command before it writes\n";

// Help lines for the report options, left out of the sync help because sync accepts neither
// OptReport nor OptReportFormat.
constexpr std::string_view ReportHelp =
    "      --report FILE       write the size report to FILE; - for standard output,\n"
    "                          which then holds the report alone (the line of each\n"
    "                          file and the totals go to standard error)\n"
    "      --report-format F   log (the window's View Log text, the default), csv\n"
    "                          or json: one record per file with its path, status,\n"
    "                          plain byte counts, the percentage saved, output (the\n"
    "                          file holding its compressed text, empty when none\n"
    "                          was written) and detail (why it failed, empty when\n"
    "                          nothing was said), then the totals. A path that is\n"
    "                          not UTF-8 shows U+FFFD there and comes exactly as\n"
    "                          path_bytes (output_bytes): each byte outside\n"
    "                          printable ASCII, and '%', written %XX\n";

// Printed as the last block of options by every command, so -h always appears in the list.
constexpr std::string_view QuietHelp =
    "  -q, --quiet             print nothing but errors\n"
    "  -h, --help              show this help\n";

// Opening of the compress help; it ends with the "Choosing files" heading, so ChoosingHelp has to
// follow it directly.
constexpr std::string_view CompressHelp =
    "Usage: trimora-cli compress [OPTIONS] PATH...\n"
    "Compresses the files, folders and list files (.lst) given. Folders are scanned\n"
    "for the files the rules support. Each file is replaced by its compressed text\n"
    "after its original is kept as --backup says; with --out the compressed copies\n"
    "go to another folder instead and the originals stay untouched.\n"
    "\n"
    "Where the output goes:\n"
    "  -o, --out DIR           write the compressed copies below DIR (absolute, or\n"
    "                          relative to the current folder), in the folder tree\n"
    "                          of the folder given; a copy that already holds\n"
    "                          exactly the compressed text is left as it is. Two\n"
    "                          files never share one copy: the second is refused.\n"
    "      --flat              with --out: put every copy straight into DIR\n"
    "      --preserve-dirs     with --out: keep the folder tree (the default)\n"
    "      --sync              with --out: then copy every other file below the\n"
    "                          folder given into DIR as well (images, and files\n"
    "                          an --exclude PATTERN left uncompressed; not what a\n"
    "                          PATTERN/ or the hidden rule leaves out), replacing\n"
    "                          a copy whose source is newer or differs in size: a\n"
    "                          complete site to deploy\n"
    "      --backup METHOD     without --out, how originals are kept: move[:DIR]\n"
    "                          (DIR absolute, or relative to each file's folder;\n"
    "                          default backup/ beside each file), suffix[:SUFFIX]\n"
    "                          (default .bak), trash (a copy goes to the desktop\n"
    "                          trash), none\n"
    "\n"
    "Choosing files (files named one by one are always taken):\n";

// Compress-only options, printed between ReportHelp and QuietHelp.
constexpr std::string_view CompressHelpEnd =
    "  -j, --jobs N            compress with N workers at once; the results are\n"
    "                          the same as with one (default 1)\n"
    "  -n, --dry-run           compress in memory only and report what would be\n"
    "                          saved and copied; nothing is written\n"
    "      --no-verify         write compressed files without checking them\n"
    "                          against their originals (see below)\n";

constexpr std::string_view CompressHelpTail =
    "\n"
    "Without --out and --backup the stored settings decide, as in the window.\n"
    "\n"
    "Each compressed page is parsed as a browser parses it and compared with its\n"
    "original (document mode, character set, elements and attributes, the text\n"
    "of each block); style sheets and scripts, and their blocks in pages, are\n"
    "compared token by token, and a minified script node by node with its local\n"
    "names renamed consistently. A file that differs is not written: in place it\n"
    "stays as it was and no backup is made, with --out the original is copied;\n"
    "its status is \"Verify Failed\" with the first difference. The stored\n"
    "setting VerifyPages (on by default) or --no-verify turns this off.\n"
    "\n"
    "Output: one line per file, its path and status (\"Finished\", \"Unable to\n"
    "Backup\", \"Compress Failed\", \"Verify Failed\"), then the number of files\n"
    "and their bytes; with --sync a line for each file copied (\"copied\" or\n"
    "\"updated\" and its path in DIR) and their number. On a terminal a progress\n"
    "line is kept on standard error during long runs. Ctrl+C stops after the\n"
    "files being compressed, and the totals then begin \"Stopped: N of M file(s)\n"
    "not started; \".\n"
    "\n"
    "Exit status: 0 when every file ended well; 1 when a file ended in \"Unable to\n"
    "Backup\", \"Compress Failed\" (two files would share one copy, for one) or\n"
    "\"Verify Failed\", a PATH is missing or a file named is one no format\n"
    "supports, the rules cannot be used, or a copy or the report could not be\n"
    "written; 2 on a usage error; 130 when Ctrl+C stopped the run.\n"
    "\n"
    "Examples:\n"
    "  trimora-cli compress -o dist --sync --exclude '*.min.js' --exclude node_modules/ site/\n"
    "  trimora-cli compress --backup suffix:.orig -j 4 site/\n";

// Restore has no heading before the choosing options, so ChoosingHelp continues its "Options:"
// list after the --backup lines.
constexpr std::string_view RestoreHelp =
    "Usage: trimora-cli restore [OPTIONS] PATH...\n"
    "Puts the originals of the files given back from the backups that Trimora\n"
    "made and recorded. The method of --backup is tried first and, while one\n"
    "fails, the next one in turn (move, suffix, trash); a failure names each\n"
    "method tried and why it failed, and a restore that fell back says so.\n"
    "Restoring a folder also brings back recorded originals whose file is gone.\n"
    "A backup is only taken back for the file it was made from.\n"
    "\n"
    "Options:\n"
    "      --backup METHOD     the method tried first: move[:DIR], suffix[:SUFFIX],\n"
    "                          trash or none (see 'trimora-cli compress --help');\n"
    "                          default: the stored settings\n";

constexpr std::string_view RestoreHelpTail =
    "\n"
    "Output: one line per file, its path and \"Restored\" or \"Restore Failed\",\n"
    "then the number of files and their bytes. Ctrl+C stops after the file being\n"
    "restored, and the totals then begin \"Stopped: N of M file(s) not started; \".\n"
    "\n"
    "Exit status: 0 when every file was restored; 1 when one ended in \"Restore\n"
    "Failed\", a PATH is missing or a file named is one no format supports, the\n"
    "rules cannot be used or the report could not be written; 2 on a usage error;\n"
    "130 when Ctrl+C stopped the run.\n";

constexpr std::string_view RemoveBackupsHelp =
    "Usage: trimora-cli remove-backups [OPTIONS] PATH...\n"
    "Deletes the backups that Trimora made of the files given, for good; the\n"
    "files stay as they are. The method of --backup is tried first, then the\n"
    "others in turn; copies in the desktop trash are left to the trash.\n"
    "\n"
    "Options:\n"
    "      --backup METHOD     the method tried first: move[:DIR], suffix[:SUFFIX],\n"
    "                          trash or none (see 'trimora-cli compress --help');\n"
    "                          default: the stored settings\n";

constexpr std::string_view RemoveBackupsHelpTail =
    "\n"
    "Output: one line per file, its path and \"Backup Removed\" or \"Backup Removal\n"
    "Failed\", then the number of files and their bytes. Ctrl+C stops after the\n"
    "file at hand, and the totals then begin \"Stopped: N of M file(s) not\n"
    "started; \".\n"
    "\n"
    "Exit status: 0 when every backup was removed; 1 when a file ended in \"Backup\n"
    "Removal Failed\", a PATH is missing or a file named is one no format\n"
    "supports, the rules cannot be used or the report could not be written; 2 on\n"
    "a usage error; 130 when Ctrl+C stopped the run.\n";

constexpr std::string_view SyncHelp =
    "Usage: trimora-cli sync -o DIR [OPTIONS] PATH...\n"
    "Copies every file below the folder given (the folder common to the PATHs and\n"
    "their files) that the mirror folder DIR lacks, images for instance, so that\n"
    "DIR becomes a complete copy of the site beside the compressed files that\n"
    "'trimora-cli compress -o DIR' wrote there; folders are made as needed. A\n"
    "file already in DIR stays as it is, unless --update. The copy of a file\n"
    "the rules compress is never replaced: DIR holds its compressed text.\n"
    "Symbolic links are neither followed nor copied.\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR           the mirror folder (absolute, or relative to the\n"
    "                          current folder); default: the stored OtherFolder\n"
    "                          when it is absolute\n"
    "      --preserve-dirs     accepted; the mirror always keeps the folder tree\n"
    "      --update            also replace a copy whose source is newer or\n"
    "                          differs in size\n"
    "      --exclude PATTERN   leave out what PATTERN matches, as compress does:\n"
    "                          PATTERN/ matches folders, which are not copied;\n"
    "                          files a pattern matches are copied as they are (they\n"
    "                          were not compressed)\n"
    "      --hidden            also copy files and folders whose names begin with\n"
    "                          '.' (left out otherwise)\n";

// Printed after RulesHelp and before QuietHelp, keeping --dry-run next to -q in the sync option
// list.
constexpr std::string_view SyncHelpEnd =
    "  -n, --dry-run           list what would be copied; nothing is written\n";

constexpr std::string_view SyncHelpTail =
    "\n"
    "Output: a line for each file copied (\"copied\" or \"updated\" and its path in\n"
    "DIR), then their number. Ctrl+C stops after the file being copied, and the\n"
    "number then follows \"Stopped: N of M file(s) not started; \", M being the\n"
    "files the mirror lacked.\n"
    "\n"
    "Exit status: 0 when every copy was made; 1 when a PATH is missing, the rules\n"
    "cannot be used or a copy could not be made; 2 on a usage error (no DIR);\n"
    "130 when Ctrl+C stopped the run.\n";

enum class Operation { Compress, Restore, RemoveBackups, Sync };

// Options is a bitmask of Opt* flags. ParseBatchInvocation refuses any option whose bit is missing
// here, naming the command.
struct OperationInfo {
    Operation Kind;
    std::string_view Name;
    unsigned Options;
};

// Sync takes only OptExclude and OptHidden from this group, because a mirror always walks the
// whole tree.
constexpr unsigned ChoosingOptions = OptRecurse | OptNoRecurse | OptExclude | OptHidden;

// One row per Operation value; Find looks rows up by Kind, and RunOperation takes the accepted
// options and the command name from them.
constexpr OperationInfo Operations[] = {
    {Operation::Compress, "compress",
     OptOut | OptFlat | OptPreserveDirs | OptSync | OptBackup | ChoosingOptions | OptRules | OptReport |
         OptReportFormat | OptJobs | OptDryRun | OptQuiet | OptNoVerify},
    {Operation::Restore, "restore", OptBackup | ChoosingOptions | OptRules | OptReport | OptReportFormat | OptQuiet},
    {Operation::RemoveBackups, "remove-backups",
     OptBackup | ChoosingOptions | OptRules | OptReport | OptReportFormat | OptQuiet},
    {Operation::Sync, "sync",
     OptOut | OptPreserveDirs | OptUpdate | OptExclude | OptHidden | OptRules | OptDryRun | OptQuiet},
};

// Each help text is built from the shared pieces in a fixed order. Sync leaves out ChoosingHelp
// and ReportHelp, matching the options its row accepts.
void PrintHelp(Operation kind) {
    switch (kind) {
        case Operation::Compress:
            std::cout << CompressHelp << ChoosingHelp << "\nRules, reports and the run:\n"
                      << RulesHelp << ReportHelp << CompressHelpEnd << QuietHelp << CompressHelpTail;
            break;
        case Operation::Restore:
            std::cout << RestoreHelp << ChoosingHelp << RulesHelp << ReportHelp << QuietHelp << RestoreHelpTail;
            break;
        case Operation::RemoveBackups:
            std::cout << RemoveBackupsHelp << ChoosingHelp << RulesHelp << ReportHelp << QuietHelp
                      << RemoveBackupsHelpTail;
            break;
        case Operation::Sync:
            std::cout << SyncHelp << RulesHelp << SyncHelpEnd << QuietHelp << SyncHelpTail;
            break;
    }
}

// "Stopped: 120 of 500 file(s) not started": how the totals of a run that
// Ctrl+C stopped begin.
std::string StoppedText(std::size_t notStarted, std::size_t files) {
    return "Stopped: " + std::to_string(notStarted) + " of " + FileCountText(files) + " not started";
}

// The totals of the list; quiet, only whether Ctrl+C stopped the run.
void PrintTotals(BatchSession& session) {
    // Entries that were never started are the listed count less those finished. std::min keeps the
    // subtraction from wrapping if more entries report finished than are listed: 500 listed and
    // 380 finished gives 120.
    const std::size_t files = session.List->EntryList.size();
    std::string stopped;
    if (session.Callbacks.Interrupted())
        stopped = StoppedText(files - std::min(files, session.Callbacks.EntriesFinished()), files);
    // In quiet mode the per-file totals are dropped, but a stopped run is still announced on
    // standard error.
    if (session.Invocation.Quiet) {
        if (!stopped.empty()) std::cerr << "trimora-cli " << session.Command << ": " << stopped << '\n';
        return;
    }
    const TStatusTotals totals = StatusTotals(session.List->EntryList, ",");
    // A stopped run prefixes the totals, for example "Stopped: 120 of 500 file(s) not started; "
    // and then the file and size texts. Out is standard error when the report goes to standard
    // output.
    session.Out << (stopped.empty() ? "" : stopped + "; ") << totals.Files << "  " << totals.Sizes << '\n';
}

// Copies what the mirror lacks and reports it. A synchronisation that
// Ctrl+C stopped counts the files it did not come to: what a dry run still
// finds to copy, less what it tried.
void Synchronise(BatchSession& session, bool update) {
    const TSyncSettings settings = session.SyncSettings(update);
    const TSyncResult result = SyncDirectories(*session.List, settings);
    // An uninterrupted run, or one that never started because its precondition failed, is reported
    // as it stands, with no count of files left over.
    if (!session.Callbacks.Interrupted() || !result.PreconditionMet) {
        session.ReportSync(result);
        return;
    }
    // Paths already tried, including the failed ones, are collected so that the counting pass
    // below does not count them as not started.
    std::set<std::string> tried(result.Copied.begin(), result.Copied.end());
    tried.insert(result.Updated.begin(), result.Updated.end());
    tried.insert(result.Failed.begin(), result.Failed.end());
    TSyncSettings rest = settings;
    // Outside a dry run, a compressed file's source counts as compressed only where its mirror
    // copy already exists. Otherwise the counting dry run would skip a compressed source this run
    // would really have copied.
    if (!rest.DryRun && settings.IsCompressed) {
        // A dry run leaves the copy of a compressed file to the compress run;
        // this run copied its source where the mirror lacked one.
        rest.IsCompressed = [compressed = settings.IsCompressed, base = rest.Base,
                             mirror = session.List->Options.OtherFolder](const std::string& path) {
            std::error_code ec;
            // The mirror path swaps the base prefix for the mirror folder: base "/site/", path
            // "/site/css/a.css" and mirror "/out/" give "/out/css/a.css". symlink_status means a
            // link in the mirror counts as present.
            return compressed(path) && fs::exists(fs::symlink_status(mirror + path.substr(base.size()), ec));
        };
    }
    // The counting pass must write nothing, whatever the run itself was.
    rest.DryRun = true;
    TSyncResult left;
    // The list's options hold the mirror folder as the run normalised it.
    if (!rest.Base.empty()) SyncFolder(session.List->Options, rest.Base, rest.Base, left, rest);
    // A path the dry run would still copy or update counts only if it was not tried. For example,
    // 30 copied and 2 failed, with the dry run listing those 2 plus 50 others, gives "Stopped: 50
    // of 82 file(s) not started".
    std::size_t notStarted = 0;
    for (const auto* paths : {&left.Copied, &left.Updated})
        for (const std::string& path : *paths) notStarted += tried.count(path) == 0 ? 1 : 0;
    session.ReportSync(result, true, StoppedText(notStarted, tried.size() + notStarted));
}

int RunOperation(const OperationInfo& info, const Arguments& arguments) {
    // Help is answered before any parsing, so even otherwise wrong arguments still print the help.
    if (AsksForHelp(arguments)) {
        PrintHelp(info.Kind);
        return ExitOk;
    }
    // Wrong usage is reported before anything is read or written; then the
    // options given override the stored settings for this run only.
    BatchInvocation invocation;
    if (const auto error = ParseBatchInvocation(arguments, info.Options, info.Name, invocation))
        return UsageError(info.Name, *error);
    // A mirror always keeps the folder tree.
    if (info.Kind == Operation::Sync) invocation.PreserveDirs = true;
    BatchSession session(info.Name, invocation);
    if (!session.Start()) return ExitFailed;
    // Checked after Start because the mirror folder may come from the stored settings rather than
    // from --out.
    if (info.Kind == Operation::Sync && !SyncPreconditionHolds(session.Settings))
        return UsageError(info.Name, "sync needs the mirror folder: --out DIR");

    // Only restore adds recorded originals whose files are gone, for each folder given. Any
    // refused list file or missing path makes the command fail.
    if (!session.AddPaths(info.Kind == Operation::Restore)) return ExitFailed;
    TFileList& list = *session.List;
    bool aborted = false;
    switch (info.Kind) {
        case Operation::Compress: {
            // Progress is sized by entry count and total bytes before compressing starts, so the
            // terminal line can show both.
            std::int64_t bytes = 0;
            for (const TFileEntry& entry : list.EntryList) bytes += entry.Size;
            session.Callbacks.StartProgress(list.EntryList.size(), bytes);
            TRunSettings run;
            run.Jobs = invocation.Jobs;
            run.DryRun = invocation.DryRun;
            run.BaseFolder = session.Base();
            // A copy in the output folder that already holds exactly the compressed text is left
            // unwritten.
            run.KeepIdenticalOutputs = true;
            aborted = CompressFiles(list, run).Aborted;
            session.Callbacks.EndProgress();
            PrintTotals(session);
            // Compress --sync always replaces mirror copies that are newer at the source or differ
            // in size. It is skipped when compressing was aborted.
            if (invocation.Sync && !aborted) Synchronise(session, true);
            break;
        }
        case Operation::Restore:
            RestoreFiles(list, -1);
            PrintTotals(session);
            break;
        case Operation::RemoveBackups:
            RemBakFiles(list, -1);
            PrintTotals(session);
            break;
        case Operation::Sync:
            Synchronise(session, invocation.Update);
            break;
    }
    // Printed after the totals and sync lines, so it is the last line of normal output.
    if (invocation.DryRun && !invocation.Quiet) session.Out << "Dry run: nothing was written.\n";
    // Sync accepts no --report, so for sync WriteReport returns at once.
    session.WriteReport({.DryRun = invocation.DryRun});
    // An interrupted run exits as interrupted even when some files also failed.
    if (session.Callbacks.Interrupted()) return ExitInterrupted;
    // A failure recorded by the session, such as a missing path, a sync copy or the report, or an
    // aborted compress run, makes the exit status a failure.
    return session.Failed() || aborted ? ExitFailed : ExitOk;
}

// All four Operation values appear in Operations, so the fallback to the first row (compress) is
// never reached.
const OperationInfo& Find(Operation kind) {
    for (const OperationInfo& info : Operations)
        if (info.Kind == kind) return info;
    return Operations[0];
}

}  // namespace

// Public entry points, one per command; each runs the shared flow with its own row.
int RunCompressCommand(const Arguments& arguments) { return RunOperation(Find(Operation::Compress), arguments); }
int RunRestoreCommand(const Arguments& arguments) { return RunOperation(Find(Operation::Restore), arguments); }
int RunRemoveBackupsCommand(const Arguments& arguments) {
    return RunOperation(Find(Operation::RemoveBackups), arguments);
}
int RunSyncCommand(const Arguments& arguments) { return RunOperation(Find(Operation::Sync), arguments); }

}  // namespace trimora::cli
