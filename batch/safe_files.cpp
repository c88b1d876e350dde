/*
 * Records file metadata in TFileStamp, holds exclusive locks on folders, and writes or deletes
 * files by their content. On POSIX, stamps come from fstatat, first without following a link and
 * then following it. The folder lock keeps an flock on an open directory descriptor and checks
 * that this descriptor still names the path. On Windows, stamps come from std::filesystem, and the
 * lock only records the folder without locking anything. WriteDurably deletes the file for empty
 * text and otherwise passes the bytes to WriteFileReplacing.
 */
#include "safe_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_io.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {

}  // namespace

#ifndef _WIN32

namespace {
void FillStamp(const struct stat& info, TFileStamp& stamp) {
    stamp.Exists = true;
    stamp.IsRegular = S_ISREG(info.st_mode);
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    // The seconds are widened to 64 bits before scaling, so tv_sec 2 with tv_nsec 5 gives
    // 2000000005.
    stamp.ModifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    stamp.Mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    stamp.Owner = info.st_uid;
    stamp.Group = info.st_gid;
}
}  // namespace

TFileStamp StampAt(int folder, const char* name) {
    TFileStamp stamp;
    struct stat info {};
    // A missing entry returns the stamp unchanged.
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return stamp;
    // For a link, IsLink is kept and the stat is repeated following the link, so the other fields
    // describe the target.
    if (S_ISLNK(info.st_mode)) {
        stamp.IsLink = true;
        if (::fstatat(folder, name, &info, 0) != 0) {
            stamp.Exists = true;  // a dangling link
            return stamp;
        }
    }
    FillStamp(info, stamp);
    return stamp;
}

TFileStamp StampOf(const std::string& path) { return StampAt(AT_FDCWD, path.c_str()); }

bool IsReadOnlyFile(const std::string& path, const TFileStamp& stamp) {
    // Root may write anything: the owner's write bit is what the user set.
    return (stamp.Mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The descriptor of other is set to -1 so that its own Release later leaves the moved lock open.
TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        folder_ = std::move(other.folder_);
        other.fd_ = -1;
    }
    return *this;
}

bool TFolderLock::Acquire(const std::string& folder, bool wait, bool create) {
    Release();
    const std::string path = WithoutTrailingSeparator(folder);
    // Only create mode loops, because only then can a folder removed by the previous holder be
    // made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (create) ForceFolders(folder);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int result;
        do {
            // Without wait, LOCK_NB makes a held lock fail at once. An interrupted wait is
            // retried.
            result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd);
            return false;
        }
        // The last holder may have removed the folder (it was empty): the
        // lock is then on a folder nobody else will see.
        struct stat locked {}, now {};
        // The lock counts only if the locked descriptor and the path now share device and inode.
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &now) == 0 && locked.st_dev == now.st_dev &&
            locked.st_ino == now.st_ino) {
            fd_ = fd;
            folder_ = folder;
            return true;
        }
        ::flock(fd, LOCK_UN);
        ::close(fd);
        // Without create, a folder that was removed or replaced is a failure.
        if (!create) return false;
    }
    return false;
}

void TFolderLock::Release() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    folder_.clear();
}

#else  // Windows: the standard library only.

TFileStamp StampOf(const std::string& path) {
    TFileStamp stamp;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return stamp;
    stamp.Exists = true;
    stamp.IsLink = fs::is_symlink(status);
    stamp.IsRegular = fs::is_regular_file(fs::status(path, ec));
    stamp.Size = static_cast<std::int64_t>(fs::file_size(path, ec));
    stamp.ModifiedNs = fs::last_write_time(path, ec).time_since_epoch().count();
    stamp.Mode = static_cast<std::uint32_t>(status.permissions());
    // Inode holds a hash of the canonical path, so it identifies the path rather than the file.
    stamp.Inode = std::hash<std::string>{}(fs::weakly_canonical(path, ec).string());
    return stamp;
}
bool IsReadOnlyFile(const std::string&, const TFileStamp& stamp) {
    return (stamp.Mode & static_cast<std::uint32_t>(fs::perms::owner_write)) == 0;
}
TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
    folder_ = std::move(other.folder_);
    return *this;
}
// Always succeeds; fd_ 0 only marks the lock as held.
bool TFolderLock::Acquire(const std::string& folder, bool, bool) {
    folder_ = folder;
    fd_ = 0;
    return true;
}
void TFolderLock::Release() noexcept { fd_ = -1; }

#endif

bool WriteDurably(const std::string& path, std::string_view text, std::string* error) {
    // Empty text deletes the file. A missing file leaves ec clear and counts as success.
    if (text.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec && error != nullptr) *error = "Cannot delete " + path + " (" + ec.message() + ")";
        return !ec;
    }
    std::string reason;
    if (WriteFileReplacing(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &reason))
        return true;
    if (error != nullptr) *error = "Cannot write " + path + " (" + reason + ")";
    return false;
}

}  // namespace trimora
