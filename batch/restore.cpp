#include "restore.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_records.h"
#include "compress_run.h"
#include "file_io.h"
#include "data_folder.h"
#include "file_checks.h"
#include "file_copy.h"
#include "paths.h"
#include "recorded_backups.h"
#include "safe_files.h"
#include "trash.h"
#include "tree_folder.h"

namespace fs = std::filesystem;

namespace trimora {

int RingStart(TBatchOptions& options) {
    const std::uint32_t bits = options.CompressOptions;
    if (bits & coMove) {
        NormalizeFolder(options.MoveFolder);
        return IsAbsolutePath(options.MoveFolder) ? 0 : 1;
    }
    if (bits & coSuffix) return 2;
    if (bits & coRecycle) return 3;
    return 4;
}

namespace {

// The record of the copies in the trash as this run last read or wrote it,
// so that restoring many files neither reads nor rewrites it whole for each:
// it is read again only when its file changed (another process wrote it),
// and the lines of the copies taken back are struck out together, every
// StrikeBatch files and when the run ends. A line not yet struck for a copy
// already taken back does no harm: its trash file is gone, and a later
// restore drops such lines. The caller holds the data folder's lock.
//
// Every writer replaces the record whole (a new file renamed over it), so
// the file is unchanged exactly while the path still names the file read
// last; that file is kept open, so its number cannot pass to a new one.
class TTrashRecord {
public:
    static constexpr std::size_t StrikeBatch = 256;

    TTrashRecord() = default;
    TTrashRecord(const TTrashRecord&) = delete;
    TTrashRecord& operator=(const TTrashRecord&) = delete;
    ~TTrashRecord() { Forget(); }

    // The record as the file holds it now, with this run's pending strikes.
    bool Load(const std::string& recordFile) {
        if (loaded_ && Unchanged(recordFile)) return true;
        Forget();
        const int fd = ::open(recordFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        TBackupRecords fresh;
        if (!TBackupRecords::Read(recordFile, fresh)) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        // A strike removes only the line it was meant for: another process
        // may have recorded a new copy under the same trash name meanwhile.
        for (const TBackupRecord& struck : pending_)
            if (const TBackupRecord* line = fresh.FindBackup(struck.BackupName);
                line != nullptr && line->Original == struck.Original && line->Size == struck.Size)
                fresh.Erase(struck.BackupName);
        records_ = std::move(fresh);
        byOriginal_.clear();
        for (const auto& [name, record] : records_.All()) byOriginal_[record.Original].push_back(name);
        fd_ = fd;
        loaded_ = true;
        return true;
    }

    // The recorded copies of original.
    std::vector<TBackupRecord> CopiesOf(const std::string& original) const {
        std::vector<TBackupRecord> copies;
        if (const auto names = byOriginal_.find(original); names != byOriginal_.end())
            for (const std::string& name : names->second)
                if (const TBackupRecord* record = records_.FindBackup(name)) copies.push_back(*record);
        return copies;
    }

    bool Pending() const noexcept { return !pending_.empty(); }

    void Strike(const TBackupRecord& record) {
        records_.Erase(record.BackupName);
        pending_.push_back(record);
    }

    // Writes the record with the strikes made, when StrikeBatch are waiting
    // or always when force is set.
    bool Flush(const std::string& recordFile, bool force, std::string* error) {
        if (pending_.empty() || (!force && pending_.size() < StrikeBatch)) return true;
        if (!Load(recordFile)) return false;
        if (!WriteRecordFile(recordFile, records_, error)) return false;
        pending_.clear();
        Forget();  // read again next time: the file is a new one
        return true;
    }

private:
    // Whether the path still names the file read last (or still names
    // nothing when there was none).
    bool Unchanged(const std::string& recordFile) const {
        struct stat now {};
        const bool exists = ::stat(recordFile.c_str(), &now) == 0;
        if (fd_ < 0) return !exists;
        struct stat read {};
        return exists && ::fstat(fd_, &read) == 0 && now.st_dev == read.st_dev && now.st_ino == read.st_ino &&
               now.st_size == read.st_size;
    }
    void Forget() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        loaded_ = false;
    }

    bool loaded_ = false;
    int fd_ = -1;  // the file read last, held open; -1 when there was none
    TBackupRecords records_;
    std::map<std::string, std::vector<std::string>, std::less<>> byOriginal_;
    std::vector<TBackupRecord> pending_;
};

struct TRing {
    explicit TRing(const TBatchOptions& options) : Options(options), DataFolder(trimora::DataFolder()) {}
    ~TRing() { FlushTrashRecord(); }
    const TBatchOptions& Options;
    const std::string DataFolder;
    TTrash Trash;
    TTrashRecord TrashRecord;
    TLeftoverSweep Sweep;
    std::string_view Method;           // the method being tried, as --backup names it
    std::vector<std::string> Reasons;  // why each method tried for the entry failed, by method
    std::set<std::string> Tried;       // the backups looked at for the entry

    bool Fail(std::string reason) {
        Reasons.push_back(std::string(Method) + ": " + reason);
        return false;
    }

    std::string TrashRecordFile() const {
        return DataFolder + std::string(TBackupRecords::TrashRecordFileName);
    }
    // Writes the strikes still waiting, under the data folder's lock.
    void FlushTrashRecord() noexcept {
        try {
            if (DataFolder.empty() || !TrashRecord.Pending()) return;
            TFolderLock lock;
            if (lock.Acquire(DataFolder)) TrashRecord.Flush(TrashRecordFile(), true, nullptr);
        } catch (...) {  // the lines stay; a later restore drops them
        }
    }
};

std::string Normalized(std::string folder) {
    NormalizeFolder(folder);
    return folder;
}

// Opens an existing folder and locks it; a folder that its last holder
// removed meanwhile reads as missing.
bool OpenLocked(const std::string& root, const std::string& folder, const TFolderOpening& how, TFolder& opened,
                TFolderLock& lock, std::string& reason) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!TFolder::Open(root, folder, how, opened, reason)) return false;
        if (lock.Acquire(opened)) return true;
        if (opened.StillThere()) break;
    }
    reason = "Cannot lock the folder " + folder;
    return false;
}

// The folder of the entry's file, reached from the folder it was found
// below, and still the folder its backup was made from: when a folder on
// the way was replaced by a link since, nothing is written there.
bool OpenOriginalFolder(const TFileEntry& entry, const TBackupRecord& record, TFolder& folder, std::string& reason) {
    if (!TFolder::Open(entry.RootFolder(), entry.Folder, {}, folder, reason)) return false;
    if (record.RealFolder.empty()) return true;  // an older record: not known
    const std::string real = folder.RealPath();
    if (real.empty() || real == record.RealFolder) return true;
    const std::string link = DeepestLinkIn(entry.Folder);
    reason = link.empty() ? Normalized(entry.Folder) + " is no longer the folder " + record.RealFolder +
                                " that the backup was made in; nothing is written there"
                          : link + " is a symbolic link now; nothing is written through it";
    return false;
}

// Where a backup goes back to: the entry's file, or for a file named as a
// link when its backup was made, the file that link leads to.
bool PlaceOfOriginal(TRing& ring, const TFileEntry& entry, const TBackupRecord& record, TFolder& folder,
                     std::string& name, TFileStamp& target, std::string& reason) {
    if (!OpenOriginalFolder(entry, record, folder, reason)) return false;
    ring.Sweep.Sweep(folder);
    name = entry.Name;
    target = folder.Stat(name);
    if (target.IsLink) {
        if (!record.OriginalWasLink) {
            reason = folder.PathOf(name) + " is a symbolic link now; nothing is written through it";
            return false;
        }
        std::error_code ec;
        const std::string real = fs::canonical(folder.PathOf(name), ec).string();
        if (ec) {
            reason = "Cannot open file " + folder.PathOf(name) + " (" + ec.message() + ")";
            return false;
        }
        if (!TFolder::Open(FolderPart(real), FolderPart(real), {}, folder, reason)) return false;
        ring.Sweep.Sweep(folder);
        name = NamePart(real);
        target = folder.Stat(name);
    }
    if (target.Exists && !target.IsRegular) {
        reason = folder.PathOf(name) + " is not a file";
        return false;
    }
    return true;
}

// A backup holds the predecessor of what its file holds now when the file
// is what the run that made the backup left there, or still the backup's
// own text (that run was stopped before it replaced the file). Older
// records do not say; they are taken at their word.
bool HoldsPredecessor(const TBackupRecord& record, const TFolder& folder, const std::string& name,
                      const std::string& backup, std::string& reason) {
    if (!record.Successor.Known()) return true;
    std::vector<std::uint8_t> bytes;
    if (ReadWholeIn(folder, name, bytes) != ReadResult::Ok) {
        reason = CannotOpenFileText(folder.PathOf(name));
        return false;
    }
    const TContentId now = ContentIdOf(bytes);
    if (now == record.Successor || now == record.Content()) return true;
    reason = folder.PathOf(name) + " is not the text Trimora left there when it made the backup " + backup +
             " (it was changed or restored since); the backup is left as it is";
    return false;
}

// Whether the file holds its backup's text already: an interrupted restore
// put the backup back and was stopped before its record went.
bool AlreadyPutBack(const TFileEntry& entry, const TBackupRecord& record) {
    if (!record.Hash) return false;
    TFolder folder;
    std::string reason;
    if (!OpenOriginalFolder(entry, record, folder, reason)) return false;
    std::vector<std::uint8_t> bytes;
    return ReadWholeIn(folder, entry.Name, bytes, record.OriginalWasLink) == ReadResult::Ok &&
           ContentIdOf(bytes) == record.Content();
}

// Removes the backup folder once nothing is left in it.
void RemoveFolderIfEmpty(const std::string& root, const std::string& folder, const TFolderOpening& how) {
    const std::string path = WithoutTrailingSeparator(folder);
    if (Normalized(root) == Normalized(folder)) {
        ::rmdir(path.c_str());  // refused unless empty; never through a link
        return;
    }
    TFolder parent;
    std::string reason;
    if (TFolder::Open(root, FolderPart(path), how, parent, reason)) RemoveFolderIfEmptyIn(parent, NamePart(path));
}

// Takes the pointer to a move folder out of the file's own folder.
void ErasePointer(TRing& ring, const TFileEntry& entry, const std::string& backupFolder) {
    TFolder own;
    TFolderLock lock;
    std::string reason;
    if (!OpenLocked(entry.RootFolder(), entry.Folder, {}, own, lock, reason)) return;
    ring.Sweep.Sweep(own);
    TBackupRecords records;
    if (!TBackupRecords::ReadIn(own, records)) return;
    const TBackupPointer* pointer = records.FindPointer(entry.Name);
    if (pointer == nullptr || Normalized(pointer->Where) != backupFolder) return;
    records.ErasePointer(entry.Name);
    // A pointer left by a crash only makes a later restore look there in vain.
    WriteRecordsIn(own, records, nullptr, false);
}

// A backup that a folder's record names as this file's own is restored
// (restore) or deleted (removal), and its record goes; any other file
// there is never used, changed or deleted.
bool UseRecordedBackup(TRing& ring, const TFileEntry& entry, TBackupKind kind, std::string backupFolder,
                       const std::string& backupName, bool restore) {
    NormalizeFolder(backupFolder);
    const std::string original = Normalized(entry.Folder) + entry.Name;
    const std::string backup = backupFolder + backupName;
    if (!ring.Tried.insert(backup).second) return false;  // looked at already
    // A move folder below the file's tree is reached from its root, one
    // given absolute from itself (no link); a suffixed copy lies beside it.
    std::string root = entry.RootFolder();
    TFolderOpening how;
    if (kind == TBackupKind::MoveFolder && backupFolder.compare(0, root.size(), root) != 0) {
        root = backupFolder;
        how.RootMayBeLink = false;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(WithoutTrailingSeparator(backupFolder), ec)))
        return ring.Fail("no backup of " + original + " was recorded in " + backupFolder);
    TFolder folder;
    TFolderLock lock;
    std::string reason;
    if (!OpenLocked(root, backupFolder, how, folder, lock, reason)) return ring.Fail(reason);
    ring.Sweep.Sweep(folder);
    // A move folder goes once it is empty; a file's own folder stays.
    const auto tidy = [&] {
        if (kind == TBackupKind::MoveFolder) RemoveFolderIfEmpty(root, backupFolder, how);
    };
    TBackupRecords records;
    if (!TBackupRecords::ReadIn(folder, records)) return ring.Fail(CannotOpenFileText(folder.PathOf(TBackupRecords::RecordFileName)));
    const TBackupRecord* record = records.FindBackupOf(backupName, original);
    if (record == nullptr) {
        const bool someFile = folder.Stat(backupName).Exists;
        tidy();
        return ring.Fail(someFile ? backup + " was not recorded as a backup of " + original +
                                        " by Trimora; it is left as it is"
                                  : "no backup of " + original + " was recorded in " + backupFolder);
    }
    const TFileStamp stamp = folder.Stat(backupName);
    bool used = false;
    if (!stamp.Exists) {
        // A record of nothing. Gone is what removal wants; a restore that was
        // stopped after putting it back is done.
        used = !restore || AlreadyPutBack(entry, *record);
        if (!used) {
            reason = "the recorded backup " + backup + " is gone";
            records.Erase(backupName);
            WriteRecordsIn(folder, records, nullptr);
        }
    } else if (stamp.IsLink || !stamp.IsRegular) {
        reason = backup + " is not the backup Trimora made; it is left as it is";
    } else if (record->Size >= 0 && stamp.Size != record->Size) {
        reason = "the backup " + backup + " has changed since Trimora made it; it is left as it is";
    } else if (!restore) {
        used = RemoveIn(folder, backupName, &reason);
    } else {
        TFolder to;
        std::string name;
        TFileStamp target;
        if (PlaceOfOriginal(ring, entry, *record, to, name, target, reason)) {
            if (target.Exists && stamp.SameFile(target)) {
                used = RemoveIn(folder, backupName, &reason);  // the file was never replaced
            } else if (!target.Exists || HoldsPredecessor(*record, to, name, backup, reason)) {
                if (WriteFailureAfterForTesting() >= 0) {
                    reason = "Cannot replace " + to.PathOf(name) + " (" + std::strerror(ENOSPC) + ")";
                } else if (to.Self().Device == folder.Self().Device) {
                    // By renaming: the original keeps its owner, bits and time.
                    used = RenameIn(folder, backupName, to, name, &reason);
                } else {
                    used = CopyReplacing(folder, backupName, to, name, &reason) &&
                           RemoveIn(folder, backupName, &reason);
                }
            }
        }
    }
    if (used) {
        records.Erase(backupName);
        if (!WriteRecordsIn(folder, records, &reason)) used = false;
    }
    tidy();
    lock.Release();
    if (used && kind == TBackupKind::MoveFolder) ErasePointer(ring, entry, backupFolder);
    return used || ring.Fail(reason);
}

// The move folders a file's backup may be in: the one the options name (an
// absolute one for index 0, a relative one for index 1), then the one its
// own folder's record points to.
std::vector<std::string> MoveFoldersOf(const TRing& ring, const TFileEntry& entry, bool absolute) {
    std::vector<std::string> folders;
    const std::string& move = ring.Options.MoveFolder;
    const std::string folder = Normalized(entry.Folder);
    if (!TrimControls(move).empty() && IsAbsolutePath(move) == absolute)
        folders.push_back(absolute ? Normalized(move) : CombinePath(folder, move));
    TBackupRecords own;
    if (TBackupRecords::Read(RecordFileIn(folder), own))
        if (const TBackupPointer* pointer = own.FindPointer(entry.Name)) folders.push_back(Normalized(pointer->Where));
    return folders;
}

bool UseMoveFolders(TRing& ring, const TFileEntry& entry, bool absolute, bool restore) {
    for (const std::string& folder : MoveFoldersOf(ring, entry, absolute))
        if (UseRecordedBackup(ring, entry, TBackupKind::MoveFolder, folder, entry.Name, restore)) return true;
    return false;
}

// The suffix the options name first, then any other that a record beside
// the file names as its backup.
bool UseSuffixed(TRing& ring, const TFileEntry& entry, bool restore) {
    const std::string folder = Normalized(entry.Folder);
    if (UseRecordedBackup(ring, entry, TBackupKind::Suffix, folder, entry.Name + EffectiveSuffix(ring.Options.Suffix),
                          restore))
        return true;
    TBackupRecords own;
    if (!TBackupRecords::Read(RecordFileIn(folder), own)) return false;
    for (const TBackupRecord* record : own.BackupsOf(folder + entry.Name))
        if (UseRecordedBackup(ring, entry, TBackupKind::Suffix, folder, record->BackupName, restore)) return true;
    return false;
}

bool RestoreFromFolder(TRing& ring, const TFileEntry& entry) { return UseMoveFolders(ring, entry, true, true); }
bool RestoreFromRelFolder(TRing& ring, const TFileEntry& entry) { return UseMoveFolders(ring, entry, false, true); }
bool RestoreFromSuffix(TRing& ring, const TFileEntry& entry) { return UseSuffixed(ring, entry, true); }

// The newest copy of the file that Trimora put in the trash comes back.
bool RestoreFromRecycleBin(TRing& ring, const TFileEntry& entry) {
    const std::string original = Normalized(entry.Folder) + entry.Name;
    if (ring.DataFolder.empty()) return ring.Fail("no data folder holds the record of the trash");
    std::error_code ec;
    if (!fs::is_directory(ring.DataFolder, ec))
        return ring.Fail("no copy of " + original + " in the trash was recorded by Trimora");
    TFolder data;
    TFolderLock lock;
    std::string reason;
    if (!OpenLocked(ring.DataFolder, ring.DataFolder, {}, data, lock, reason)) return ring.Fail(reason);
    ring.Sweep.Sweep(data);
    const std::string recordFile = ring.TrashRecordFile();
    if (!ring.TrashRecord.Load(recordFile)) return ring.Fail(CannotOpenFileText(recordFile));
    struct Candidate {
        TBackupRecord Record;
        std::string Date;
        std::int64_t Time = 0;
    };
    std::vector<Candidate> candidates;
    for (TBackupRecord& record : ring.TrashRecord.CopiesOf(original)) {
        Candidate candidate{std::move(record), {}, 0};
        ring.Trash.EntryTime(candidate.Record.BackupName, candidate.Date, candidate.Time);
        candidates.push_back(std::move(candidate));
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.Date != b.Date ? a.Date > b.Date : a.Time > b.Time;
    });
    reason = "no copy of " + original + " in the trash was recorded by Trimora";
    bool restored = false;
    TFolder files, info;
    if (!candidates.empty() && !ring.Trash.OpenFolders(files, info, &reason, false)) candidates.clear();
    if (!candidates.empty()) ring.Trash.SweepLeftovers();
    for (const Candidate& candidate : candidates) {
        const std::string& name = candidate.Record.BackupName;
        const TFileStamp stamp = files.Stat(name);
        if (!stamp.Exists) {
            // Emptied from the trash meanwhile, or taken back by a restore
            // that was stopped before its record changed.
            ring.TrashRecord.Strike(candidate.Record);
            if (!AlreadyPutBack(entry, candidate.Record)) continue;
            restored = true;
            break;
        }
        if (stamp.IsLink || !stamp.IsRegular ||
            (candidate.Record.Size >= 0 && stamp.Size != candidate.Record.Size)) {
            reason = "the copy of " + original + " in the trash has changed since Trimora put it there";
            continue;
        }
        TFolder to;
        std::string toName;
        TFileStamp target;
        if (!PlaceOfOriginal(ring, entry, candidate.Record, to, toName, target, reason)) break;
        if (target.Exists && stamp.SameFile(target)) {
            ring.Trash.RemoveEntry(name);  // the file was never replaced
        } else if (target.Exists && !HoldsPredecessor(candidate.Record, to, toName, files.PathOf(name), reason)) {
            break;
        } else if (!ring.Trash.TakeBackEntry(name, to, toName, &reason)) {
            break;
        }
        ring.TrashRecord.Strike(candidate.Record);
        restored = true;
        break;
    }
    // A record that cannot be written now keeps its strikes for the next try.
    ring.TrashRecord.Flush(recordFile, false, nullptr);
    return restored || ring.Fail(reason);
}

bool RestoreNone(TRing&, const TFileEntry&) { return false; }

bool RemoveFromFolder(TRing& ring, const TFileEntry& entry) { return UseMoveFolders(ring, entry, true, false); }
bool RemoveFromRelFolder(TRing& ring, const TFileEntry& entry) { return UseMoveFolders(ring, entry, false, false); }
bool RemoveSuffixBackup(TRing& ring, const TFileEntry& entry) { return UseSuffixed(ring, entry, false); }
bool RemoveNone(TRing&, const TFileEntry&) { return false; }

using TRingMethod = bool (*)(TRing&, const TFileEntry&);
constexpr TRingMethod RestoreRing[5] = {RestoreFromFolder, RestoreFromRelFolder, RestoreFromSuffix,
                                        RestoreFromRecycleBin, RestoreNone};
constexpr TRingMethod RemovalRing[5] = {RemoveFromFolder, RemoveFromRelFolder, RemoveSuffixBackup, RemoveNone,
                                        RemoveNone};

// The methods of both rings by index, as the backup methods are named.
constexpr std::string_view RingMethodNames[5] = {"move", "move", "suffix", "trash", "none"};

// Runs the ring for one entry. The detail names the methods tried in ring
// order with why each failed; after a fall-back that worked it also names
// the one that did.
bool RunRingFor(TRing& ring, const TRingMethod (&methods)[5], int start, std::string_view doneBy,
                const TFileEntry& entry, std::string& detail) {
    ring.Reasons.clear();
    ring.Tried.clear();
    bool ok = false;
    for (int step = 0; step < 5 && !ok; ++step) {
        ring.Method = RingMethodNames[(start + step) % 5];
        ok = methods[(start + step) % 5](ring, entry);
    }
    std::string tried;
    for (const std::string& reason : ring.Reasons) tried += (tried.empty() ? "" : "; falling back to ") + reason;
    if (!ok)
        detail = tried.empty() ? "no backup method applies" : tried;
    else if (!tried.empty())
        detail = std::string(doneBy) + " " + std::string(ring.Method) + " after " + tried;
    return ok;
}

TRowSelection EntryOrAll(const TFileList& list, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.EntryList.size())
        return [](std::size_t) { return true; };
    return [index](std::size_t i) { return i == static_cast<std::size_t>(index); };
}

bool IsBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// The blocking form: results taken over as they come, events let through.
template <class Run>
void RunToTheEnd(TFileList& list, Run& run) {
    run.Start();
    while (!run.TakeResults()) {
        list.Callbacks.ProcessEvents();
        if (list.AbortRequested) run.Stop();
        run.WaitForResults(std::chrono::milliseconds(20));
    }
}

}  // namespace

struct TRingRun::Impl {
    struct TJob {
        TFileEntry Entry;  // as planned
        std::size_t Row = 0;
        bool Ok = false;
        std::string Detail;
        bool Done = false;
    };

    Impl(TFileList& owner, TRingKind ringKind) : List(owner), Kind(ringKind), Options(owner.Options) {}

    TFileList& List;
    const TRingKind Kind;
    TBatchOptions Options;  // normalised when the run was made
    int Start = 0;
    std::vector<TJob> Jobs;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::atomic<bool> Stopping{false};
    bool WorkerEnded = false;
    std::thread Worker;
    std::size_t Next = 0;
    TRunResult Result;
    bool Over = false;
    std::function<void()> ResultsReady;

    void Work() {
        TRing ring(Options);
        const auto& methods = Kind == TRingKind::Restore ? RestoreRing : RemovalRing;
        for (TJob& job : Jobs) {
            if (Stopping || List.AbortRequested) break;
            std::string detail;
            const bool ok = RunRingFor(ring, methods, Start, Kind == TRingKind::Restore ? "restored by" : "backup removed by",
                                       job.Entry, detail);
            {
                std::lock_guard lock(Mutex);
                job.Ok = ok;
                job.Detail = std::move(detail);
                job.Done = true;
            }
            Changed.notify_all();
            if (ResultsReady) ResultsReady();
        }
        ring.FlushTrashRecord();  // before the run counts as over
        {
            std::lock_guard lock(Mutex);
            WorkerEnded = true;
        }
        Changed.notify_all();
        if (ResultsReady) ResultsReady();
    }

    void Apply(TJob& job) {
        const std::size_t row =
            job.Entry.Id != 0 ? List.RowOf(job.Entry.Id, job.Row)
                              : (job.Row < List.EntryList.size() && List.EntryList[job.Row].Path() == job.Entry.Path()
                                     ? job.Row
                                     : TFileList::NoRow);
        if (row == TFileList::NoRow) return;
        TFileEntry& entry = List.EntryList[row];
        entry.BackedUp = false;
        entry.Detail = job.Detail;
        if (Kind == TRingKind::Restore)
            entry.Status = job.Ok ? TEntryStatus::Restored : TEntryStatus::RestoreFailed;
        else
            entry.Status = job.Ok ? TEntryStatus::BackupRemoved : TEntryStatus::BackupRemovalFailed;
        List.Callbacks.RedrawRows(row, row);
        List.Callbacks.EntryFinished(row, entry, job.Detail);
        ++Result.Processed;
    }

    void Join() {
        Stopping = true;
        if (Worker.joinable()) Worker.join();
    }

    bool TakeResults() {
        if (Over) return true;
        bool ended;
        {
            std::lock_guard lock(Mutex);
            ended = WorkerEnded;
        }
        for (;;) {
            {
                std::lock_guard lock(Mutex);
                if (Next >= Jobs.size() || !Jobs[Next].Done) break;
            }
            Apply(Jobs[Next++]);
        }
        if (Next < Jobs.size() && !ended) return false;
        Join();
        Result.Aborted = Next < Jobs.size() || List.AbortRequested;
        List.AbortRequested = false;
        // Sizes and times are read again for every entry: nothing counts as
        // compressed any more.
        List.UpdateItem(-1);
        List.Callbacks.RedrawAll();
        Over = true;
        return true;
    }
};

TRingRun::TRingRun(TFileList& list, TRingKind kind, const TRowSelection& concerned)
    : impl_(std::make_unique<Impl>(list, kind)) {
    list.AbortRequested = false;
    impl_->Start = RingStart(list.Options);
    impl_->Options = list.Options;
    for (std::size_t i = 0; i < list.EntryList.size(); ++i) {
        if (!concerned(i)) continue;
        // A file this program run restored already has nothing left to
        // restore (a first Restore All stopped part way, then a second one):
        // it stays "Restored".
        if (kind == TRingKind::Restore && list.EntryList[i].Status == TEntryStatus::Restored) continue;
        impl_->Jobs.push_back({list.EntryList[i], i, false, {}, false});
    }
}

TRingRun::~TRingRun() { impl_->Join(); }

void TRingRun::Start() {
    impl_->ResultsReady = ResultsReady;
    impl_->Worker = std::thread([this] { impl_->Work(); });
}

bool TRingRun::TakeResults() { return impl_->TakeResults(); }

void TRingRun::WaitForResults(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->Mutex);
    if (impl_->WorkerEnded || (impl_->Next < impl_->Jobs.size() && impl_->Jobs[impl_->Next].Done)) return;
    impl_->Changed.wait_for(lock, timeout);
}

void TRingRun::Stop() { impl_->Stopping = true; }
bool TRingRun::Over() const { return impl_->Over; }
TRunResult TRingRun::Result() const { return impl_->Result; }

void RestoreFiles(TFileList& list, std::ptrdiff_t index) {
    TRingRun run(list, TRingKind::Restore, EntryOrAll(list, index));
    RunToTheEnd(list, run);
}

void RestoreSelected(TFileList& list, const TRowSelection& isSelected) {
    TRingRun run(list, TRingKind::Restore, isSelected);
    RunToTheEnd(list, run);
    list.Callbacks.RowCountChanged(list.EntryList.size());
}

void RemBakFiles(TFileList& list, std::ptrdiff_t index) {
    TRingRun run(list, TRingKind::RemoveBackups, EntryOrAll(list, index));
    RunToTheEnd(list, run);
}

std::size_t AddRecordedOriginals(TFileList& list, const std::string& folderText) {
    std::string root = folderText;
    NormalizeFolder(root);
    std::set<std::string> listed;
    for (const TFileEntry& entry : list.EntryList) listed.insert(Normalized(entry.Folder) + entry.Name);
    std::size_t added = 0;
    const auto take = [&](const TBackupRecords& records, const std::function<std::string(const TBackupRecord&)>& backupOf) {
        for (const auto& [name, record] : records.All()) {
            if (!IsBelow(record.Original, root) || listed.count(record.Original) != 0) continue;
            std::error_code ec;
            if (fs::exists(fs::symlink_status(record.Original, ec))) continue;
            const TFileStamp backup = StampOf(backupOf(record));
            if (!backup.Exists || !backup.IsRegular) continue;
            TFileListing listing;
            listing.Name = NamePart(record.Original);
            listing.Size = backup.Size;
            listing.Modified = backup.ModifiedNs / 1000000000;
            list.AddFile(FolderPart(record.Original), listing);
            if (IsBelow(record.Original, root)) list.EntryList.back().Root = root;
            listed.insert(record.Original);
            ++added;
        }
    };
    // Every record below the folder, the links to folders not followed.
    std::vector<std::string> folders{root};
    std::set<std::string> movesRead;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        TBackupRecords records;
        if (TBackupRecords::Read(RecordFileIn(folder), records)) {
            take(records, [&](const TBackupRecord& record) { return folder + record.BackupName; });
            // Move folders elsewhere, as the folder's pointers name them.
            for (const auto& [name, pointer] : records.Pointers()) {
                const std::string move = Normalized(pointer.Where);
                TBackupRecords moved;
                if (!IsBelow(move, root) && movesRead.insert(move).second &&
                    TBackupRecords::Read(RecordFileIn(move), moved))
                    take(moved, [&](const TBackupRecord& record) { return move + record.BackupName; });
            }
        }
        std::error_code ec;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code statusError;
            if (fs::is_directory(it->symlink_status(statusError)))
                folders.push_back(folder + it->path().filename().string() + PathSeparator);
        }
    }
    // An absolute move folder and the trash keep records elsewhere.
    std::string move = list.Options.MoveFolder;
    if (IsAbsolutePath(move)) {
        NormalizeFolder(move);
        TBackupRecords records;
        if (!IsBelow(move, root) && TBackupRecords::Read(RecordFileIn(move), records))
            take(records, [&](const TBackupRecord& record) { return move + record.BackupName; });
    }
    if (const std::string data = DataFolder(); !data.empty()) {
        TBackupRecords records;
        TTrash trash;
        if (TBackupRecords::Read(data + std::string(TBackupRecords::TrashRecordFileName), records))
            take(records, [&](const TBackupRecord& record) { return trash.FileOf(record.BackupName); });
    }
    if (added > 0) {
        list.Callbacks.RowCountChanged(list.EntryList.size());
        list.ListModified = true;
    }
    return added;
}

bool SyncPreconditionHolds(const TBatchOptions& options) {
    return (options.CompressOptions & coOtherFolder) && (options.CompressOptions & coPreserveDirs) &&
           IsAbsolutePath(options.OtherFolder);
}

namespace {

// The mirror's side of one source file: copied when the mirror lacks it; in
// update mode replaced when the source is newer or differs in size, unless
// the mirror holds its compressed text. Both sides are open folders, so that
// nothing is read or written through a link below the site or the mirror.
void SyncOne(const TFolder& sourceFolder, const std::string& name, const TFolder& mirror,
             const std::string& mirrorPath, TSyncResult& result, const TSyncSettings& settings) {
    const std::string copy = mirrorPath + name;
    const auto fail = [&](std::string reason) {
        result.Failed.push_back(copy);
        result.FailureReasons.push_back(std::move(reason));
    };
    // A dry run makes no folder: the mirror may not be there yet.
    const TFileStamp target = mirror.IsOpen() ? mirror.Stat(name) : StampOf(copy);
    const bool compressed = settings.IsCompressed && settings.IsCompressed(sourceFolder.PathOf(name));
    // Copies keep the source's time (so that --update compares them), not
    // its extended attributes: a mirror is deployed elsewhere.
    const TCopyKeeps keeps{true, false};
    if (!target.Exists && !(compressed && settings.DryRun)) {
        if (settings.DryRun) return result.Copied.push_back(copy);
        std::string reason;
        const TCopyResult copied = CopyNoReplace(sourceFolder, name, mirror, name, &reason, keeps);
        if (copied == TCopyResult::Ok) result.Copied.push_back(copy);
        else if (copied == TCopyResult::Failed) fail(reason);
        return;
    }
    if (!settings.Update || compressed) return;
    // Nothing is written through a link, nor over what is not a file.
    if (target.IsLink) return fail(copy + " is a symbolic link now; nothing is written through it");
    if (!target.IsRegular) return;
    const TFileStamp stamp = sourceFolder.Stat(name);
    if (!stamp.Exists || (stamp.ModifiedNs <= target.ModifiedNs && stamp.Size == target.Size)) return;
    if (settings.DryRun) return result.Updated.push_back(copy);
    std::string reason;
    if (CopyReplacing(sourceFolder, name, mirror, name, &reason, keeps)) result.Updated.push_back(copy);
    else fail(reason);
}

bool Takes(const TSyncSettings& settings, const std::string& path) { return !settings.Takes || settings.Takes(path); }

bool IsSyncedName(const std::string& name) {
    return !IsTemporaryName(name) && name != TBackupRecords::RecordFileName;
}

// The mirror's folder for a source folder, made below the mirror's root
// (itself no link) and swept of what interrupted runs left there; not opened
// in a dry run, which writes nothing.
bool OpenMirror(const TBatchOptions& options, const std::string& mirror, const TSyncSettings& settings,
                TFolder& folder, std::string& reason) {
    if (settings.DryRun) return true;
    if (!TFolder::Open(options.OtherFolder, mirror, {true, false}, folder, reason)) return false;
    RemoveLeftoversIn(folder);
    return true;
}

}  // namespace

void SyncFolder(const TBatchOptions& options, const std::string& base, const std::string& root, TSyncResult& result,
                const TSyncSettings& settings) {
    // Depth first on an explicit stack. Links are neither followed nor
    // copied: what they point to may lie outside the site. The mirror itself
    // (when it lies below the base) is never entered, and its folders are
    // made without going through a link.
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const std::string mirrorPath = options.OtherFolder + folder.substr(std::min(base.size(), folder.size()));
        std::vector<std::string> subFolders;
        std::string reason;
        TFolder source, mirror;
        if (!TFolder::Open(base, folder, {}, source, reason)) continue;  // became a link: not read through
        bool mirrorReady = false, mirrorTried = false;
        std::error_code ec;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            if (statusError) continue;
            if (fs::is_directory(status)) {
                const std::string sub = folder + name + PathSeparator;
                if (!IsOwnFolder(options, sub) && Takes(settings, sub)) subFolders.push_back(sub);
                continue;
            }
            if (!fs::is_regular_file(status) || !IsSyncedName(name) || !Takes(settings, folder + name)) continue;
            if (result.StopRequested != nullptr && result.StopRequested->load()) {
                result.Stopped = true;
                return;
            }
            ++result.Visited;
            if (!mirrorTried) {
                mirrorTried = true;
                mirrorReady = OpenMirror(options, mirrorPath, settings, mirror, reason);
            }
            if (!mirrorReady) {
                result.Failed.push_back(mirrorPath + name);
                result.FailureReasons.push_back(reason);
                continue;
            }
            SyncOne(source, name, mirror, mirrorPath, result, settings);
        }
        // Keep the file system's order: the first sub-folder is visited first.
        folders.insert(folders.end(), subFolders.rbegin(), subFolders.rend());
    }
}

void SyncFile(const TBatchOptions& options, const std::string& base, const std::string& path, TSyncResult& result,
              const TSyncSettings& settings) {
    const std::string folder = FolderPart(path), name = NamePart(path);
    if (folder.size() < base.size() || folder.compare(0, base.size(), base) != 0 || !IsSyncedName(name) ||
        !Takes(settings, path))
        return;
    TFolder source, mirror;
    std::string reason;
    if (!TFolder::Open(base, folder, {}, source, reason)) return;
    const TFileStamp stamp = source.Stat(name);
    if (!stamp.Exists || stamp.IsLink || !stamp.IsRegular) return;
    const std::string mirrorPath = options.OtherFolder + folder.substr(base.size());
    if (!OpenMirror(options, mirrorPath, settings, mirror, reason)) {
        result.Failed.push_back(mirrorPath + name);
        result.FailureReasons.push_back(reason);
        return;
    }
    SyncOne(source, name, mirror, mirrorPath, result, settings);
}

TSyncResult::TSyncResult(TSyncResult&& other) noexcept
    : PreconditionMet(other.PreconditionMet), Stopped(other.Stopped), Copied(std::move(other.Copied)),
      Updated(std::move(other.Updated)), Failed(std::move(other.Failed)),
      FailureReasons(std::move(other.FailureReasons)), StopRequested(other.StopRequested),
      Visited(other.Visited.load()) {}

TSyncResult& TSyncResult::operator=(TSyncResult&& other) noexcept {
    PreconditionMet = other.PreconditionMet;
    Stopped = other.Stopped;
    Copied = std::move(other.Copied);
    Updated = std::move(other.Updated);
    Failed = std::move(other.Failed);
    FailureReasons = std::move(other.FailureReasons);
    StopRequested = other.StopRequested;
    Visited = other.Visited.load();
    return *this;
}

TSyncRun::TSyncRun(TFileList& list, TSyncSettings settings) : list_(list), settings_(std::move(settings)) {
    list.AbortRequested = false;
    if (!SyncPreconditionHolds(list.Options)) return;
    result_.PreconditionMet = true;
    NormalizeFolder(list.Options.OtherFolder);
    options_ = list.Options;
    base_ = settings_.Base.empty() ? CommonFolder(list.EntryList) : settings_.Base;
    result_.StopRequested = &stop_;
}

TSyncRun::~TSyncRun() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void TSyncRun::Start() {
    worker_ = std::thread([this] {
        if (result_.PreconditionMet && !base_.empty()) SyncFolder(options_, base_, base_, result_, settings_);
        ended_ = true;
        if (Finished) Finished();
    });
}

bool TSyncRun::TakeResults() {
    if (list_.AbortRequested) stop_ = true;
    if (!ended_) return false;
    if (worker_.joinable()) worker_.join();
    list_.AbortRequested = false;
    return true;
}

void TSyncRun::WaitForResults(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ended_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TSyncRun::Stop() { stop_ = true; }
std::size_t TSyncRun::Visited() const { return result_.Visited.load(); }
const TSyncResult& TSyncRun::Result() const { return result_; }

TSyncResult TSyncRun::TakeResult() {
    TSyncResult result = std::move(result_);
    result.StopRequested = nullptr;
    return result;
}

TSyncResult SyncDirectories(TFileList& list, const TSyncSettings& settings) {
    TSyncRun run(list, settings);
    RunToTheEnd(list, run);
    return run.TakeResult();
}

}  // namespace trimora
