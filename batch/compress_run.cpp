// The compress run. The entries and the options are taken into a plan when
// the run starts; workers (one or more, each with its own engine) carry it
// out and the calling thread takes their results over in list order.
//
// A worker reads and compresses a file in memory, then, holding the lock of
// the folder whose record names the backup, checks that the file did not
// change meanwhile, makes the backup and writes the compressed text under a
// temporary name. Every few dozen files (or after a short while) it commits
// what it has: the records are written, everything written is sent to the
// disk at once, and then the records and the files take their names. So a
// file is either whole and old or whole and new, and a replaced file always
// has its backup recorded, whatever moment the process is stopped at.

#include "compress_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "backup_records.h"
#include "data_folder.h"
#include "file_checks.h"
#include "file_copy.h"
#include "file_io.h"
#include "paths.h"
#include "recorded_backups.h"
#include "safe_files.h"
#include "style_sheets.h"
#include "trash.h"
#include "tree_folder.h"
#include "compressor.h"
#include "output_verify.h"
#include "trimora.h"

namespace fs = std::filesystem;

namespace trimora {

TBackupMethod ChooseBackupMethod(TBatchOptions& options) {
    const std::uint32_t bits = options.CompressOptions;
    if (bits & coMove) {
        NormalizeFolder(options.MoveFolder);
        return IsAbsolutePath(options.MoveFolder) ? TBackupMethod::ToFolder : TBackupMethod::ToRelFolder;
    }
    if (bits & coSuffix) return TBackupMethod::WithSuffix;
    if (bits & coRecycle) return TBackupMethod::ToRecycleBin;
    if (bits & coDelete) return TBackupMethod::None;
    return TBackupMethod::Unavailable;
}

std::string BackupFolderOf(const TBatchOptions& options, TBackupMethod method, const std::string& folder) {
    switch (method) {
        case TBackupMethod::ToFolder: return options.MoveFolder;
        case TBackupMethod::ToRelFolder: return CombinePath(folder, options.MoveFolder);
        case TBackupMethod::WithSuffix: return folder;
        default: return {};
    }
}

std::string BackupNameOf(const TBatchOptions& options, TBackupMethod method, const std::string& name) {
    return method == TBackupMethod::WithSuffix ? name + EffectiveSuffix(options.Suffix) : name;
}

namespace {

// A run commits its work after this many files, or this long after the
// first uncommitted one.
constexpr std::size_t CommitEvery = 64;
constexpr auto CommitAfter = std::chrono::milliseconds(50);

// What a run decided before its first file; read-only while it runs.
struct TPlan {
    TBatchOptions Options;  // normalised
    TBackupMethod Method = TBackupMethod::None;
    bool OtherFolderMode = false;
    std::size_t BaseLength = 0;
    bool DryRun = false;
    std::string DataFolder;  // the trash record's folder
};

struct TJob {
    TFileEntry Entry;           // the entry as the run started; its result
    std::string Detail;         // why it failed
    std::string Refusal;        // set by the plan: fails with this detail, nothing is touched
    std::string BackupRefusal;  // set by the plan: a backup it needs may not be made (one a file)
    std::vector<std::size_t> After;  // earlier jobs touching the same files
    bool Done = false;
};

void Finish(TFileEntry& entry, TEntryStatus status) { entry.Status = status; }

void CompressFailed(TFileEntry& entry) {
    Finish(entry, TEntryStatus::CompressFailed);
    if (entry.OriginalSize != -1) entry.Size = entry.OriginalSize;
    entry.OriginalSize = -1;
}

// A folder text in a form that makes two spellings of one folder equal.
class TFolderKeys {
public:
    std::string Key(const std::string& folder) {
        auto found = keys_.find(folder);
        if (found == keys_.end()) {
            std::error_code ec;
            std::string text = fs::weakly_canonical(folder, ec).string();
            if (ec) text = folder;
            while (text.size() > 1 && IsPathSeparator(text.back())) text.pop_back();
            if (text.empty() || !IsPathSeparator(text.back())) text += PathSeparator;
            found = keys_.emplace(folder, std::move(text)).first;
        }
        return found->second;
    }

private:
    std::map<std::string, std::string> keys_;
};

std::string OutputRoot(const TPlan& plan, const TFileEntry& entry) {
    const std::string& other = plan.Options.OtherFolder;
    return IsAbsolutePath(other) ? other : CombinePath(entry.Folder, other);
}

std::string OutputFolder(const TPlan& plan, const TFileEntry& entry) {
    std::string out = OutputRoot(plan, entry);
    if ((plan.Options.CompressOptions & coPreserveDirs) && entry.Folder.size() > plan.BaseLength)
        out += entry.Folder.substr(plan.BaseLength);
    return out;
}

std::string FileIdentity(const TFileStamp& stamp) {
    return std::to_string(stamp.Device) + ":" + std::to_string(stamp.Inode);
}

// Refuses, before anything is written, an entry whose output would land on
// a listed file, on a recorded backup, or on another entry's output; and a
// file listed twice under two names.
void RefuseClashes(const TPlan& plan, std::vector<TJob>& jobs, TRecordReader& records) {
    TFolderKeys keys;
    std::map<std::string, std::size_t> listed;  // file identity -> first entry
    std::map<std::string, std::size_t> written;  // where an in-place entry writes -> first entry
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const TFileEntry& entry = jobs[i].Entry;
        const TFileStamp stamp = StampOf(entry.Path());
        if (!stamp.Exists || !stamp.IsRegular) continue;
        listed.emplace(FileIdentity(stamp), i);
        if (plan.OtherFolderMode) continue;
        // A file named twice, or also through a link, is written once.
        std::string target = keys.Key(entry.Folder) + entry.Name;
        if (stamp.IsLink) {
            std::error_code ec;
            target = fs::canonical(entry.Path(), ec).string();
        }
        const auto [first, inserted] = written.emplace(target, i);
        if (!inserted)
            jobs[i].Refusal = entry.Path() + " is the same file as " + jobs[first->second].Entry.Path() +
                              ", which the list has already";
    }
    const auto backupOwner = [&](const std::string& folder, const std::string& name) -> const TBackupRecord* {
        return records.In(folder).FindBackup(name);
    };
    if (!plan.OtherFolderMode) {
        // A listed file that is a recorded backup is never compressed.
        for (TJob& job : jobs) {
            if (!job.Refusal.empty()) continue;
            if (const TBackupRecord* owner = backupOwner(job.Entry.Folder, job.Entry.Name))
                job.Refusal = job.Entry.Path() + " is the backup of " + owner->Original + "; it is left as it is";
        }
        return;
    }
    std::map<std::string, std::size_t> outputs;  // output path -> first entry writing it
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        TJob& job = jobs[i];
        if (!job.Refusal.empty()) continue;
        const std::string folder = OutputFolder(plan, job.Entry);
        const std::string target = folder + job.Entry.Name;
        const std::string key = keys.Key(folder) + job.Entry.Name;
        const auto [first, inserted] = outputs.emplace(key, i);
        if (!inserted) {
            job.Refusal = "the output " + target + " is also the output of " + jobs[first->second].Entry.Path() +
                          "; nothing was written for this file";
            continue;
        }
        const TFileStamp stamp = StampOf(target);
        if (stamp.Exists && !stamp.IsLink && stamp.IsRegular) {
            const auto same = listed.find(FileIdentity(stamp));
            if (same != listed.end()) {
                job.Refusal = same->second == i ? "the output " + target + " would replace the original"
                                                : "the output " + target + " would replace the listed file " +
                                                      jobs[same->second].Entry.Path();
                continue;
            }
        }
        if (const TBackupRecord* owner = backupOwner(folder, job.Entry.Name))
            job.Refusal = "the output " + target + " would replace the backup of " + owner->Original;
    }
}

// Whether a recorded backup lies where the plan would put the file's backup:
// then the worker decides (an interrupted run's backup serves again).
bool IsPlannedPlace(const TPlan& plan, const TFileEntry& entry, const TRecordedBackup& backup) {
    switch (plan.Method) {
        case TBackupMethod::ToRecycleBin: return backup.Kind == TBackupKind::Trash;
        case TBackupMethod::WithSuffix:
            return backup.Kind == TBackupKind::Suffix &&
                   backup.Record.BackupName == BackupNameOf(plan.Options, plan.Method, entry.Name);
        case TBackupMethod::ToFolder:
        case TBackupMethod::ToRelFolder: {
            if (backup.Kind != TBackupKind::MoveFolder) return false;
            std::string folder = BackupFolderOf(plan.Options, plan.Method, entry.Folder);
            NormalizeFolder(folder);
            return folder == backup.RecordFolder;
        }
        default: return false;
    }
}

// A file keeps one backup: a file that has a recorded backup elsewhere (an
// earlier run's, made by another method) is not backed up a second time,
// which would put its compressed text into a backup.
void RefuseSecondBackups(const TPlan& plan, std::vector<TJob>& jobs, TRecordReader& reader) {
    if (plan.OtherFolderMode || plan.Method == TBackupMethod::None || plan.Method == TBackupMethod::Unavailable)
        return;
    for (TJob& job : jobs) {
        if (!job.Refusal.empty() || job.Entry.BackedUp) continue;
        std::string folder = job.Entry.Folder;
        NormalizeFolder(folder);
        const std::string original = folder + job.Entry.Name;
        for (const TRecordedBackup& backup : RecordedBackupsOf(original, plan.Options.MoveFolder, reader)) {
            if (IsPlannedPlace(plan, job.Entry, backup)) continue;
            job.BackupRefusal = original + " has a backup already: " + backup.BackupPath + " (" +
                                std::string(BackupKindName(backup.Kind)) + ", made by an earlier run); " +
                                (backup.Kind == TBackupKind::Trash
                                     ? "restore it, or empty it from the trash, before compressing the file again"
                                     : "restore it, or remove the backups, before compressing the file again");
            break;
        }
    }
}

// Paths a job writes or reads, so that jobs sharing one run in list order.
std::vector<std::string> ConflictKeys(const TPlan& plan, TFolderKeys& keys, const TFileEntry& entry) {
    std::vector<std::string> result{keys.Key(entry.Folder) + entry.Name};
    if (plan.OtherFolderMode) {
        result.push_back(keys.Key(OutputFolder(plan, entry)) + entry.Name);
        return result;
    }
    const std::string backupFolder = BackupFolderOf(plan.Options, plan.Method, entry.Folder);
    if (!backupFolder.empty())
        result.push_back(keys.Key(backupFolder) + BackupNameOf(plan.Options, plan.Method, entry.Name));
    return result;
}

// The shared state of one run.
class TRun {
public:
    TRun(TPlan plan, std::vector<TJob> jobs, const TRunSettings& settings, std::atomic<bool>& abortRequested)
        : Plan(std::move(plan)), Jobs(std::move(jobs)), Settings(settings), AbortRequested(abortRequested) {}

    const TPlan Plan;
    std::vector<TJob> Jobs;
    const TRunSettings& Settings;
    std::atomic<bool>& AbortRequested;
    std::atomic<bool> Stop{false};
    TStyleSheets StyleSheets;  // the sheets pages link, each read once a run
    // The order jobs are taken in: by the folder whose record they change
    // (or that they write into), list order within it; and that order cut
    // into slices of one folder each, which workers take whole.
    std::vector<std::size_t> Order;
    std::vector<std::pair<std::size_t, std::size_t>> Slices;
    std::atomic<std::size_t> NextSlice{0};
    std::mutex Mutex;
    std::condition_variable Changed;
    TLeftoverSweep Sweep;
    TTrash Trash;
    std::function<void()> ResultsReady;  // called on a worker's thread as results come

    bool Stopping() const { return Stop.load() || AbortRequested.load(); }
    void MarkDone(const std::vector<std::size_t>& indices) {
        if (indices.empty()) return;
        {
            std::lock_guard lock(Mutex);
            for (std::size_t index : indices) Jobs[index].Done = true;
        }
        Changed.notify_all();
        if (ResultsReady) ResultsReady();
    }
};

// One worker: takes jobs in list order and commits its work in batches.
class TWorker {
public:
    TWorker(TRun& run, TSharedRules rules) : run_(run), plan_(run.Plan), compressor_(std::move(rules)) {}

    // Takes slices of jobs that share a folder, one after another.
    void Work() {
        for (;;) {
            const std::size_t slice = run_.NextSlice++;
            if (slice >= run_.Slices.size()) break;
            const auto [begin, end] = run_.Slices[slice];
            for (std::size_t at = begin; at < end; ++at) {
                const std::size_t index = run_.Order[at];
                if (run_.Stopping() || !WaitForEarlierJobs(index)) return Commit();
                if (run_.Settings.BeforeFile) run_.Settings.BeforeFile(index);
                if (run_.Stopping()) return Commit();  // not started: left as it was
                Process(index);
                if (staged_.size() >= CommitEvery ||
                    (!staged_.empty() && std::chrono::steady_clock::now() - chunkStart_ >= CommitAfter))
                    Commit();
            }
        }
        Commit();
    }

private:
    // A folder whose record this batch reads or changes, locked until the
    // batch is committed.
    struct TLocked {
        TFolder Folder;
        TFolderLock Lock;
        std::string RecordName;
        TBackupRecords Records;  // as read when locked, with this batch's changes
        bool Changed = false;
    };
    // Which folder's record to lock, and how it is reached.
    struct TLockRequest {
        std::string Root, Folder;
        TFolderOpening How;
        std::string_view RecordName = TBackupRecords::RecordFileName;
        std::string Key() const { return Folder + std::string(RecordName); }
    };
    struct TStaged {
        std::size_t Index = 0;
        TStagedWrite Output;
        TFolder BackupFolder;          // where its backup lies
        std::string BackupName;        // the backup's name there
        bool NewBackup = false;        // made by this batch: removed if it cannot be recorded
        std::string NewTrashEntry;     // the same in the trash
        bool BackupShared = false;     // the backup is a second name of the file's data
        std::string RecordKey;         // the record that must be written first
        bool Finished = false;         // else it ends as the status already set
        TEntryStatus FinishedAs = TEntryStatus::Finished;  // once written
    };

    // Jobs that touch the same files as an earlier one wait for it; a worker
    // waiting holds no lock and has nothing uncommitted.
    bool WaitForEarlierJobs(std::size_t index) {
        const TJob& job = run_.Jobs[index];
        if (job.After.empty()) return true;
        std::unique_lock lock(run_.Mutex);
        const auto ready = [&] {
            for (std::size_t before : job.After)
                if (!run_.Jobs[before].Done) return false;
            return true;
        };
        if (ready()) return true;
        lock.unlock();
        Commit();
        lock.lock();
        // A stop request may leave the earlier job undone for good.
        while (!ready() && !run_.Stopping()) run_.Changed.wait_for(lock, std::chrono::milliseconds(50));
        return ready();
    }

    void Done(std::size_t index) { run_.MarkDone({index}); }

    // A folder reached from its root without following a link below it,
    // opened once a batch.
    bool OpenFolder(const std::string& root, const std::string& folder, const TFolderOpening& how, TFolder& result,
                    std::string& detail) {
        const std::string key = root + '\n' + folder + (how.Create ? "+" : "-") + (how.RootMayBeLink ? "+" : "-");
        if (const auto found = folders_.find(key); found != folders_.end() && found->second.StillThere()) {
            result = found->second;
            return true;
        }
        if (!TFolder::Open(root, folder, how, result, detail)) return false;
        folders_[key] = result;
        return true;
    }

    enum class TLocking { Locked, Busy, Failed };

    TLocking TryLock(const TLockRequest& request, bool wait, std::string& detail) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            TLocked entry;
            if (!TFolder::Open(request.Root, request.Folder, request.How, entry.Folder, detail)) return TLocking::Failed;
            if (entry.Lock.Acquire(entry.Folder, wait)) {
                if (!TBackupRecords::ReadIn(entry.Folder, entry.Records, request.RecordName)) {
                    detail = "Cannot open file " + entry.Folder.PathOf(request.RecordName);
                    return TLocking::Failed;
                }
                entry.RecordName = std::string(request.RecordName);
                locked_.emplace(request.Key(), std::move(entry));
                return TLocking::Locked;
            }
            // Removed by the last holder (it was empty): made again.
            if (entry.Folder.StillThere()) {
                if (!wait) return TLocking::Busy;
                detail = "Cannot lock the folder " + request.Folder;
                return TLocking::Failed;
            }
        }
        detail = "Cannot lock the folder " + request.Folder;
        return TLocking::Failed;
    }

    // Locks the folders of these records and reads them. A worker never
    // waits for a lock while it holds one: when one is taken, it commits and
    // lets go of everything, then waits for all in one order.
    bool LockRecords(std::vector<TLockRequest> requests, std::vector<TLocked*>& result, std::string& detail) {
        bool busy = false;
        for (const TLockRequest& request : requests) {
            if (locked_.count(request.Key()) != 0) continue;
            const TLocking locking = TryLock(request, false, detail);
            if (locking == TLocking::Failed) return false;
            if (locking == TLocking::Busy) {
                busy = true;
                break;
            }
        }
        if (busy) {
            Commit();
            std::vector<TLockRequest> ordered = requests;
            std::sort(ordered.begin(), ordered.end(),
                      [](const TLockRequest& a, const TLockRequest& b) { return a.Key() < b.Key(); });
            for (const TLockRequest& request : ordered)
                if (locked_.count(request.Key()) == 0 && TryLock(request, true, detail) != TLocking::Locked)
                    return false;
        }
        result.clear();
        for (const TLockRequest& request : requests) result.push_back(&locked_.at(request.Key()));
        return true;
    }

    void Stage(TStaged staged) {
        if (staged_.empty()) chunkStart_ = std::chrono::steady_clock::now();
        staged_.push_back(std::move(staged));
    }

    void UnableToBackup(std::size_t index, std::string detail) {
        TJob& job = run_.Jobs[index];
        Finish(job.Entry, TEntryStatus::UnableToBackup);
        job.Detail = std::move(detail);
        Done(index);
    }

    void Failed(std::size_t index, std::string detail) {
        TJob& job = run_.Jobs[index];
        CompressFailed(job.Entry);
        job.Detail = std::move(detail);
        Done(index);
    }

    // The compressed text differs from the original: nothing was written.
    void VerifyFailed(std::size_t index) {
        TJob& job = run_.Jobs[index];
        CompressFailed(job.Entry);
        Finish(job.Entry, TEntryStatus::VerifyFailed);
        Done(index);
    }

    // Reads a file of an open folder and compresses it in memory into
    // output_; false with a reason. The result is checked against the
    // original (unless the options say not to): one that differs counts as
    // compressed, with the entry's Verification Failed and the difference in
    // the job's Detail.
    bool CompressInMemory(TJob& job, const TFolder& folder, const std::string& name, const std::string& path,
                          std::string& detail) {
        job.Entry.Verification = TVerification::NotChecked;
        if (ReadWholeIn(folder, name, input_) != ReadResult::Ok) {
            detail = CannotOpenFileText(path);
            return false;
        }
        // A page whose whitespace the style sheets decide gets the facts of
        // those it links, read when the compressor finds them.
        TPageContext page;
        if (DecidesLayoutWhitespace(*compressor_.Rules(), path)) {
            std::function<void(const TLayoutFacts&)> seen;
            if (run_.Settings.PageFacts)
                seen = [this, index = static_cast<std::size_t>(&job - run_.Jobs.data())](const TLayoutFacts& facts) {
                    run_.Settings.PageFacts(index, facts);
                };
            page.ReadLinkedSheets = run_.StyleSheets.ReaderFor(job.Entry.RootFolder(), job.Entry.Folder, std::move(seen));
        }
        const CompressResult result = compressor_.CompressBytes(path, input_, output_, page);
        if (!result) {
            detail = result.Detail;
            return false;
        }
        // What the pass did not do as asked is shown with the file's result.
        if (!result.Note.empty()) job.Detail = path + ": " + result.Note;
        if (!plan_.Options.VerifyPages) return true;
        const VerifyKind kind = VerifyKindOf(*compressor_.Rules(), path);
        if (kind == VerifyKind::None) return true;
        const VerifyResult verified = VerifyOutput(kind, input_, output_);
        job.Entry.Verification = verified.Same() ? TVerification::Verified : TVerification::Failed;
        if (!verified.Same()) job.Detail = verified.Detail;
        return true;
    }

    void Process(std::size_t index) {
        TJob& job = run_.Jobs[index];
        TFileEntry& entry = job.Entry;
        entry.OriginalSize = entry.Size;
        if (!job.Refusal.empty()) return Failed(index, job.Refusal);
        if (plan_.OtherFolderMode)
            ToFolder(index);
        else
            InPlace(index);
    }

    static std::string NormalizedPath(const TFileEntry& entry) {
        std::string folder = entry.Folder;
        NormalizeFolder(folder);
        return folder + entry.Name;
    }

    // Where a file's data really lies: the file of its folder, or for a file
    // named as a link, the file the link leads to (its folder taken as it is).
    bool DataOf(const TFileEntry& entry, const TFolder& folder, const TFileStamp& stamp, TFolder& dataFolder,
                std::string& dataName, std::string& detail) {
        if (!stamp.IsLink) {
            dataFolder = folder;
            dataName = entry.Name;
            return true;
        }
        std::error_code ec;
        const std::string target = fs::canonical(entry.Path(), ec).string();
        if (ec) {
            detail = "Cannot open file " + entry.Path();
            return false;
        }
        dataName = NamePart(target);
        return OpenFolder(FolderPart(target), FolderPart(target), {}, dataFolder, detail);
    }

    void AddRecord(TLocked& locked, const TFileEntry& entry, const std::string& backupName, const TFileStamp& source,
                   const std::string& realFolder) {
        TBackupRecord record;
        record.Original = NormalizedPath(entry);
        record.BackupName = backupName;
        record.Size = source.Size;
        record.OriginalWasLink = entry.Linked;
        record.Hash = ContentIdOf(input_).Hash;
        record.RealFolder = realFolder;
        locked.Records.Put(std::move(record));
        locked.Changed = true;
    }

    // Backs up a file into a folder's record: the backup is made (or an
    // interrupted run's is taken over) and its record added to the batch.
    bool BackupInto(TStaged& staged, const TFileEntry& entry, const TFolder& dataFolder, const std::string& dataName,
                    const TFileStamp& source, TLocked& locked, const std::string& lockKey,
                    const std::string& backupName, const std::string& realFolder, std::string& detail) {
        const std::string original = NormalizedPath(entry);
        const TFolder& into = locked.Folder;
        const std::string backup = into.PathOf(backupName);
        const TFileStamp existing = into.Stat(backupName);
        const TBackupRecord* record = locked.Records.FindBackup(backupName);
        staged.BackupFolder = into;
        staged.BackupName = backupName;
        staged.RecordKey = lockKey;
        if (existing.Exists) {
            const bool ours = record != nullptr && record->Original == original;
            if (existing.IsLink || !existing.IsRegular) {
                detail = backup + " exists already and is not a backup Trimora made";
                return false;
            }
            if (existing.SameFile(source) && (ours || record == nullptr)) {
                // The file was never replaced since this backup was made: an
                // interrupted run's, recorded or not. It serves again.
                AddRecord(locked, entry, backupName, source, realFolder);
                staged.BackupShared = true;
                return true;
            }
            detail = ours               ? "the backup " + backup + " of an earlier run is still there"
                     : record != nullptr ? backup + " is the backup of " + record->Original
                                         : backup + " exists already and is not a backup Trimora made";
            return false;
        }
        if (record != nullptr) {
            locked.Records.Erase(backupName);  // its file is gone
            locked.Changed = true;
        }
        // A second name for the data, which the rename of the compressed
        // text leaves alone; a copy where that cannot be.
        TCopyResult made = LinkNoReplace(dataFolder, dataName, into, backupName, &detail);
        staged.BackupShared = made == TCopyResult::Ok;
        if (made == TCopyResult::NotLinkable) made = CopyNoReplace(dataFolder, dataName, into, backupName, &detail);
        if (made != TCopyResult::Ok) return false;
        AddRecord(locked, entry, backupName, source, realFolder);
        staged.NewBackup = true;
        return true;
    }

    // One copy in the trash a file: an interrupted run's copy serves again,
    // any other is the file's backup already.
    bool BackupToTrash(TStaged& staged, const TFileEntry& entry, const TFolder& dataFolder,
                       const std::string& dataName, const TFileStamp& source, TLocked& locked,
                       const std::string& lockKey, std::string& backupName, const std::string& realFolder,
                       std::string& detail) {
        const std::string original = NormalizedPath(entry);
        TFolder files, info;
        if (!run_.Trash.OpenFolders(files, info, &detail)) return false;
        staged.BackupFolder = files;
        staged.RecordKey = lockKey;
        for (const TBackupRecord* record : locked.Records.BackupsOf(original)) {
            const TFileStamp copy = files.Stat(record->BackupName);
            if (!copy.Exists) continue;  // emptied from the trash
            if (copy.SameFile(source) && !copy.IsLink) {
                backupName = record->BackupName;
                AddRecord(locked, entry, backupName, source, realFolder);
                staged.BackupName = backupName;
                staged.BackupShared = true;
                return true;
            }
            detail = original + " has a copy in the trash already: " + files.PathOf(record->BackupName) +
                     "; restore it, or empty it from the trash, before compressing the file again";
            return false;
        }
        bool linked = false;
        if (!run_.Trash.PutCopy(dataFolder, dataName, AbsolutePath(entry.Path()), &detail, &backupName, true, &linked))
            return false;
        AddRecord(locked, entry, backupName, source, realFolder);
        staged.NewTrashEntry = backupName;
        staged.BackupName = backupName;
        staged.BackupShared = linked;
        return true;
    }

    // The record of the backup this program run made of the file, locked:
    // it learns what the file holds now. Null when there is none any more.
    TLocked* EarlierBackup(const TFileEntry& entry, std::string& lockKey, std::string& backupName) {
        const std::string original = NormalizedPath(entry);
        TRecordReader reader(plan_.DataFolder);
        for (const TRecordedBackup& backup : RecordedBackupsOf(original, plan_.Options.MoveFolder, reader)) {
            TLockRequest request;
            if (backup.Kind == TBackupKind::Trash) {
                request = {plan_.DataFolder, plan_.DataFolder, {}, TBackupRecords::TrashRecordFileName};
            } else {
                request.Root = backup.Kind == TBackupKind::Suffix ? entry.RootFolder() : backup.RecordFolder;
                request.Folder = backup.RecordFolder;
                request.How.RootMayBeLink = backup.Kind == TBackupKind::Suffix;
            }
            std::vector<TLocked*> locked;
            std::string detail;
            if (!LockRecords({request}, locked, detail)) continue;
            const TBackupRecord* record = locked[0]->Records.FindBackupOf(backup.Record.BackupName, original);
            if (record == nullptr) continue;
            lockKey = request.Key();
            backupName = record->BackupName;
            return locked[0];
        }
        return nullptr;
    }

    // Where a move method's backup goes and how it is reached: a relative
    // folder from the folder the file was found below (or, when it climbs
    // out of it, from the folder both share), an absolute one from itself,
    // never through a link.
    TLockRequest BackupFolderRequest(const TFileEntry& entry) const {
        TLockRequest request;
        request.Folder = BackupFolderOf(plan_.Options, plan_.Method, entry.Folder);
        NormalizeFolder(request.Folder);
        request.How.Create = true;
        if (plan_.Method == TBackupMethod::ToFolder) {
            request.Root = request.Folder;
            request.How.RootMayBeLink = false;
        } else if (request.Folder.compare(0, entry.RootFolder().size(), entry.RootFolder()) == 0) {
            request.Root = entry.RootFolder();
        } else {
            request.Root = FolderPart(CommonPrefix(entry.Folder, request.Folder));
            if (request.Root.empty()) request.Root = request.Folder;
        }
        return request;
    }

    void InPlace(std::size_t index) {
        TJob& job = run_.Jobs[index];
        TFileEntry& entry = job.Entry;
        const std::string source = entry.Path();
        bool needsBackup = !entry.BackedUp;
        std::string detail;
        const auto refuse = [&](std::string why) {
            return needsBackup ? UnableToBackup(index, std::move(why)) : Failed(index, std::move(why));
        };
        // The file's folder, reached from the folder it was found below.
        TFolder folder;
        if (!OpenFolder(entry.RootFolder(), entry.Folder, {}, folder, detail)) return refuse(detail);
        const TFileStamp stamp = folder.Stat(entry.Name);
        if (!stamp.Exists || !stamp.IsRegular) return refuse(CannotOpenFileText(source));
        if (stamp.IsLink && !entry.Linked)
            return refuse(source + " is a symbolic link now; nothing is written through it");
        if (needsBackup && plan_.Method == TBackupMethod::Unavailable)
            return UnableToBackup(index, "no backup method is chosen, so nothing is compressed");
        if (needsBackup && !job.BackupRefusal.empty()) return UnableToBackup(index, job.BackupRefusal);
        if (IsReadOnlyFile(source, stamp)) return Failed(index, "the file is read-only");
        TFolder dataFolder;
        std::string dataName;
        if (!DataOf(entry, folder, stamp, dataFolder, dataName, detail)) return refuse(detail);

        const bool compressed = CompressInMemory(job, dataFolder, dataName, source, detail);
        // A text that differs is not written, and the file needs no backup.
        if (compressed && entry.Verification == TVerification::Failed) return VerifyFailed(index);
        if (plan_.DryRun) return DryInPlace(index, compressed, detail);

        // The file's folder and the backup's are swept of leftovers first.
        run_.Sweep.Sweep(folder);
        TStaged staged;
        staged.Index = index;
        TLocked* record = nullptr;  // the record of the file's backup
        std::string backupName, recordKey;
        const bool keepsBackups = plan_.Method != TBackupMethod::None && plan_.Method != TBackupMethod::Unavailable;
        if (!needsBackup && keepsBackups) {
            record = EarlierBackup(entry, recordKey, backupName);
            // Taken back meanwhile (by another process): backed up again.
            needsBackup = record == nullptr;
        }
        if (needsBackup && keepsBackups) {
            std::vector<TLockRequest> requests;
            const bool toTrash = plan_.Method == TBackupMethod::ToRecycleBin;
            if (toTrash) {
                if (plan_.DataFolder.empty()) return UnableToBackup(index, "no data folder for the record of the trash");
                requests.push_back({plan_.DataFolder, plan_.DataFolder, {true, true}, TBackupRecords::TrashRecordFileName});
            } else {
                requests.push_back(BackupFolderRequest(entry));
            }
            // A move folder is named in the file's own folder too.
            const bool moved = plan_.Method == TBackupMethod::ToFolder || plan_.Method == TBackupMethod::ToRelFolder;
            if (moved) requests.push_back({entry.RootFolder(), entry.Folder, {}, TBackupRecords::RecordFileName});
            std::vector<TLocked*> locked;
            if (!LockRecords(requests, locked, detail)) return UnableToBackup(index, detail);
            // Checked again under the lock: a restore running meanwhile may
            // have put the original back.
            if (!stamp.Unchanged(folder.Stat(entry.Name)))
                return Failed(index, source + " changed while it was compressed; it is left as it is");
            run_.Sweep.Sweep(locked[0]->Folder);
            const std::string realFolder = folder.RealPath();
            recordKey = requests[0].Key();
            if (toTrash) {
                if (!BackupToTrash(staged, entry, dataFolder, dataName, stamp, *locked[0], recordKey, backupName,
                                   realFolder, detail))
                    return UnableToBackup(index, detail);
            } else {
                backupName = BackupNameOf(plan_.Options, plan_.Method, entry.Name);
                if (!BackupInto(staged, entry, dataFolder, dataName, stamp, *locked[0], recordKey, backupName,
                                realFolder, detail))
                    return UnableToBackup(index, detail);
            }
            if (moved && locked[1] != locked[0]) {
                TBackupPointer pointer{entry.Name, "move", locked[0]->Folder.Path()};
                if (const TBackupPointer* known = locked[1]->Records.FindPointer(entry.Name); !known || !(*known == pointer)) {
                    locked[1]->Records.PutPointer(std::move(pointer));
                    locked[1]->Changed = true;
                }
            }
            record = locked[0];
        } else if (!stamp.Unchanged(folder.Stat(entry.Name))) {
            return Failed(index, source + " changed while it was compressed; it is left as it is");
        }
        entry.BackedUp = true;
        // What the file holds after this run: the backup holds its predecessor.
        TContentId successor = ContentIdOf(input_);
        if (!compressed) {
            job.Detail = detail;
            CompressFailed(entry);
        } else if (!staged.Output.Stage(dataFolder, dataName, output_.data(), output_.size(), TWriteModel{}, detail)) {
            job.Detail = detail;
            CompressFailed(entry);
        } else {
            successor = ContentIdOf(output_);
            entry.Size = static_cast<std::int64_t>(output_.size());
            staged.Finished = true;
        }
        if (record != nullptr) {
            if (const TBackupRecord* known = record->Records.FindBackup(backupName); known && known->Successor != successor) {
                TBackupRecord updated = *known;
                updated.Successor = successor;
                record->Records.Put(std::move(updated));
                record->Changed = true;
            }
            if (staged.RecordKey.empty()) staged.RecordKey = recordKey;
        }
        Stage(std::move(staged));
    }

    void DryInPlace(std::size_t index, bool compressed, const std::string& detail) {
        TJob& job = run_.Jobs[index];
        TFileEntry& entry = job.Entry;
        if (!entry.BackedUp) {
            const std::string backupFolder = BackupFolderOf(plan_.Options, plan_.Method, entry.Folder);
            if (!backupFolder.empty()) {
                const std::string backup = backupFolder + BackupNameOf(plan_.Options, plan_.Method, entry.Name);
                std::error_code ec;
                if (fs::exists(fs::symlink_status(backup, ec)))
                    return UnableToBackup(index, "the backup " + backup + " exists already");
            }
        }
        if (!compressed) return Failed(index, detail);
        entry.Size = static_cast<std::int64_t>(output_.size());
        Finish(entry, TEntryStatus::Finished);
        Done(index);
    }

    void ToFolder(std::size_t index) {
        TJob& job = run_.Jobs[index];
        TFileEntry& entry = job.Entry;
        const std::string source = entry.Path();
        entry.OutFolder = OutputFolder(plan_, entry);
        std::string detail;
        TFolder folder;
        if (!OpenFolder(entry.RootFolder(), entry.Folder, {}, folder, detail)) return Failed(index, detail);
        const TFileStamp stamp = folder.Stat(entry.Name);
        if (!stamp.Exists || !stamp.IsRegular) return Failed(index, CannotOpenFileText(source));
        if (stamp.IsLink && !entry.Linked)
            return Failed(index, source + " is a symbolic link now; it is not read through it");
        TFolder dataFolder;
        std::string dataName;
        if (!DataOf(entry, folder, stamp, dataFolder, dataName, detail)) return Failed(index, detail);
        if (!CompressInMemory(job, dataFolder, dataName, source, detail)) return Failed(index, detail);
        // A text that differs is not written: the mirror gets the original.
        const bool differs = entry.Verification == TVerification::Failed;
        const std::vector<std::uint8_t>& written = differs ? input_ : output_;
        if (plan_.DryRun) {
            if (differs) return VerifyFailed(index);
            entry.Size = static_cast<std::int64_t>(output_.size());
            Finish(entry, TEntryStatus::Finished);
            return Done(index);
        }
        // The mirror's folders are made below its root, never through a link,
        // and the root itself is no link either.
        TFolder out;
        if (!OpenFolder(OutputRoot(plan_, entry), entry.OutFolder, {true, false}, out, detail))
            return Failed(index, detail);
        const TFileStamp existing = out.Stat(entry.Name);
        const std::string target = out.PathOf(entry.Name);
        if (existing.IsLink) return Failed(index, target + " is a symbolic link; nothing is written through it");
        if (existing.Exists && !existing.IsRegular) return Failed(index, "Cannot create file " + target);
        if (run_.Settings.KeepIdenticalOutputs && existing.Exists && existing.Size == static_cast<std::int64_t>(written.size())) {
            std::vector<std::uint8_t> present;
            if (ReadWholeIn(out, entry.Name, present) == ReadResult::Ok && present == written) {
                if (differs) return VerifyFailed(index);
                entry.Size = static_cast<std::int64_t>(output_.size());
                Finish(entry, TEntryStatus::Finished);
                return Done(index);
            }
        }
        run_.Sweep.Sweep(out);
        TStaged staged;
        staged.Index = index;
        TWriteModel model;
        model.LimitToMode = stamp.Mode & 0777;
        if (!staged.Output.Stage(out, entry.Name, written.data(), written.size(), model, detail))
            return Failed(index, detail);
        if (differs) {
            CompressFailed(entry);
            staged.FinishedAs = TEntryStatus::VerifyFailed;
        } else {
            entry.Size = static_cast<std::int64_t>(output_.size());
        }
        staged.Finished = true;
        Stage(std::move(staged));
    }

    // Records, then everything written, reach the disk; then the records and
    // then the files take their names.
    void Commit() {
        if (staged_.empty() && locked_.empty()) {
            folders_.clear();
            return;
        }
        std::vector<TFolder> folders;
        std::map<std::string, std::string> recordFailures;  // record key -> reason
        std::map<std::string, TStagedWrite> records;
        for (auto& [key, locked] : locked_) {
            folders.push_back(locked.Folder);
            if (!locked.Changed) continue;
            const std::string text = locked.Records.Text();
            std::string reason;
            if (text.empty()) {
                RemoveIn(locked.Folder, locked.RecordName, nullptr, true);
                continue;
            }
            TStagedWrite write;
            if (write.Stage(locked.Folder, locked.RecordName, reinterpret_cast<const std::uint8_t*>(text.data()),
                            text.size(), TWriteModel{}, reason))
                records.emplace(key, std::move(write));
            else
                recordFailures[key] = reason;
        }
        for (const TStaged& staged : staged_)
            if (staged.Output.Pending()) folders.push_back(staged.Output.Folder());
        std::string syncError;
        const bool synced = SyncFoldersOf(folders, &syncError);
        for (auto& [key, write] : records) {
            std::string reason;
            if (!synced)
                recordFailures[key] = syncError;
            else if (!write.Commit(reason))
                recordFailures[key] = reason;
        }
        std::vector<std::size_t> done;
        for (TStaged& staged : staged_) {
            TJob& job = run_.Jobs[staged.Index];
            const auto failure = staged.RecordKey.empty() ? recordFailures.end() : recordFailures.find(staged.RecordKey);
            if (failure != recordFailures.end()) {
                // Unrecorded, the backup would be nobody's: it goes, and the
                // file stays as it was.
                staged.Output.Discard();
                if (staged.NewBackup) RemoveIn(staged.BackupFolder, staged.BackupName, nullptr, true);
                if (!staged.NewTrashEntry.empty()) run_.Trash.RemoveEntry(staged.NewTrashEntry);
                if (job.Entry.OriginalSize != -1) job.Entry.Size = job.Entry.OriginalSize;
                job.Entry.OriginalSize = -1;
                job.Entry.BackedUp = false;
                Finish(job.Entry, TEntryStatus::UnableToBackup);
                job.Detail = "Cannot write the backup record " + locked_.at(failure->first).Folder.PathOf(
                                                                     locked_.at(failure->first).RecordName) +
                             " (" + failure->second + ")";
                done.push_back(staged.Index);
                continue;
            }
            if (staged.Finished) {
                std::string reason = syncError;
                if (synced && staged.Output.Commit(reason)) {
                    Finish(job.Entry, staged.FinishedAs);
                } else {
                    staged.Output.Discard();
                    job.Detail = reason;
                    CompressFailed(job.Entry);
                    staged.Finished = false;
                }
            }
            if (!staged.Finished && staged.BackupShared && !staged.BackupName.empty()) {
                // The file stayed as it was: its backup must not change with it.
                std::string reason;
                if (!SeparateIn(staged.BackupFolder, staged.BackupName, &reason)) job.Detail += "; " + reason;
            }
            done.push_back(staged.Index);
        }
        staged_.clear();
        locked_.clear();  // lets go of every lock
        folders_.clear();
        run_.MarkDone(done);
    }

    TRun& run_;
    const TPlan& plan_;
    TCompressor compressor_;  // its own pass state, on the run's shared rules
    std::vector<std::uint8_t> input_, output_;
    std::vector<TStaged> staged_;
    std::map<std::string, TLocked> locked_;
    std::map<std::string, TFolder> folders_;
    std::chrono::steady_clock::time_point chunkStart_;
};

// Jobs that change one record, or write into one folder, are taken one
// after another, so that a batch writes each record once: a list sorted by
// name visits a different folder with nearly every file. Jobs that share a
// file always share that folder too, so they keep their list order.
void OrderBySharedFolder(TRun& run) {
    const TPlan& plan = run.Plan;
    TFolderKeys keys;
    std::map<std::string, std::vector<std::size_t>> groups;
    std::vector<std::string> firstSeen;
    for (std::size_t i = 0; i < run.Jobs.size(); ++i) {
        const TFileEntry& entry = run.Jobs[i].Entry;
        std::string folder = plan.OtherFolderMode                           ? OutputFolder(plan, entry)
                             : plan.Method == TBackupMethod::ToRecycleBin ? plan.DataFolder
                                                                          : BackupFolderOf(plan.Options, plan.Method,
                                                                                           entry.Folder);
        if (folder.empty()) folder = entry.Folder;
        auto [group, inserted] = groups.try_emplace(keys.Key(folder));
        if (inserted) firstSeen.push_back(group->first);
        group->second.push_back(i);
    }
    for (const std::string& folder : firstSeen) {
        const std::vector<std::size_t>& members = groups[folder];
        for (std::size_t start = 0; start < members.size(); start += CommitEvery) {
            const std::size_t begin = run.Order.size();
            for (std::size_t i = start; i < members.size() && i < start + CommitEvery; ++i)
                run.Order.push_back(members[i]);
            run.Slices.emplace_back(begin, run.Order.size());
        }
    }
}

}  // namespace

struct TCompressRun::Impl {
    Impl(TFileList& owner, const TRunSettings& runSettings) : List(owner), Settings(runSettings) {}

    TFileList& List;
    const TRunSettings Settings;
    std::unique_ptr<TRun> Run;
    std::vector<std::thread> Workers;
    std::atomic<unsigned> RunningWorkers{0};
    std::size_t Next = 0;  // the first result not yet taken over
    TRunResult Result;
    bool Over = false;

    // The plan: entries and options as they are now.
    void Plan() {
        TBatchOptions& options = List.Options;
        TPlan plan;
        plan.OtherFolderMode = (options.CompressOptions & coOtherFolder) != 0;
        if (plan.OtherFolderMode) {
            plan.BaseLength = (Settings.BaseFolder.empty() ? CommonFolder(List.EntryList) : Settings.BaseFolder).size();
            if (IsAbsolutePath(options.OtherFolder)) NormalizeFolder(options.OtherFolder);
        } else {
            plan.Method = ChooseBackupMethod(options);
        }
        plan.Options = options;
        plan.DryRun = Settings.DryRun;
        plan.DataFolder = DataFolder();

        const std::size_t count = List.EntryList.size();
        std::vector<TJob> jobs(count);
        for (std::size_t i = 0; i < count; ++i) jobs[i].Entry = List.EntryList[i];
        TRecordReader records(plan.DataFolder);  // each read once by both
        RefuseClashes(plan, jobs, records);
        RefuseSecondBackups(plan, jobs, records);
        TFolderKeys keys;
        std::map<std::string, std::size_t> lastUser;
        for (std::size_t i = 0; i < count; ++i) {
            for (const std::string& key : ConflictKeys(plan, keys, jobs[i].Entry)) {
                const auto found = lastUser.find(key);
                if (found != lastUser.end() && found->second != i) jobs[i].After.push_back(found->second);
                lastUser[key] = i;
            }
        }
        Run = std::make_unique<TRun>(std::move(plan), std::move(jobs), Settings, List.AbortRequested);
        OrderBySharedFolder(*Run);
    }

    // Every worker compresses with its own pass state on the one rule tree.
    void Start(const std::function<void()>& resultsReady) {
        const std::size_t count = Run->Jobs.size();
        if (count == 0) return;
        Run->ResultsReady = resultsReady;
        const unsigned workerCount = std::max(1u, std::min<unsigned>(Settings.Jobs, static_cast<unsigned>(count)));
        const TSharedRules rules = List.Engine.Rules();
        RunningWorkers = workerCount;
        for (unsigned i = 0; i < workerCount; ++i)
            Workers.emplace_back([this, rules] {
                TWorker(*Run, rules).Work();
                {
                    std::lock_guard lock(Run->Mutex);
                    --RunningWorkers;
                }
                Run->Changed.notify_all();
                if (Run->ResultsReady) Run->ResultsReady();
            });
    }

    void Stop() {
        if (!Run) return;
        Run->Stop = true;
        Run->Changed.notify_all();
    }

    void Join() {
        Stop();
        for (std::thread& worker : Workers) worker.join();
        Workers.clear();
    }

    // The entry of a job in the list as it is now: by its Id, or where it
    // stood when it has none; NoRow when it left the list.
    std::size_t RowOf(std::size_t index) const {
        const TFileEntry& planned = Run->Jobs[index].Entry;
        if (planned.Id != 0) return List.RowOf(planned.Id, index);
        return index < List.EntryList.size() && List.EntryList[index].Path() == planned.Path() ? index
                                                                                               : TFileList::NoRow;
    }

    // The result of job index goes to its entry; an entry that left the
    // list meanwhile keeps only its files.
    void Apply(std::size_t index) {
        TJob& job = Run->Jobs[index];
        const std::size_t row = RowOf(index);
        if (row == TFileList::NoRow) return;
        List.EntryList[row] = job.Entry;
        List.EntryList[row].Detail = job.Detail;
        List.Callbacks.RedrawRows(row > 0 ? row - 1 : 0, row);
        List.Callbacks.EntryFinished(row, List.EntryList[row], job.Detail);
        ++Result.Processed;
    }

    void ShowInProgress(std::size_t index) {
        const std::size_t row = RowOf(index);
        if (row == TFileList::NoRow) return;
        List.EntryList[row].Status = TEntryStatus::Optimizing;
        List.Callbacks.RedrawRows(row > 0 ? row - 1 : 0, row);
    }

    bool IsDone(std::size_t index) {
        std::lock_guard lock(Run->Mutex);
        return Run->Jobs[index].Done;
    }

    // After the workers ended: what they finished is recorded; an entry
    // shown as in progress that was not started shows its old status again.
    void Finish() {
        if (Over) return;
        Join();
        const std::size_t count = Run ? Run->Jobs.size() : 0;
        for (; Next < count; ++Next) {
            if (Run->Jobs[Next].Done) {
                Apply(Next);
                continue;
            }
            Result.Aborted = true;
            const std::size_t row = RowOf(Next);
            if (row != TFileList::NoRow && List.EntryList[row].Status == TEntryStatus::Optimizing) {
                List.EntryList[row].Status = Run->Jobs[Next].Entry.Status;
                List.Callbacks.RedrawRows(row, row);
            }
        }
        if (List.AbortRequested) Result.Aborted = true;
        List.AbortRequested = false;
        if (!Result.Aborted) List.Callbacks.RedrawAll();
        Over = true;
    }

    bool TakeResults() {
        if (Over) return true;
        const std::size_t count = Run->Jobs.size();
        while (Next < count && IsDone(Next)) Apply(Next++);
        if (Next < count && !Run->Stopping()) ShowInProgress(Next);
        bool workersEnded;
        {
            std::lock_guard lock(Run->Mutex);
            workersEnded = RunningWorkers == 0;
        }
        if (Next == count || workersEnded) Finish();
        return Over;
    }

    void WaitForResults(std::chrono::milliseconds timeout) {
        std::unique_lock lock(Run->Mutex);
        if (Next < Run->Jobs.size() && !Run->Jobs[Next].Done && RunningWorkers > 0)
            Run->Changed.wait_for(lock, timeout);
    }
};

TCompressRun::TCompressRun(TFileList& list, const TRunSettings& settings)
    : impl_(std::make_unique<Impl>(list, settings)) {
    list.AbortRequested = false;
    impl_->Plan();
}

TCompressRun::~TCompressRun() { impl_->Join(); }

void TCompressRun::Start() { impl_->Start(ResultsReady); }
bool TCompressRun::TakeResults() { return impl_->TakeResults(); }
void TCompressRun::WaitForResults(std::chrono::milliseconds timeout) { impl_->WaitForResults(timeout); }
void TCompressRun::Stop() { impl_->Stop(); }
bool TCompressRun::Over() const { return impl_->Over; }
TRunResult TCompressRun::Result() const { return impl_->Result; }
std::size_t TCompressRun::Count() const { return impl_->Run->Jobs.size(); }

TRunResult CompressFiles(TFileList& list, const TRunSettings& settings) {
    TCompressRun run(list, settings);
    TCompressRun::Impl& impl = *run.impl_;
    run.Start();
    // Results are taken over in list order; between them events are let
    // through (Esc, repaints).
    const std::size_t count = run.Count();
    for (std::size_t index = 0; index < count; ++index) {
        if (list.AbortRequested) break;
        list.Callbacks.EntryStarting(index);
        list.Callbacks.ProcessEvents();
        // Events may have changed the list: never step past its end.
        if (index >= list.EntryList.size()) break;
        impl.ShowInProgress(index);
        // Woken now and then, so that a stop request made meanwhile (Ctrl+C)
        // reaches the workers at once.
        while (!impl.IsDone(index) && !list.AbortRequested) impl.WaitForResults(std::chrono::milliseconds(20));
        if (!impl.IsDone(index)) break;
        impl.Apply(index);
        impl.Next = index + 1;
    }
    impl.Finish();
    return impl.Result;
}

}  // namespace trimora
