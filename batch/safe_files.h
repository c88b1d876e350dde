#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trimora {

class TFolder;

// What a file looked like when it was looked at: enough to tell whether it
// is still the same file with the same data.
struct TFileStamp {
    bool Exists = false;
    bool IsLink = false;        // the path itself is a symbolic link
    bool IsRegular = false;     // after following a link
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::uint32_t Mode = 0;     // permission bits
    std::uint32_t Owner = 0, Group = 0;

    bool SameFile(const TFileStamp& other) const noexcept {
        return Exists && other.Exists && Device == other.Device && Inode == other.Inode;
    }
    // Same file, not written to since.
    bool Unchanged(const TFileStamp& other) const noexcept {
        return SameFile(other) && Size == other.Size && ModifiedNs == other.ModifiedNs;
    }
};
TFileStamp StampOf(const std::string& path);
// The same for a name in the folder open as `folder` (AT_FDCWD: the
// current folder).
TFileStamp StampAt(int folder, const char* name);

// True when the file may not be written by its owner (a read-only file), or
// by this process.
bool IsReadOnlyFile(const std::string& path, const TFileStamp& stamp);

// An exclusive lock on a folder, between the threads and the processes that
// change what the folder keeps (backup records and the backups they name).
// Held from construction until release or destruction.
class TFolderLock {
public:
    TFolderLock() = default;
    TFolderLock(TFolderLock&& other) noexcept : fd_(other.fd_), folder_(std::move(other.folder_)) { other.fd_ = -1; }
    TFolderLock& operator=(TFolderLock&& other) noexcept;
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    ~TFolderLock() { Release(); }

    // Locks the folder; waits for another holder unless wait is false.
    // Answers false when it could not (or, without waiting, when another
    // holds it). A folder removed by the holder before it let go is made
    // again when create is set (else the lock fails).
    bool Acquire(const std::string& folder, bool wait = true, bool create = false);
    // Locks an open folder. False also when the folder was removed before
    // the lock was had: the caller opens it again.
    bool Acquire(const TFolder& folder, bool wait = true);
    void Release() noexcept;
    bool Held() const noexcept { return fd_ >= 0; }
    const std::string& Folder() const noexcept { return folder_; }

private:
    int fd_ = -1;
    std::string folder_;
};

// How a written file is made: whose owner and permission bits it takes.
struct TWriteModel {
    // Keep the owner, group and permission bits of the file being replaced.
    bool KeepExisting = true;
    // Group and other may have no more access than on this file (a mirror
    // copy is never more readable than its source); 0: no limit.
    std::uint32_t LimitToMode = 0;
};

// Writes a small file whole or not at all, its data on the disk before it
// replaces the old one (records and lists). An empty text removes the file.
bool WriteDurably(const std::string& path, std::string_view text, std::string* error = nullptr);

// The folders of a run's writes: each one's leftovers of interrupted runs
// (temporary files of processes that are gone) are removed the first time
// the run writes there.
class TLeftoverSweep {
public:
    void Sweep(const TFolder& folder);

private:
    std::mutex mutex_;
    std::set<std::string> swept_;
};

}  // namespace trimora
