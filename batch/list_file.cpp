// List files: one path a line, ended by CR LF when written; LF alone and CR
// alone are read as well. A line may name a file (added whatever its type)
// or a folder (scanned as Add Directory does). A list is taken whole or not
// at all: the first line that cannot be a path, or a limit passed, refuses
// it before any entry is added.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "file_io.h"
#include "file_list.h"
#include "list_file_kind.h"
#include "paths.h"
#include "report.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {
// The canonical form of a list file, to recognise it when lists name one
// another, directly or through folders.
std::string ListIdentity(const std::string& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}
}  // namespace

void TFileList::AddMRU(const std::string& path) {
    RecentLists.AddMRU(path);
    ListFileName = path;
}

void TFileList::DeleteMRU(const std::string& path) { RecentLists.DeleteMRU(path); }

std::string TFileList::Caption() const {
    return ListFileName.empty() ? std::string(UntitledCaption) : std::string(CaptionPrefix) + ListFileName;
}

namespace {
// Lines are checked before any is used: what is left to skip is a blank one.
bool IsPathLine(std::string_view line) { return !TrimControls(line).empty(); }

enum class TListRead { Ok, Missing, CannotOpen, NotRegular, TooLarge, ReadError };

struct TListBytes {
    TListRead Result = TListRead::Ok;
    int Error = 0;    // the system's reason for CannotOpen and ReadError
    mode_t Type = 0;  // what a NotRegular file is
    std::vector<std::uint8_t> Bytes;
};

// Reads a list file of at most `limit` bytes. It is opened without waiting
// (a pipe nobody writes to would hold the load for good) and judged by what
// was opened, not by its name, which may name something else by then. A
// file larger than the limit is not read; one that grows past it while it
// is read is read no further.
TListBytes ReadBounded(const std::string& path, std::int64_t limit) {
    TListBytes read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        read.Error = errno;
        read.Result = read.Error == ENOENT || read.Error == ENOTDIR ? TListRead::Missing : TListRead::CannotOpen;
        return read;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        read.Error = errno;
        read.Result = TListRead::ReadError;
    } else if (!S_ISREG(info.st_mode)) {
        read.Type = info.st_mode & S_IFMT;
        read.Result = TListRead::NotRegular;
    } else if (info.st_size > limit) {
        read.Result = TListRead::TooLarge;
    } else {
        // One byte past the limit is enough to tell that the file grew past it.
        const std::size_t most = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)) + 1;
        std::vector<std::uint8_t>& bytes = read.Bytes;
        bytes.resize(std::min(static_cast<std::size_t>(info.st_size) + 1, most));
        std::size_t size = 0;
        for (;;) {
            if (size == bytes.size()) {
                if (size == most) break;
                bytes.resize(std::min(most, size * 2));
            }
            const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                read.Error = errno;
                read.Result = TListRead::ReadError;
                break;
            }
            if (got == 0) break;
            size += static_cast<std::size_t>(got);
        }
        bytes.resize(size);
        if (read.Result == TListRead::Ok && static_cast<std::int64_t>(size) > limit) read.Result = TListRead::TooLarge;
    }
    ::close(fd);
    if (read.Result != TListRead::Ok) read.Bytes.clear();
    return read;
}

std::string BytesText(std::int64_t bytes) {
    constexpr std::int64_t Megabyte = 1024 * 1024;
    return bytes >= Megabyte && bytes % Megabyte == 0 ? std::to_string(bytes / Megabyte) + " MB"
                                                      : GroupThousands(bytes, ",") + " bytes";
}

std::string_view FileKind(mode_t type) {
    switch (type) {
        case S_IFDIR: return "a folder";
        case S_IFIFO: return "a pipe";
        case S_IFCHR:
        case S_IFBLK: return "a device";
        case S_IFSOCK: return "a socket";
        default: return "something else";
    }
}

std::string TooLargeText(const std::string& path, const std::string& limit) {
    return "The list file " + path + " is larger than any list of files (more than " + limit + ")";
}

// Why the list file cannot be read whole, or nothing.
std::string ReadProblem(const TListBytes& read, const std::string& path, std::int64_t maxBytes) {
    switch (read.Result) {
        case TListRead::Ok:
        case TListRead::Missing: return {};
        case TListRead::CannotOpen: return "Cannot open file " + path + " (" + std::strerror(read.Error) + ")";
        case TListRead::ReadError: return "Cannot read file " + path + " (" + std::strerror(read.Error) + ")";
        case TListRead::NotRegular:
            return "The list file " + path + " is " + std::string(FileKind(read.Type)) + ", not a regular file";
        case TListRead::TooLarge: return TooLargeText(path, BytesText(maxBytes));
    }
    return {};
}

// Why the text is no list of paths, or nothing: it has more than maxLines
// lines, or a line holds a control byte (CR and LF only end lines).
std::string TextProblem(std::string_view text, const std::string& path, std::size_t maxLines) {
    std::size_t start = 0, lines = 0;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        if (++lines > maxLines)
            return TooLargeText(path, GroupThousands(static_cast<std::int64_t>(maxLines), ",") + " lines");
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 32 && byte != 127) continue;
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return "Line " + std::to_string(lines) + " of the list file " + path + " holds a control byte (" + code +
                   ")";
        }
    }
    return {};
}
}  // namespace

void TFileList::TakeBackLoad() {
    pending_.clear();
    if (!entriesBeforeLoad_) {
        if (EntryList.size() > countBeforeLoad_) RemoveRange(countBeforeLoad_, EntryList.size() - 1);
        return;
    }
    // A folder line sorted the list and may have taken out entries that a
    // new one duplicated: the new entries go, the others are put back in
    // their order, then the ones taken out return to their places.
    const std::vector<TFileEntry> before = std::move(*entriesBeforeLoad_);
    entriesBeforeLoad_.reset();
    std::unordered_map<std::uint64_t, std::size_t> rowBefore;
    for (std::size_t row = 0; row < before.size(); ++row) rowBefore.emplace(before[row].Id, row);
    for (std::size_t i = EntryList.size(); i-- > 0;) {
        if (rowBefore.count(EntryList[i].Id) != 0) continue;
        std::size_t first = i;
        while (first > 0 && rowBefore.count(EntryList[first - 1].Id) == 0) --first;
        RemoveRange(first, i);
        i = first;
    }
    const auto earlier = [&](const TFileEntry& a, const TFileEntry& b) { return rowBefore[a.Id] < rowBefore[b.Id]; };
    if (!std::is_sorted(EntryList.begin(), EntryList.end(), earlier))
        SortEntries([&](const TFileEntry& a, const TFileEntry& b) {
            return rowBefore[a.Id] < rowBefore[b.Id] ? -1 : (rowBefore[a.Id] > rowBefore[b.Id] ? 1 : 0);
        });
    for (std::size_t row = 0; row < before.size();) {
        const std::size_t next = row < EntryList.size() ? rowBefore[EntryList[row].Id] : before.size();
        if (next == row) {
            ++row;
            continue;
        }
        Callbacks.RowsAboutToBeInserted(row, next - 1);
        EntryList.insert(EntryList.begin() + static_cast<std::ptrdiff_t>(row),
                         before.begin() + static_cast<std::ptrdiff_t>(row),
                         before.begin() + static_cast<std::ptrdiff_t>(next));
        rowsDirty_ = true;
        Callbacks.RowsInserted();
        row = next;
    }
}

bool TFileList::LoadList(const std::string& path, bool userLoad, std::string* error) {
    // Only the load the user asked for names the list; lists it leads to add.
    const bool outermost = loadDepth_ == 0;
    const bool namesList = userLoad && outermost;
    if (outermost) {
        listsRead_.clear();
        listRefusal_.clear();
    } else if (!listRefusal_.empty()) {
        return false;  // the load is refused already
    }
    // A list that names itself, or a folder holding it, is read once.
    if (!listsRead_.insert(ListIdentity(path)).second) return true;

    const TListBytes read = ReadBounded(path, MaxListBytes);
    if (read.Result == TListRead::Missing) {
        if (namesList) {
            ListFileName = path;
            DeleteMRU(path);
        }
        return true;
    }
    const std::string_view text(reinterpret_cast<const char*>(read.Bytes.data()), read.Bytes.size());
    std::string problem = ReadProblem(read, path, MaxListBytes);
    if (problem.empty()) problem = TextProblem(text, path, MaxListLines);
    if (!problem.empty()) {
        listRefusal_ = problem;
        if (!outermost) {
            AbortRequested = true;  // the scan that met it goes no further
            return false;
        }
        const std::string message = problem + "; nothing was loaded from it.";
        Callbacks.ListRefused(message);
        if (error != nullptr) *error = message;
        return false;
    }

    const bool modifiedBefore = ListModified;
    const int sortDirectionBefore = SortDirection;
    if (outermost) {
        FlushAdded();
        countBeforeLoad_ = EntryList.size();
        entriesBeforeLoad_.reset();
    }
    AbortRequested = false;
    Callbacks.FreezeMenus(true);
    if (namesList) {
        Callbacks.ProgressStart(static_cast<std::int64_t>(text.size()));
        Callbacks.PauseIconLoader();
    }
    ++loadDepth_;

    const std::string listFolder = FolderPart(AbsolutePath(path));
    std::size_t start = 0;
    std::error_code ec;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        if (IsPathLine(line)) {
            // The program writes full paths; another line is taken from the list's folder.
            const std::string linePath = IsAbsolutePath(line) ? std::string(line) : AbsolutePath(line, listFolder);
            const fs::file_status lineStatus = fs::status(linePath, ec);
            TFileListing listing;
            if (!ec && fs::is_directory(lineStatus)) {
                // A folder sorts and thins the whole list: the list as it
                // was is kept until the load is taken.
                if (!entriesBeforeLoad_)
                    entriesBeforeLoad_.emplace(EntryList.begin(),
                                               EntryList.begin() + static_cast<std::ptrdiff_t>(countBeforeLoad_));
                AddDir(linePath);
            } else if (!ec && fs::is_regular_file(lineStatus) && ReadListing(linePath, listing)) {
                AddPending(FolderPart(linePath), listing);
            }
        }
        if (namesList) Callbacks.ProgressPosition(static_cast<std::int64_t>(std::min(start, text.size())));
        FlushAdded(false);  // a list may name a file twice: both stay
        Callbacks.ProcessEvents();
        if (AbortRequested || !listRefusal_.empty()) break;
    }
    FlushAdded(false);
    --loadDepth_;
    const bool refused = !listRefusal_.empty();
    if (refused && outermost) TakeBackLoad();
    // The icon loader resumes after a stopped load as well: it would
    // otherwise stay paused for good.
    if (namesList) {
        Callbacks.ResumeIconLoader();
        if (!refused) {
            AddMRU(path);
            Callbacks.CaptionChanged(std::string(CaptionPrefix) + path);
        }
        Callbacks.ProgressEnd();
    }
    Callbacks.RowCountChanged(EntryList.size());
    if (outermost) {
        entriesBeforeLoad_.reset();
        ShowFileCount();
        AbortRequested = false;
        ListModified = refused && modifiedBefore;
        if (refused) SortDirection = sortDirectionBefore;
    } else if (refused) {
        AbortRequested = true;
    }
    Callbacks.FreezeMenus(false);
    if (!refused) return true;
    if (outermost) {
        const std::string message = listRefusal_ + "; nothing was loaded from " + path + ".";
        Callbacks.ListRefused(message);
        if (error != nullptr) *error = message;
    }
    return false;
}

bool TFileList::LoadAutomaticList(const std::string& path, std::string* error) {
    const bool loaded = LoadList(path, false, error);
    ListModified = true;
    Callbacks.ProgressEnd();
    return loaded;
}

std::string TFileList::ListFileText(const std::vector<TFileEntry>& entries, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
        text += entries[i].Path();
        text += "\r\n";
    }
    return text;
}

bool TFileList::SaveList(std::string* error) {
    if (ListFileName.empty()) {
        if (error != nullptr) *error = "no list file name";
        return false;
    }
    const TListFileCheck target = CheckListFile(ListFileName, Engine);
    if (!target.MayHoldList()) {
        if (error != nullptr) *error = NotAListMessage(ListFileName, target) + " The list was not saved over it.";
        return false;
    }
    AbortRequested = false;
    Callbacks.PauseIconLoader();
    Callbacks.ProgressStart(static_cast<std::int64_t>(EntryList.size()));
    FlushAdded();
    std::size_t written = 0;
    while (written < EntryList.size()) {
        ++written;
        Callbacks.ProgressPosition(static_cast<std::int64_t>(written));
        Callbacks.ProcessEvents();
        if (AbortRequested) break;
    }
    // The list is saved whole or not at all: a stopped save leaves the old
    // file as it was, and the list modified.
    const bool stopped = written < EntryList.size() || AbortRequested;
    std::string reason;
    bool saved = false;
    if (!stopped) {
        const std::string text = ListFileText(EntryList, written);
        saved = WriteFileReplacing(ListFileName, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   &reason);
    }
    Callbacks.ProgressEnd();
    Callbacks.ResumeIconLoader();
    AbortRequested = false;
    if (stopped) {
        if (error != nullptr) *error = "Saving was stopped: the list was not saved to " + ListFileName;
        return false;
    }
    if (!saved) {
        if (error != nullptr) *error = "Cannot create file " + ListFileName + " (" + reason + ")";
        return false;
    }
    ListModified = false;
    Callbacks.CaptionChanged(Caption());
    AddMRU(ListFileName);
    return true;
}

bool TFileList::SaveAutomaticList(const std::string& path, std::string* error) {
    const TListFileCheck target = CheckListFile(path, Engine);
    if (!target.MayHoldList()) {
        if (error != nullptr) *error = NotAListMessage(path, target) + " The list was not saved over it.";
        return false;
    }
    ForceFolders(FolderPart(path));
    const std::string text = ListFileText(EntryList, EntryList.size());
    std::string reason;
    if (!WriteFileReplacing(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &reason)) {
        if (error != nullptr) *error = "Cannot create file " + path + " (" + reason + ")";
        return false;
    }
    return true;
}

void TFileList::OpenRecentList(const std::string& path) {
    DeleteMRU(path);
    Clear();
    Callbacks.RowCountChanged(0);
    Callbacks.RedrawAll();
    LoadList(path, true);
}

}  // namespace trimora
