/*
 * Keeps copies of files in a trash folder split into files/ and info/, where each entry's
 * .trashinfo record holds the escaped original path and the deletion time, and takes them back.
 * PutCopy copies or hard-links the source under a temporary name, reserves an entry name by
 * creating its info file exclusively, then links the copy to that name. TakeBack picks the newest
 * entry for a path from an index loaded once under the mutex, and TakeBackEntry renames or copies
 * it back and removes its record. The same mutex guards a once-only sweep of info files left by
 * processes that have exited.
 */
#include "trash.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "file_copy.h"
#include "file_io.h"
#include "paths.h"
#include "safe_files.h"
#include "tree_folder.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {
constexpr std::string_view InfoExtension = ".trashinfo";
// Written as a comment line, followed by the process id, into each info file; SweepLeftovers looks
// for it.
constexpr std::string_view InfoMark = "# Trimora process ";

// Always answers false, so callers fail and report in one return; error may be null.
bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Formats as year-month-dayThour:minute:second with no zone, 19 characters, which the 32-byte
// buffer holds.
std::string LocalTimeText(std::time_t time) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

// "index.html", "index.2.html", "index.3.html", ...
std::string CandidateName(const std::string& name, int number) {
    // A leading dot counts as no extension: ".bashrc" with 2 gives ".bashrc.2", and "README" with
    // 3 gives "README.3".
    if (number == 1) return name;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(number);
    return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// XDG_DATA_HOME counts only when absolute; without it and without HOME the answer is empty, which
// OpenFolders and TakeBack refuse.
std::string HomeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (dataHome != nullptr && IsAbsolutePath(dataHome)) {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') return {};
        folder = std::string(home) + "/.local/share";
    }
    folder += "/Trash/";
    NormalizeFolder(folder);
    return folder;
}

TTrash::TTrash(std::string folder) : folder_(std::move(folder)) {
    // An empty folder stays empty so the missing-trash case can still be recognised.
    if (!folder_.empty()) NormalizeFolder(folder_);
}

// Escapes each byte outside letters, digits and -_.!~*'()/ as '%' with two upper-case hex digits:
// a space becomes "%20", byte 0xC3 becomes "%C3"; slashes stay.
std::string TTrash::EscapePath(std::string_view path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (keep) {
            text += c;
        } else {
            text += '%';
            text += Hex[byte >> 4];
            text += Hex[byte & 15];
        }
    }
    return text;
}

// Reverses EscapePath; a malformed escape such as "%G1" or a trailing "%4" is kept as text.
std::string TTrash::UnescapePath(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            path += text[i];
        }
    }
    return path;
}

bool TTrash::ParseInfo(std::string_view text, Entry& entry) {
    // Only lines under the [Trash Info] header count; blank and '#' lines (the process mark among
    // them) are skipped, the first Path= wins and the last DeletionDate= wins.
    bool inGroup = false, sawPath = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup) continue;
        if (line.substr(0, 5) == "Path=" && !sawPath) {
            entry.Path = UnescapePath(line.substr(5));
            sawPath = true;
        } else if (line.substr(0, 13) == "DeletionDate=") {
            entry.DeletionDate = std::string(line.substr(13));
        }
    }
    return sawPath && !entry.Path.empty();
}

bool TTrash::OpenFolders(TFolder& files, TFolder& info, std::string* error, bool create) {
    if (folder_.empty()) return Fail(error, "no trash folder: neither XDG_DATA_HOME nor HOME is set");
    std::error_code ec;
    // A failed existence check counts as absent; when the trash folder was made here, it is then
    // made readable by its owner only.
    const bool made = create && !fs::exists(folder_, ec);
    std::string reason;
    const TFolderOpening how{create, true};
    if (!TFolder::Open(folder_, folder_ + "files/", how, files, reason) ||
        !TFolder::Open(folder_, folder_ + "info/", how, info, reason))
        return Fail(error, reason);
    if (made) fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    return true;
}

bool TTrash::PutCopy(const std::string& path, std::string* error, std::string* entryName, bool mayLink,
                     bool* linked) {
    const std::string absolute = AbsolutePath(path);
    // A link is copied from the file it leads to, and recorded by its own path.
    std::error_code ec;
    std::string data = absolute;
    // A link's data is copied from the file it leads to, while the entry records the link's own
    // absolute path.
    if (fs::is_symlink(fs::symlink_status(absolute, ec))) data = fs::weakly_canonical(absolute, ec).string();
    TFolder from;
    std::string reason;
    if (!TFolder::Open(FolderPart(data), FolderPart(data), {}, from, reason)) return Fail(error, reason);
    return PutCopy(from, NamePart(data), absolute, error, entryName, mayLink, linked);
}

bool TTrash::PutCopy(const TFolder& from, std::string_view sourceName, const std::string& path, std::string* error,
                     std::string* entryName, bool mayLink, bool* linked) {
    const TFileStamp source = from.Stat(sourceName);
    // Missing files, links and anything not regular are refused before the trash is touched.
    if (!source.Exists || source.IsLink || !source.IsRegular) return Fail(error, "Cannot open file " + path);
    TFolder files, info;
    if (!OpenFolders(files, info, error)) return false;

    // The entry takes the name of the recorded path, which differs from sourceName when a link was
    // followed.
    const std::string name = NamePart(path);
    // The comment names the process, so that an info file left without its
    // file by an interrupted run can be known for one and removed.
    const std::string content = "[Trash Info]\nPath=" + EscapePath(path) +
                                "\nDeletionDate=" + LocalTimeText(std::time(nullptr)) + "\n" + std::string(InfoMark) +
                                std::to_string(::getpid()) + "\n";
    // The copy is made under a temporary name first (a leftover of an
    // interrupted run is then recognisable as one), and takes its entry's
    // name only once the info file has reserved it.
    SweepLeftovers();
    const std::string temporary = NamePart(TemporaryNameBeside(files.PathOf(name)));
    bool isLink = false;
    std::string reason;
    TCopyResult made = TCopyResult::Failed;
    // A hard link is tried first when allowed; only NotLinkable falls back to a copy, and any
    // other link failure is returned as it is.
    if (mayLink) {
        made = LinkNoReplace(from, sourceName, files, temporary, &reason);
        isLink = made == TCopyResult::Ok;
    }
    if (!mayLink || made == TCopyResult::NotLinkable) made = CopyNoReplace(from, sourceName, files, temporary, &reason);
    if (made != TCopyResult::Ok) return Fail(error, reason);
    const auto cleanUp = [&] { RemoveIn(files, temporary, nullptr, true); };
    // For "a.txt" the names tried are "a.txt", "a.2.txt", "a.3.txt" and so on, up to 99999.
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = CandidateName(name, number);
        const std::string infoName = candidate + std::string(InfoExtension);
        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::openat(info.Fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            cleanUp();
            return Fail(error, "Cannot create file " + info.PathOf(infoName));
        }
        // A short write counts as a failure, and the info file is removed so that no record stands
        // without its copy.
        const bool written = ::write(fd, content.data(), content.size()) == static_cast<::ssize_t>(content.size());
        if (::close(fd) != 0 || !written) {
            RemoveIn(info, infoName, nullptr, true);
            cleanUp();
            return Fail(error, "Cannot create file " + info.PathOf(infoName));
        }
        // A hard link refuses a name that is taken.
        const TCopyResult linkedIn = LinkNoReplace(files, temporary, files, candidate, &reason);
        if (linkedIn == TCopyResult::Ok) {
            cleanUp();
            std::lock_guard lock(mutex_);
            // The index is updated only once loaded; before that, LoadIndex will read this entry
            // from disk.
            if (indexLoaded_) {
                std::error_code timeError;
                Entry entry{candidate, path, {}, 0};
                ParseInfo(content, entry);
                entry.InfoTime = fs::last_write_time(info.PathOf(infoName), timeError).time_since_epoch().count();
                index_.push_back(std::move(entry));
            }
            if (entryName != nullptr) *entryName = candidate;
            if (linked != nullptr) *linked = isLink;
            return true;
        }
        RemoveIn(info, infoName, nullptr, true);
        // TargetExists means a file holds the name in files/ without a record: its reserved info
        // file is dropped and the next number tried; other errors end the attempt.
        if (linkedIn != TCopyResult::TargetExists) {
            cleanUp();
            return Fail(error, "Cannot create file " + files.PathOf(candidate));
        }
        // A stray file under that name in files/: try the next name.
    }
    cleanUp();
    return Fail(error, "no free name in the trash for " + name);
}

void TTrash::SweepLeftovers() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set before the work, so each TTrash sweeps at most once, even when the
        // folders cannot be opened.
        if (swept_) return;
        swept_ = true;
    }
    TFolder files, info;
    if (!OpenFolders(files, info, nullptr, false)) return;
    RemoveLeftoversIn(files);
    std::error_code ec;
    for (fs::directory_iterator it(info.Path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= InfoExtension.size() ||
            file.compare(file.size() - InfoExtension.size(), InfoExtension.size(), InfoExtension) != 0)
            continue;
        const std::string name = file.substr(0, file.size() - InfoExtension.size());
        // An info file whose copy exists belongs to a complete entry and is kept.
        if (files.Stat(name).Exists) continue;
        // Only an info file of this program's whose process is gone.
        std::vector<std::uint8_t> bytes;
        if (ReadWholeIn(info, file, bytes) != ReadResult::Ok) continue;
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t mark = text.find(InfoMark);
        if (mark == std::string::npos) continue;
        const long process = std::strtol(text.c_str() + mark + InfoMark.size(), nullptr, 10);
        // kill with signal 0 sends nothing; only ESRCH (no such process) removes the record, so a
        // running process of another user keeps its file, and this process's own half-made entries
        // are skipped.
        if (process > 0 && process != ::getpid() && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH)
            RemoveIn(info, file, nullptr, true);
    }
}

std::string TTrash::InfoOf(const std::string& entryName) const {
    return folder_ + "info/" + entryName + std::string(InfoExtension);
}

bool TTrash::EntryTime(const std::string& entryName, std::string& deletionDate, std::int64_t& infoTime) const {
    std::vector<std::uint8_t> bytes;
    const std::string infoFile = InfoOf(entryName);
    if (ReadWholeFile(infoFile, bytes) != ReadResult::Ok) return false;
    Entry entry;
    if (!ParseInfo(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), entry)) return false;
    deletionDate = entry.DeletionDate;
    std::error_code ec;
    infoTime = fs::last_write_time(infoFile, ec).time_since_epoch().count();
    return true;
}

// Files are removed only when the folders open, but the index entry is dropped in every case.
void TTrash::RemoveEntry(const std::string& entryName) {
    TFolder files, info;
    if (OpenFolders(files, info, nullptr, false)) {
        RemoveIn(files, entryName, nullptr, true);
        RemoveIn(info, entryName + std::string(InfoExtension), nullptr, true);
    }
    std::lock_guard lock(mutex_);
    std::erase_if(index_, [&](const Entry& entry) { return entry.Name == entryName; });
}

bool TTrash::TakeBackEntry(const std::string& entryName, const TFolder& to, std::string_view name,
                           std::string* error) {
    TFolder files, info;
    if (!OpenFolders(files, info, error, false)) return false;
    const TFileStamp trashed = files.Stat(entryName);
    // Taking back refuses an entry whose copy is missing, a link, or not a regular file.
    if (!trashed.Exists || trashed.IsLink || !trashed.IsRegular)
        return Fail(error, "Cannot open file " + files.PathOf(entryName));
    const TFileStamp target = to.Stat(name);
    if (target.IsLink) return Fail(error, to.PathOf(name) + " is a symbolic link now; nothing is written through it");
    if (target.Exists && !target.IsRegular) return Fail(error, to.PathOf(name) + " is not a file");
    std::string reason;
    if (!RenameIn(files, entryName, to, name, &reason)) {
        // Another file system: copied, then taken out of the trash.
        if (!CopyReplacing(files, entryName, to, name, &reason)) return Fail(error, reason);
        RemoveIn(files, entryName, nullptr, true);
    }
    // The record is removed last, so a failure before this leaves the entry whole in the trash.
    RemoveIn(info, entryName + std::string(InfoExtension), nullptr, true);
    std::lock_guard lock(mutex_);
    std::erase_if(index_, [&](const Entry& entry) { return entry.Name == entryName; });
    return true;
}

bool TTrash::TakeBackEntry(const std::string& entryName, const std::string& pathText, bool throughLink,
                           std::string* error) {
    std::string path = AbsolutePath(pathText);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // Without throughLink, a path that is now a link is refused instead of written through.
        if (!throughLink) return Fail(error, path + " is a symbolic link now; nothing is written through it");
        // The file it points to is replaced and the link stays.
        path = fs::weakly_canonical(path, ec).string();
    }
    TFolder to;
    std::string reason;
    if (!TFolder::Open(FolderPart(path), FolderPart(path), {}, to, reason)) return Fail(error, reason);
    return TakeBackEntry(entryName, to, NamePart(path), error);
}

// Reads every info file on each call without taking the mutex; unreadable files and those without
// a path are skipped.
std::vector<TTrash::Entry> TTrash::Entries() {
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder_ + "info/", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= InfoExtension.size() ||
            file.compare(file.size() - InfoExtension.size(), InfoExtension.size(), InfoExtension) != 0)
            continue;
        std::vector<std::uint8_t> bytes;
        if (ReadWholeFile(it->path().string(), bytes) != ReadResult::Ok) continue;
        Entry entry;
        entry.Name = file.substr(0, file.size() - InfoExtension.size());
        if (!ParseInfo(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), entry)) continue;
        std::error_code timeError;
        entry.InfoTime = fs::last_write_time(it->path(), timeError).time_since_epoch().count();
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TTrash::LoadIndex() {
    // Expects mutex_ held (TakeBack holds it); once loaded, PutCopy, RemoveEntry and TakeBackEntry
    // keep the index in step with the disk.
    if (indexLoaded_) return;
    index_ = Entries();
    indexLoaded_ = true;
}

bool TTrash::TakeBack(const std::string& path, std::string* error) {
    if (folder_.empty()) return Fail(error, "no trash folder: neither XDG_DATA_HOME nor HOME is set");
    std::string newestName;
    {
        std::lock_guard lock(mutex_);
        LoadIndex();
        std::size_t newest = index_.size();
        for (std::size_t i = 0; i < index_.size(); ++i) {
            if (index_[i].Path != path) continue;
            // The fixed-width date text sorts like time, so the greatest string is the newest; two
            // entries from the same second are told apart by the info file's modification time.
            if (newest == index_.size() || index_[i].DeletionDate > index_[newest].DeletionDate ||
                (index_[i].DeletionDate == index_[newest].DeletionDate &&
                 index_[i].InfoTime > index_[newest].InfoTime))
                newest = i;
        }
        if (newest == index_.size()) return Fail(error, "no copy of " + path + " in the trash");
        newestName = index_[newest].Name;
    }
    // A symbolic link at the path is kept and the file it points to replaced.
    return TakeBackEntry(newestName, path, true, error);
}

bool UndeleteFile(const std::string& path) {
    // A fresh TTrash each call, so its index is loaded anew from disk.
    TTrash trash;
    return trash.TakeBack(path);
}

}  // namespace trimora
