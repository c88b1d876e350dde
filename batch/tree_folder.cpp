/*
 * Opens the folders of a tree by descriptor, one component at a time from a root, and refuses any
 * symbolic link below that root; every other operation here then works on names relative to those
 * descriptors. TFolder shares one descriptor through a shared TDescriptor, which closes it when
 * the last copy goes. Copies follow one path: CreateTemporary makes a name in the target folder,
 * CopyToTemporary fills it (bytes, mode, attributes, times, fdatasync, close), and a link or
 * rename puts it in place; on any failure the temporary is unlinked. TStagedWrite holds such a
 * temporary between Stage and Commit or Discard, and its destructor discards what was never
 * committed.
 */
#include "tree_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "paths.h"

namespace trimora {

// Owns exactly one descriptor. Copying is deleted, so it is shared only through TFolder's shared
// pointer, and the destructor closes it once. A negative Fd is never closed.
struct TFolder::TDescriptor {
    explicit TDescriptor(int fd) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    const int Fd;
};

namespace {

// The system's text for an errno code, used in every error message below.
std::string Reason(int code) { return std::strerror(code); }

std::string LinkRefusal(const std::string& path) {
    return WithoutTrailingSeparator(path) + " is a symbolic link; nothing is written through it";
}

// One folder below an open one, never through a link. Answers the open
// folder or -1 with errno set; ELOOP stands for a link.
int OpenBelow(int at, const std::string& name) {
    // O_NOFOLLOW makes a link in the last component fail, and O_DIRECTORY refuses anything that is
    // not a folder. Any errno other than ENOTDIR, such as ENOENT or ELOOP, reaches the caller
    // unchanged.
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOTDIR) return fd;
    // O_NOFOLLOW on a link may also read as "not a folder".
    struct stat info {};
    // Separates a link from a plain file of that name, so that StepInto can name the link in its
    // refusal.
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) errno = ELOOP;
    else errno = ENOTDIR;
    return -1;
}

// Opens (and with create makes) the folder `name` below `at`, whose path is
// `path`; -1 with the reason.
int StepInto(int at, const std::string& name, const std::string& path, bool create, std::string& error) {
    // Each round tries to open the folder and, on ENOENT with create, makes it. The next round
    // then opens it. An EEXIST from mkdirat means another process made it first, and it is
    // accepted the same way. Example: round one gets ENOENT and makes the folder, round two opens
    // it. After four rounds without an open, a general error is given.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = OpenBelow(at, name);
        if (fd >= 0) return fd;
        const int code = errno;
        if (code == ELOOP) {
            error = LinkRefusal(path);
            return -1;
        }
        if (code == ENOTDIR) {
            error = "Cannot create the folder " + path + " (a file has that name)";
            return -1;
        }
        // Any other error, or a missing folder without create, ends the walk here.
        if (code != ENOENT || !create) {
            error = "Cannot open the folder " + path + " (" + Reason(code) + ")";
            return -1;
        }
        // The 0777 mode is still trimmed by the process umask.
        if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "Cannot create the folder " + path + " (" + Reason(errno) + ")";
            return -1;
        }
    }
    error = "Cannot open the folder " + path;
    return -1;
}

// Only the name part is kept, because the file is created relative to the folder's descriptor.
std::string TemporaryName() { return NamePart(TemporaryNameBeside("x")); }

// Creates a temporary file in the folder; -1 with the reason.
int CreateTemporary(const TFolder& folder, std::string& name, mode_t mode, std::string& error) {
    // O_EXCL makes a taken name fail with EEXIST, and then a new name is drawn, up to 16 times.
    // Any other error stops at once. O_NOFOLLOW keeps a link under that name from being followed.
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = TemporaryName();
        const int fd = ::openat(folder.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = Reason(errno);
            return -1;
        }
    }
    error = "no temporary name is free";
    return -1;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::string& error) {
    // Tests make the disk seem full after so many bytes.
    const std::int64_t failAfter = WriteFailureAfterForTesting();
    // With a non-negative failure value below size, only that many bytes are written before ENOSPC
    // is reported. Example: failAfter 10 and size 100 writes 10 bytes, then fails. A negative
    // value means no limit.
    const std::size_t writable =
        failAfter >= 0 && static_cast<std::uint64_t>(failAfter) < size ? static_cast<std::size_t>(failAfter) : size;
    for (std::size_t done = 0; done < size;) {
        if (done >= writable) {
            error = Reason(ENOSPC);
            return false;
        }
        // Writes only up to writable. A write that returns 0 is reported as ENOSPC, so the loop
        // cannot spin.
        const ::ssize_t wrote = ::write(fd, data + done, writable - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = Reason(wrote < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Copies every byte of one open file into another.
bool CopyBytes(int from, int to, std::string& error) {
    if (TakeInjectedCopyFailure()) {
        error = Reason(ENOSPC);
        return false;
    }
    // Starts with copy_file_range in chunks of up to 1 GiB; a return of 0 means the source is at
    // its end. Both calls use and advance the file offsets, so when EXDEV, ENOSYS, EINVAL or
    // EOPNOTSUPP switch the copy to plain read and write, the copy goes on where copy_file_range
    // stopped.
    bool plain = false;
    for (;;) {
        if (!plain) {
            const ::ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
            if (copied > 0) continue;
            if (copied == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                error = Reason(errno);
                return false;
            }
            plain = true;
        }
        // A 64 KiB buffer on the stack, refilled each round.
        std::uint8_t buffer[1 << 16];
        const ::ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = Reason(errno);
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(to, buffer, static_cast<std::size_t>(got), error)) return false;
    }
}

// Opens a regular file of the folder for reading; -1 with the reason.
int OpenRegular(const TFolder& folder, std::string_view name, bool follow, struct stat& info, std::string& error) {
    // O_NONBLOCK and O_NOCTTY keep a FIFO or terminal from blocking or attaching before fstat
    // refuses it. Without follow, a link fails with ELOOP, which is reported as a symbolic link.
    const std::string text(name);
    const int fd = ::openat(folder.Fd(), text.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = "Cannot open file " + folder.PathOf(name) + " (" + (errno == ELOOP ? "a symbolic link" : Reason(errno)) + ")";
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "Cannot open file " + folder.PathOf(name) + " (not a regular file)";
        return -1;
    }
    return fd;
}

// A copy of an open file under a temporary name in `to`, its data on the
// disk; answers the temporary name, or empty with the reason.
std::string CopyToTemporary(int source, const struct stat& info, const TFolder& to, const TCopyKeeps& keeps,
                            std::string& error) {
    std::string temporary;
    // Created as 0600, so no one else can read the partial copy. The source's bits are applied
    // only after the bytes are written.
    const int fd = CreateTemporary(to, temporary, 0600, error);
    if (fd < 0) return {};
    bool ok = CopyBytes(source, fd, error) && ::fchmod(fd, info.st_mode & 07777) == 0;
    if (ok && keeps.Attributes) ok = CopyExtendedAttributes(source, fd, &error);
    // The times are set after the last write, since writing would change the modification time
    // again.
    if (ok && keeps.Time) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ok = ::futimens(fd, times) == 0;
        if (!ok) error = Reason(errno);
    }
    if (ok && ::fdatasync(fd) != 0) {
        ok = false;
        error = Reason(errno);
    }
    // A failed close counts only when all else succeeded, so the first reason is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = Reason(errno);
    }
    if (!ok) {
        ::unlinkat(to.Fd(), temporary.c_str(), 0);
        return {};
    }
    return temporary;
}

mode_t ProcessUmask() {
    // The umask can only be read by setting it, so it is set to 022 and put back at once. The
    // static caches the value read on the first call, and later umask changes are not seen.
    static const mode_t mask = [] {
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

}  // namespace

// -1 for a folder that is not open.
int TFolder::Fd() const noexcept { return fd_ ? fd_->Fd : -1; }

bool TFolder::Open(const std::string& rootText, const std::string& folderText, const TFolderOpening& how,
                   TFolder& result, std::string& error) {
    // Reset first, so on any failure the result is left closed.
    result = TFolder();
    std::string root = rootText, folder = folderText;
    NormalizeFolder(root);
    NormalizeFolder(folder);
    // After normalizing, the folder's text must begin with the root's text.
    if (root.empty() || folder.compare(0, root.size(), root) != 0) {
        error = folder + " is not below " + root;
        return false;
    }
    const std::string rootPath = WithoutTrailingSeparator(root);
    int fd = -1;
    // The root "/" has no parent, so it is opened directly.
    if (rootPath.size() == 1 && IsPathSeparator(rootPath[0])) {
        fd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) error = "Cannot open the folder " + root + " (" + Reason(errno) + ")";
    } else {
        // What lies above the root is the user's: links there are followed.
        const std::string parent = FolderPart(rootPath);
        const std::string name = NamePart(rootPath);
        if (how.Create && !parent.empty()) ForceFolders(parent);
        // An empty parent means a relative root name, which is resolved from the current folder.
        const int above = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (above < 0) {
            error = "Cannot open the folder " + (parent.empty() ? std::string(".") : parent) + " (" + Reason(errno) + ")";
            return false;
        }
        if (how.RootMayBeLink) {
            struct stat info {};
            // fstatat with flags 0 follows a link, so a root given as a link to a folder counts as
            // present. The result of mkdirat is ignored because the open that follows reports any
            // failure.
            if (::fstatat(above, name.c_str(), &info, 0) != 0 && errno == ENOENT && how.Create)
                ::mkdirat(above, name.c_str(), 0777);
            fd = ::openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) error = "Cannot open the folder " + root + " (" + Reason(errno) + ")";
        } else {
            // With RootMayBeLink off, StepInto refuses a link at the root itself.
            fd = StepInto(above, name, root, how.Create, error);
        }
        ::close(above);
    }
    if (fd < 0) return false;
    // Below the root no link is followed.
    std::string path = root;
    // Steps through each component after the root, opening each from the previous descriptor and
    // then closing that one. path grows by each name and a separator, so errors name the folder
    // reached. Example: root "/a/" and folder "/a/b/c/" step into "b", then "c". "." is skipped,
    // and ".." is refused because it would climb back toward or above the root.
    for (std::size_t start = root.size(); start < folder.size();) {
        std::size_t end = start;
        while (end < folder.size() && !IsPathSeparator(folder[end])) ++end;
        const std::string name = folder.substr(start, end - start);
        path += name;
        path += PathSeparator;
        start = end + 1;
        if (name == ".") continue;
        if (name == "..") {
            ::close(fd);
            error = folder + " climbs out of " + root;
            return false;
        }
        const int next = StepInto(fd, name, path, how.Create, error);
        ::close(fd);
        if (next < 0) return false;
        fd = next;
    }
    // Ownership of the final descriptor passes to the shared TDescriptor; path_ is the normalized
    // folder text.
    result.fd_ = std::make_shared<const TDescriptor>(fd);
    result.path_ = folder;
    return true;
}

bool TFolder::Child(std::string_view name, bool create, TFolder& result, std::string& error) const {
    result = TFolder();
    const std::string text(name);
    // The same one-component StepInto as Open, so a link under name is refused.
    const int fd = StepInto(Fd(), text, path_ + text + PathSeparator, create, error);
    if (fd < 0) return false;
    result.fd_ = std::make_shared<const TDescriptor>(fd);
    result.path_ = path_ + text + PathSeparator;
    return true;
}

TFileStamp TFolder::Stat(std::string_view name) const { return StampAt(Fd(), std::string(name).c_str()); }

TFileStamp TFolder::Self() const { return StampAt(Fd(), "."); }

// Reads the descriptor's link under /proc/self/fd. A length that fills the buffer may be cut
// short, and a text that does not start with '/' is not a path, so both give empty.
std::string TFolder::RealPath() const {
    if (!IsOpen()) return {};
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(Fd());
    const ::ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    NormalizeFolder(path);
    return path;
}

bool TFolder::StillThere() const {
    struct stat info {};
    // A folder removed while it is held open keeps its descriptor but reports zero links.
    return IsOpen() && ::fstat(Fd(), &info) == 0 && info.st_nlink > 0;
}

// Each prefix of the path is checked with lstat from the top, and the last one that is a link
// wins. Example: with /home a link, "/home/u/x" gives "/home". The empty prefix before a leading
// separator is skipped.
std::string DeepestLinkIn(const std::string& pathText) {
    const std::string path = WithoutTrailingSeparator(pathText);
    std::string deepest, walked;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        walked = path.substr(0, end);
        start = end + 1;
        struct stat info {};
        if (!walked.empty() && ::lstat(walked.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) deepest = walked;
    }
    return deepest;
}

bool RenameIn(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
              std::string* error) {
    const std::string source(fromName), target(toName);
    // renameat replaces an existing target in a single step.
    if (::renameat(from.Fd(), source.c_str(), to.Fd(), target.c_str()) == 0) return true;
    if (error != nullptr) *error = "Cannot replace " + to.PathOf(toName) + " (" + Reason(errno) + ")";
    return false;
}

bool RemoveIn(const TFolder& folder, std::string_view name, std::string* error, bool missingOk) {
    const std::string text(name);
    // unlinkat with flags 0 never removes a folder.
    if (::unlinkat(folder.Fd(), text.c_str(), 0) == 0 || (missingOk && errno == ENOENT)) return true;
    if (error != nullptr) *error = "Cannot delete " + folder.PathOf(name) + " (" + Reason(errno) + ")";
    return false;
}

void RemoveFolderIfEmptyIn(const TFolder& parent, std::string_view name) {
    const std::string text(name);
    ::unlinkat(parent.Fd(), text.c_str(), AT_REMOVEDIR);  // refused unless empty
}

ReadResult ReadWholeIn(const TFolder& folder, std::string_view name, std::vector<std::uint8_t>& data, bool follow) {
    data.clear();
    const std::string text(name);
    // Without follow, a link fails with ELOOP and is answered as NotRegular, like any file that is
    // not regular.
    const int fd = ::openat(folder.Fd(), text.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : errno == ELOOP ? ReadResult::NotRegular : ReadResult::CannotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::NotRegular;
    }
    ReadResult result = ReadResult::Ok;
    try {
        // The first size comes from fstat, but the loop reads until end of file. A file that grew
        // is read whole, and one that shrank is trimmed by the final resize.
        data.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        for (;;) {
            // Example: st_size is 100 but the file now holds 150. The first read fills 100, so the
            // vector grows to 65636; the next read gets 50, then 0, and the resize leaves 150.
            if (done == data.size()) data.resize(done + 65536);  // it grew meanwhile
            const ::ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result = ReadResult::ReadError;
                break;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        data.resize(done);
    } catch (const std::bad_alloc&) {
        result = ReadResult::ReadError;
    }
    ::close(fd);
    if (result != ReadResult::Ok) data.clear();
    return result;
}

TCopyResult LinkNoReplace(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                          std::string* error) {
    const std::string source(fromName), target(toName);
    if (TakeInjectedCopyFailure()) {
        if (error != nullptr) *error = "Cannot create file " + to.PathOf(toName) + " (" + Reason(ENOSPC) + ")";
        return TCopyResult::Failed;
    }
    // linkat without AT_SYMLINK_FOLLOW gives a second name to a link itself rather than to its
    // target, and it never replaces a taken name.
    if (::linkat(from.Fd(), source.c_str(), to.Fd(), target.c_str(), 0) == 0) return TCopyResult::Ok;
    const int code = errno;
    if (error != nullptr)
        *error = code == EEXIST ? to.PathOf(toName) + " exists already"
                                : "Cannot create file " + to.PathOf(toName) + " (" + Reason(code) + ")";
    // These codes mean the two names cannot share data, so NotLinkable lets the caller fall back
    // to a copy.
    if (code == EXDEV || code == EPERM || code == EMLINK || code == ENOTSUP || code == ENOSYS)
        return TCopyResult::NotLinkable;
    return code == EEXIST ? TCopyResult::TargetExists : TCopyResult::Failed;
}

TCopyResult CopyNoReplace(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                          std::string* error, const TCopyKeeps& keeps) {
    const auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return TCopyResult::Failed;
    };
    // Only saves copying when the name is already taken; the linkat below still refuses a name
    // taken meanwhile.
    if (to.Stat(toName).Exists) {
        if (error != nullptr) *error = to.PathOf(toName) + " exists already";
        return TCopyResult::TargetExists;
    }
    struct stat info {};
    std::string reason;
    const int source = OpenRegular(from, fromName, false, info, reason);
    if (source < 0) return fail(reason);
    const std::string temporary = CopyToTemporary(source, info, to, keeps, reason);
    ::close(source);
    if (temporary.empty()) return fail("Cannot create file " + to.PathOf(toName) + " (" + reason + ")");
    // A hard link refuses a name that is taken, so nothing is ever replaced;
    // where there are no hard links a rename that refuses does the same.
    const std::string target(toName);
    TCopyResult result = TCopyResult::Ok;
    // After a link succeeds, the temporary is just a second name and is unlinked below, leaving
    // the target. If linking fails for a reason other than EEXIST, renameat2 with RENAME_NOREPLACE
    // moves the temporary instead. That success returns at once, since no temporary is left. The
    // error text uses linkat's code, not renameat2's.
    if (::linkat(to.Fd(), temporary.c_str(), to.Fd(), target.c_str(), 0) != 0) {
        const int code = errno;
        if (code == EEXIST) {
            result = TCopyResult::TargetExists;
            if (error != nullptr) *error = to.PathOf(toName) + " exists already";
        } else if (::renameat2(to.Fd(), temporary.c_str(), to.Fd(), target.c_str(), RENAME_NOREPLACE) == 0) {
            return TCopyResult::Ok;
        } else {
            result = errno == EEXIST ? TCopyResult::TargetExists : TCopyResult::Failed;
            if (error != nullptr)
                *error = result == TCopyResult::TargetExists
                             ? to.PathOf(toName) + " exists already"
                             : "Cannot create file " + to.PathOf(toName) + " (" + Reason(code) + ")";
        }
    }
    ::unlinkat(to.Fd(), temporary.c_str(), 0);
    return result;
}

bool CopyReplacing(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                   std::string* error, const TCopyKeeps& keeps) {
    const auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    // Checked before copying, so a link or a non-regular target is refused before any work is
    // done.
    const TFileStamp existing = to.Stat(toName);
    if (existing.IsLink) return fail(LinkRefusal(to.PathOf(toName)));
    if (existing.Exists && !existing.IsRegular) return fail("Cannot replace " + to.PathOf(toName) + " (not a file)");
    struct stat info {};
    std::string reason;
    const int source = OpenRegular(from, fromName, false, info, reason);
    if (source < 0) return fail(reason);
    std::string temporary = CopyToTemporary(source, info, to, keeps, reason);
    ::close(source);
    if (temporary.empty()) return fail("Cannot create file " + to.PathOf(toName) + " (" + reason + ")");
    if (existing.Exists) {
        // The file keeps its owner and permission bits.
        const int fd = ::openat(to.Fd(), temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // If the full owner cannot be set, the group alone is tried; -1 leaves the owner
            // unchanged. Failures here are ignored and do not stop the copy.
            if (::fchown(fd, existing.Owner, existing.Group) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), existing.Group);
            (void)::fchmod(fd, existing.Mode);
            ::close(fd);
        }
    }
    // The rename replaces the target in a single step. If it fails, the temporary is removed and
    // the target stays as it was.
    if (!RenameIn(to, temporary, to, toName, &reason)) {
        ::unlinkat(to.Fd(), temporary.c_str(), 0);
        return fail(reason);
    }
    return true;
}

bool SeparateIn(const TFolder& folder, std::string_view name, std::string* error) {
    struct stat info {};
    const std::string text(name);
    // A file with at most one name already has its own data. A link, stat without following,
    // counts as one name as well.
    if (::fstatat(folder.Fd(), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_nlink <= 1) return true;
    std::string reason;
    const int source = OpenRegular(folder, name, false, info, reason);
    if (source >= 0) {
        // The empty braces build TCopyKeeps with its defaults, so times and attributes are kept.
        // The rename points this name at the new copy, and the other names keep the old data.
        const std::string temporary = CopyToTemporary(source, info, folder, {}, reason);
        ::close(source);
        if (!temporary.empty() && RenameIn(folder, temporary, folder, name, &reason)) return true;
        if (!temporary.empty()) ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    }
    if (error != nullptr) *error = "Cannot create file " + folder.PathOf(name) + " (" + reason + ")";
    return false;
}

bool WriteDurablyIn(const TFolder& folder, std::string_view name, std::string_view text, std::string* error,
                    bool sync) {
    // An empty text removes the file, and a missing file counts as done.
    if (text.empty()) return RemoveIn(folder, name, error, true);
    const TFileStamp existing = folder.Stat(name);
    std::string reason, temporary;
    const int fd = CreateTemporary(folder, temporary, 0666, reason);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), reason);
        // A regular, non-link file already there passes on its bits. A new file gets 0666 trimmed
        // by the umask.
        if (ok && existing.Exists && existing.IsRegular && !existing.IsLink) (void)::fchmod(fd, existing.Mode);
        // With sync, the data reaches the disk before the rename makes it the file, so a crash
        // leaves either the old text or the new one.
        if (ok && sync && ::fdatasync(fd) != 0) {
            ok = false;
            reason = Reason(errno);
        }
        if (::close(fd) != 0 && ok) {
            ok = false;
            reason = Reason(errno);
        }
        if (ok) ok = RenameIn(folder, temporary, folder, name, &reason);
        if (!ok) ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    }
    if (!ok && error != nullptr) *error = "Cannot write " + folder.PathOf(name) + " (" + reason + ")";
    return ok;
}

void RemoveLeftoversIn(const TFolder& folder) {
    // A second descriptor of the folder, because fdopendir takes ownership of its descriptor and
    // closedir closes it; the folder's own descriptor stays open.
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    // Names are gathered first and removed only after the listing is closed, so the removals do
    // not disturb readdir.
    std::vector<std::string> leftovers;
    while (const dirent* item = ::readdir(listing))
        if (IsLeftoverTemporary(item->d_name)) leftovers.emplace_back(item->d_name);
    ::closedir(listing);
    for (const std::string& name : leftovers) {
        struct stat info {};
        // Only regular files are removed, never a link or a folder that has a matching name.
        if (::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(folder.Fd(), name.c_str(), 0);
    }
}

// The staged writes and the locks of open folders.

bool TStagedWrite::Stage(const TFolder& folder, std::string_view name, const std::uint8_t* data, std::size_t size,
                         const TWriteModel& model, std::string& error) {
    // Any file staged earlier by this object is removed first.
    Discard();
    const std::string target(name);
    const TFileStamp existing = folder.Stat(name);
    if (existing.IsLink) {
        error = LinkRefusal(folder.PathOf(name));
        return false;
    }
    if (existing.Exists && !existing.IsRegular) {
        error = "Cannot create file " + folder.PathOf(name) + " (not a regular file)";
        return false;
    }
    std::string temporary, reason;
    const int fd = CreateTemporary(folder, temporary, 0600, reason);
    if (fd < 0) {
        error = "Cannot create file " + folder.PathOf(name) + " (" + reason + ")";
        return false;
    }
    // The fields are set before writing, so every failure below can remove the temporary through
    // Discard.
    folder_ = folder;
    name_ = target;
    temporary_ = temporary;
    const auto failed = [&](const std::string& why) {
        error = "Cannot write file " + folder.PathOf(name) + " (" + why + ")";
        ::close(fd);
        Discard();
        return false;
    };
    if (!WriteAll(fd, data, size, reason)) return failed(reason);
    mode_t mode;
    const bool keep = model.KeepExisting && existing.Exists;
    if (keep) {
        mode = existing.Mode;
        // The owner and group stay where the system allows (as root, or a
        // group the user belongs to); the bits are set after, as chown may
        // clear set-id bits.
        if (::fchown(fd, existing.Owner, existing.Group) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), existing.Group);
    } else {
        // The mode a newly created file would get.
        mode = 0666 & ~ProcessUmask();
    }
    // The owner bits and the set-id bits always pass the limit. Example: mode 0666 with
    // LimitToMode 0640 gives 0666 & 06740 = 0640.
    if (model.LimitToMode != 0) mode &= static_cast<mode_t>(model.LimitToMode) | S_IRWXU | S_ISUID | S_ISGID;
    if (::fchmod(fd, mode) != 0) return failed(Reason(errno));
    if (keep) {
        // Its extended attributes and ACL too, or the file is not replaced.
        const int old = ::openat(folder.Fd(), target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (old < 0) return failed(Reason(errno));
        const bool kept = CopyExtendedAttributes(old, fd, &reason);
        ::close(old);
        if (!kept) return failed(reason);
    }
    // Stage never calls fdatasync itself; a failed close discards the file.
    if (::close(fd) != 0) {
        error = "Cannot write file " + folder.PathOf(name) + " (" + Reason(errno) + ")";
        Discard();
        return false;
    }
    return true;
}

bool TStagedWrite::Commit(std::string& error) {
    // With nothing pending there is nothing to rename, so this succeeds.
    if (temporary_.empty()) return true;
    std::string reason;
    if (!RenameIn(folder_, temporary_, folder_, name_, &reason)) {
        error = reason;
        Discard();
        return false;
    }
    // Cleared so that Discard and the destructor never unlink a name that is no longer this
    // object's.
    temporary_.clear();
    return true;
}

void TStagedWrite::Discard() noexcept {
    if (temporary_.empty()) return;
    ::unlinkat(folder_.Fd(), temporary_.c_str(), 0);
    temporary_.clear();
}

TStagedWrite::TStagedWrite(TStagedWrite&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::move(other.name_)), temporary_(std::move(other.temporary_)) {
    // The moved-from object is left with nothing pending, so its destructor cannot remove the
    // moved file.
    other.temporary_.clear();
}

TStagedWrite& TStagedWrite::operator=(TStagedWrite&& other) noexcept {
    if (this != &other) {
        // Any file this object had staged is removed before it takes the other's.
        Discard();
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
    }
    return *this;
}

bool SyncFoldersOf(const std::vector<TFolder>& folders, std::string* error) {
    std::vector<std::uint64_t> devices;
    for (const TFolder& folder : folders) {
        if (!folder.IsOpen()) continue;
        const std::uint64_t device = folder.Self().Device;
        // Device numbers are compared, so each file system gets one syncfs call. Example: three
        // folders, two on one disk, make two calls. Closed folders are skipped, and the first
        // failure stops the rest.
        if (std::find(devices.begin(), devices.end(), device) != devices.end()) continue;
        devices.push_back(device);
        if (::syncfs(folder.Fd()) != 0) {
            if (error != nullptr) *error = "Cannot write to the disk of " + folder.Path() + " (" + Reason(errno) + ")";
            return false;
        }
    }
    return true;
}

void TLeftoverSweep::Sweep(const TFolder& folder) {
    {
        std::lock_guard lock(mutex_);
        // The mutex guards only the set, and the sweep runs outside it. The key is the path text,
        // so the same folder reached by another path is swept again. A second caller with the same
        // path returns at once, even while the first is still sweeping.
        if (!swept_.insert(folder.Path()).second) return;
    }
    RemoveLeftoversIn(folder);
}

bool TFolderLock::Acquire(const TFolder& folder, bool wait) {
    Release();
    // A descriptor of its own, because flock belongs to one open file description. The lock is
    // then held until Release, apart from the TFolder.
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    do {
        // Without wait, LOCK_NB makes a lock that is held elsewhere fail at once; EINTR is
        // retried.
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    struct stat info {};
    // The last holder may have removed the folder (it was empty): the lock
    // is then on a folder nobody else will see.
    if (result != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
        if (result == 0) ::flock(fd, LOCK_UN);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    folder_ = folder.Path();
    return true;
}

}  // namespace trimora
