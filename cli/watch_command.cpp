// watch: compresses everything once into the output folder, then each file
// again as soon as it is written, until Ctrl+C.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "batch_invocation.h"
#include "cli_commands.h"
#include "compress_run.h"
#include "folder_watcher.h"
#include "option_parser.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace trimora::cli {

namespace {

// Printed as is by RunWatchCommand when help is asked for, which then returns ExitOk.
constexpr std::string_view WatchHelp =
    "Usage: trimora-cli watch -o DIR [--sync] [OPTIONS] PATH...\n"
    "Compresses the files, folders and list files given into DIR as compress -o\n"
    "does (and with --sync copies every other file there too), then keeps\n"
    "watching: a file written, made or moved in below a folder given is\n"
    "compressed again within a second, and with --sync another file is copied\n"
    "again. New folders are watched as they appear. Nothing is ever removed\n"
    "from DIR. The system tells of each change (inotify): large trees are not\n"
    "read again and again. Ctrl+C stops watching.\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR           write the compressed copies below DIR (absolute, or\n"
    "                          relative to the current folder), in the folder tree\n"
    "                          of the folder given\n"
    "      --preserve-dirs     accepted; watch always keeps the folder tree\n"
    "      --sync              also copy every other file below the folder given\n"
    "                          into DIR, again whenever it changes\n"
    "  -r, --recurse           watch sub-folders of the folders given (the default)\n"
    "      --no-recurse        watch only the folders themselves\n"
    "      --exclude PATTERN   leave out what PATTERN matches, as compress does:\n"
    "                          PATTERN/ matches folders, which are not watched;\n"
    "                          files a pattern matches are not compressed (--sync\n"
    "                          copies them as they are)\n"
    "      --hidden            also take files and folders whose names begin with\n"
    "                          '.' (left out otherwise)\n"
    "      --rules RULES       the tag-settings file, or classic or modern for a\n"
    "                          built-in set (default: trimora.nti in the data\n"
    "                          folder); read once when watching starts\n"
    "  -j, --jobs N            compress with N workers at once (default 1)\n"
    "      --no-verify         write compressed files without checking them\n"
    "                          against their originals\n"
    "  -q, --quiet             print nothing but errors\n"
    "  -h, --help              show this help\n"
    "\n"
    "Output: one line per file compressed, its path and status, as compress\n"
    "prints it; with --sync a line for each file copied (\"copied\" or \"updated\"\n"
    "and its path in DIR). When watching starts, a line on standard error says\n"
    "how many folders are watched.\n"
    "\n"
    "Exit status: 0 when stopped by Ctrl+C; 1 when watching could not start (the\n"
    "rules cannot be used, or the system cannot watch the folders); 2 on a usage\n"
    "error.\n"
    "\n"
    "Example:\n"
    "  trimora-cli watch -o dist --sync --exclude node_modules/ site/\n";

// The option set handed to ParseBatchInvocation for watch; it names the same options the help text
// lists, apart from -h.
constexpr unsigned WatchOptions = OptOut | OptPreserveDirs | OptSync | OptRecurse | OptNoRecurse | OptExclude |
                                  OptHidden | OptRules | OptJobs | OptQuiet | OptNoVerify;

// Changes come to rest this long before they are acted on: an editor's save
// (write, rename, touch) is taken once.
constexpr int SettleMs = 100;

// Holds what watching needs between changes: the watcher, the output base, the sync settings and
// the files named on their own. Start must return true before Run is called. Both rebuild the
// session's file list for each run, so the list only ever holds the current batch.
class Watch {
public:
    explicit Watch(BatchSession& session) : session_(session) {}

    // The first full run and the watches; false when watching cannot start.
    bool Start() {
        // Checked before anything is added or compressed, so a watcher that could not be set up
        // stops the command before anything is written.
        if (!watcher_.Problem().empty()) {
            std::cerr << "trimora-cli watch: " << watcher_.Problem() << '\n';
            return false;
        }
        // The base and sync settings are read only after the paths are added.
        if (!session_.AddPaths()) return false;
        base_ = session_.Base();
        sync_ = session_.SyncSettings(true);
        // Copies use the same base as compression, so copied and compressed files land in one
        // folder tree under DIR.
        sync_.Base = base_;
        // An entry outside the given folders came from a single path or a list file. It is
        // remembered because InTree would turn it away when it changes later.
        for (const TFileEntry& entry : session_.List->EntryList)
            if (!InTree(entry.Path())) named_.insert(entry.Path());
        CompressAndCopyAll(false);
        bool ok = true;
        // WatchTree is called before && ok is tested, so every folder is still tried after one of
        // them fails.
        for (const std::string& folder : session_.GivenFolders) ok = WatchTree(folder, nullptr) && ok;
        // For a named file only its own folder is watched, not the folders below it; Act drops
        // that folder's other files unless they lie in a given tree.
        for (const std::string& path : named_) ok = WatchFolder(FolderPart(path)) && ok;
        if (!ok) return false;
        if (!session_.Invocation.Quiet)
            std::cerr << "trimora-cli watch: watching " << watcher_.FolderCount()
                      << " folder(s) for changes; Ctrl+C stops\n";
        return true;
    }

    // wakeFd is the read end of the pipe that RunWatchCommand registers with WakeOnInterrupt, so a
    // wait also ends when that pipe is written to.
    void Run(int wakeFd) {
        while (!session_.Callbacks.Interrupted()) {
            const TFolderWatcher::TChanges changes = watcher_.Wait(wakeFd, SettleMs);
            // Interrupted is tested again because a batch of changes can arrive together with
            // Ctrl+C; nothing is acted on then.
            if (changes.Woken || session_.Callbacks.Interrupted()) break;
            if (changes.Overflow) {
                // Notifications were lost: everything is taken again.
                for (const std::string& folder : session_.GivenFolders) WatchTree(folder, nullptr);
                // true rebuilds the list from the command-line paths, because the changes
                // themselves were lost.
                CompressAndCopyAll(true);
                continue;
            }
            std::vector<std::string> files;
            for (const TFolderWatcher::TChange& change : changes.Changed) {
                // Every non-folder change is passed on; Act itself checks that the path is a
                // regular file in a place that is taken.
                if (!change.IsFolder) {
                    files.push_back(change.Path);
                } else if (InTree(change.Path) && TakesFolder(change.Path)) {
                    // Files may have landed in it before it was watched.
                    WatchTree(change.Path, &files);
                }
            }
            // Also called with no files, in which case Act only empties the list and reports an
            // empty sync result.
            Act(files);
        }
    }

private:
    // A path counts when it lies strictly below a given folder, which ends in a separator. With
    // root /site/, /site/a.html matches even with --no-recurse, because its FolderPart equals the
    // root. /site/css/a.css matches only with Recurse, and /site/ itself never matches, since the
    // path must be longer than the root.
    bool InTree(const std::string& path) const {
        for (const std::string& root : session_.GivenFolders) {
            if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) continue;
            if (session_.Settings.Recurse || FolderPart(path) == root) return true;
        }
        return false;
    }

    // Callers pass the folder with its trailing separator. Without recursion no folder below a
    // given one is entered.
    bool TakesFolder(const std::string& folder) const {
        return session_.Settings.Recurse && !IsOwnFolder(session_.Settings, folder) && session_.Filter.Keeps(folder);
    }

    // A refused watch is only reported here; the caller decides whether it stops watching.
    bool WatchFolder(const std::string& folder) {
        std::string error;
        if (watcher_.Watch(folder, &error)) return true;
        std::cerr << "trimora-cli watch: " << error << '\n';
        return false;
    }

    // Watches the folder and the sub-folders the scan would enter; collects
    // their files when asked.
    bool WatchTree(const std::string& root, std::vector<std::string>* files) {
        // ok stays false after any folder fails, but the walk goes on through the rest of the
        // tree.
        bool ok = true;
        // An explicit stack walks the tree without recursion, so deep trees do not deepen the call
        // stack.
        std::vector<std::string> folders{root};
        while (!folders.empty()) {
            const std::string folder = std::move(folders.back());
            folders.pop_back();
            ok = WatchFolder(folder) && ok;
            // An unreadable folder ends only its own listing: the error stops this iterator, and
            // the next folder on the stack is taken.
            std::error_code ec;
            for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                std::error_code statusError;
                // symlink_status means a link to a folder is neither followed nor watched, and a
                // link to a file is not collected.
                const fs::file_status status = it->symlink_status(statusError);
                // folder already ends in the separator, so plain concatenation gives the child's
                // path.
                const std::string path = folder + it->path().filename().string();
                if (fs::is_directory(status)) {
                    // The separator is added because TakesFolder, InTree and later concatenations
                    // expect folders to end in it.
                    if (TakesFolder(path + PathSeparator)) folders.push_back(path + PathSeparator);
                } else if (files != nullptr && fs::is_regular_file(status)) {
                    files->push_back(path);
                }
            }
        }
        return ok;
    }

    // Everything given, scanned again when asked.
    void CompressAndCopyAll(bool rescan) {
        TFileList& list = *session_.List;
        if (rescan) {
            // The list is emptied before the rescan, so entries for deleted files or from the last
            // batch are not compressed again.
            list.EntryList.clear();
            std::vector<std::string> paths;
            for (const std::string& path : session_.Invocation.Paths) paths.push_back(AbsolutePath(path));
            list.AddDropped(paths, TDropTarget::ListView);
        }
        Compress();
        // With --sync every other file is copied once all compression is done.
        if (session_.Invocation.Sync) session_.ReportSync(SyncDirectories(list, sync_), false);
    }

    void Compress() {
        TRunSettings run;
        run.Jobs = session_.Invocation.Jobs;
        // The base found at Start, so each file keeps its place in the tree under DIR.
        run.BaseFolder = base_;
        run.KeepIdenticalOutputs = true;
        CompressFiles(*session_.List, run);
    }

    // The files changed: those the rules compress are compressed again, the
    // others copied with --sync. Links are not followed, as in a scan.
    void Act(const std::vector<std::string>& files) {
        TFileList& list = *session_.List;
        // Entries from the previous run are dropped, so only this batch is compressed.
        list.EntryList.clear();
        TSyncResult copies;
        for (const std::string& path : files) {
            const bool named = named_.count(path) != 0;
            // Files from a named file's folder arrive here too, because that folder is watched;
            // they are dropped unless they lie in a given tree.
            if (!named && !InTree(path)) continue;
            std::error_code ec;
            // A path that was deleted, moved away or replaced by a link or folder since its notice
            // is skipped; ec keeps a missing path from throwing.
            if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
            TFileListing listing;
            // A named file is compressed even when it is unsupported or excluded; any other file
            // needs both IsSupported and the filter.
            if (named || (list.IsSupported(path) && session_.Filter.Keeps(path))) {
                if (ReadListing(path, listing)) list.AddFile(FolderPart(path), listing);
            } else if (session_.Invocation.Sync) {
                // Excluded or unsupported files are copied as they are, and only with --sync.
                SyncFile(session_.Settings, base_, path, copies, sync_);
            }
        }
        // No compression run is started for a batch that holds only copies or skipped paths.
        if (!list.EntryList.empty()) Compress();
        session_.ReportSync(copies, false);
    }

    // A reference: RunWatchCommand keeps the session on its stack for as long as the Watch lives.
    BatchSession& session_;
    TFolderWatcher watcher_;
    std::string base_;
    TSyncSettings sync_;
    std::set<std::string> named_;  // files given one by one or by a list, outside the folders given
};

}  // namespace

// Parses the options, starts a batch session, then runs a Watch until Ctrl+C. The interrupt is
// turned into a write on a pipe that the watcher waits on.
int RunWatchCommand(const Arguments& arguments) {
    if (AsksForHelp(arguments)) {
        std::cout << WatchHelp;
        return ExitOk;
    }
    BatchInvocation invocation;
    if (const auto error = ParseBatchInvocation(arguments, WatchOptions, "watch", invocation))
        return UsageError("watch", *error);
    // Watching needs an output folder, because files are never replaced in place while they are
    // watched.
    if (!invocation.Out) return UsageError("watch", "watch needs --out DIR: files are never replaced while watched");
    // Forced on: watch always keeps the folder tree, which is why --preserve-dirs is only
    // accepted.
    invocation.PreserveDirs = true;
    BatchSession session("watch", invocation);
    if (!session.Start()) return ExitFailed;

    // The interrupt callback gets the write end, and Run waits on the read end.
    int wake[2];
    if (::pipe(wake) != 0) return ExitFailed;
    // Close-on-exec keeps both ends from being inherited by any program started while watching.
    for (int fd : wake) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Registered before Start, so an interrupt during the first full run is not lost.
    ConsoleBatchCallbacks::WakeOnInterrupt(wake[1]);
    Watch watch(session);
    const bool started = watch.Start();
    if (started) watch.Run(wake[0]);
    // The registration is removed before the pipe is closed, so no descriptor closed here stays
    // registered.
    ConsoleBatchCallbacks::WakeOnInterrupt(-1);
    ::close(wake[0]);
    ::close(wake[1]);
    // Stopping by Ctrl+C gives ExitOk; only a failed start gives ExitFailed.
    return started ? ExitOk : ExitFailed;
}

}  // namespace trimora::cli
