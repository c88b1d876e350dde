/*
 * Builds and keeps the batch file list. Entries come from folder scans, dropped paths and list
 * files; they are then sorted, de-duplicated and removed, and every change is announced through
 * the callbacks so a view model can follow. Scans collect files in pending_, and FlushAdded
 * appends them as one announced insert, dropping paths already listed; it runs before events are
 * let through, before sorts and removals, and at the end of each operation. Rows are addressed by
 * index. Each entry's Id is handed out once from nextId_, and RowOf uses it to find the entry
 * again after sorts and removals, through a map rebuilt only when stale. Sorting orders a vector
 * of indices and reports the old-to-new row map.
 */
#include "file_list.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "backup_records.h"
#include "paths.h"
#include "report.h"
#include "trimora.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {
// A default-constructed callback set, used when none is given, so that Callbacks can always be
// bound as a reference.
TBatchCallbacks& NoCallbacks() {
    static TBatchCallbacks none;
    return none;
}

// Converts a file time to whole seconds since the system clock's epoch through file_clock::to_sys.
std::int64_t ToSeconds(fs::file_time_type time) {
    const auto system = fs::file_time_type::clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// Letters compared without case (ASCII), other bytes by value. Paths in a
// list share long beginnings: the bytes that are equal as they stand are
// passed over first at the speed of a memory compare.
int CompareText(std::string_view a, std::string_view b) {
    // After the byte-equal prefix, lower-case ASCII letters are raised by 32 to upper case before
    // comparing. Example: "abc" against "ABD" mismatches at 0, a/A and b/B are then equal, and C
    // (67) < D (68) gives -1. A text that is a prefix of the other sorts first.
    const std::size_t length = std::min(a.size(), b.size());
    const std::size_t same =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(length), b.begin()).first -
                                 a.begin());
    for (std::size_t i = same; i < length; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(std::int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

bool HasListExtension(const std::string& name) {
    // This compares the last four bytes against ".lst" without regard to case. Names shorter than
    // four bytes never match.
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return extension == ".lst";
}

// A relative MoveFolder or OtherFolder as the scan meets it: the folder names
// without the leading dots, ending with a separator.
std::string ScanSuffix(const std::string& setting) {
    std::string text = TrimControls(setting);
    // An absolute setting is matched whole by IsOwnFolder, not as a suffix, so it gives no suffix
    // here.
    if (text.empty() || IsAbsolutePath(text)) return {};
    std::size_t start = 0;
    while (start < text.size() && (text[start] == '.' || IsPathSeparator(text[start]))) ++start;
    std::string rest = text.substr(start);
    if (rest.empty()) return {};
    NormalizeFolder(rest);
    if (rest.size() == 1 && !IsPathSeparator(rest.back())) rest += PathSeparator;
    return rest;
}
}  // namespace

bool ReadListing(const std::string& path, TFileListing& listing) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // fs::status follows links, so a link to a regular file is accepted and the size and time read
    // are its target's.
    if (ec || !fs::is_regular_file(status)) return false;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    listing.Name = NamePart(path);
    listing.Size = static_cast<std::int64_t>(size);
    listing.Modified = ToSeconds(time);
    // The link flag comes from the name itself; an error there yields false.
    listing.IsLink = fs::is_symlink(fs::symlink_status(path, ec));
    return true;
}

std::string CommonFolder(const std::vector<TFileEntry>& entries) {
    std::string common;
    for (const TFileEntry& entry : entries)
        common = common.empty() ? entry.Folder : CommonPrefix(common, entry.Folder);
    // Folders /site/abc/ and /site/abd/ share "/site/ab": only /site/ is a folder.
    return FolderPart(common);
}

// A null callbacks pointer binds Callbacks to the shared default set.
TFileList::TFileList(TTrimora& engine, TBatchOptions& options, TBatchCallbacks* callbacks)
    : Engine(engine), Options(options), Callbacks(callbacks != nullptr ? *callbacks : NoCallbacks()) {}

// A file counts as supported when the engine finds a non-negative format index for its name.
bool TFileList::IsSupported(const std::string& fileName) { return Engine.FindFormat(fileName) >= 0; }

namespace {
TFileEntry MakeEntry(const std::string& folder, const TFileListing& listing, const std::string& root) {
    TFileEntry entry;
    entry.Name = listing.Name;
    entry.Folder = folder;
    // Root is kept only when the folder lies strictly below it, by byte prefix. Example: root /a/
    // with folder /a/b/ keeps /a/, but folder /a/ itself leaves Root empty, so RootFolder falls
    // back to Folder.
    if (!root.empty() && folder.size() > root.size() && folder.compare(0, root.size(), root) == 0) entry.Root = root;
    entry.Size = listing.Size;
    entry.Modified = listing.Modified;
    entry.Linked = listing.IsLink;
    return entry;
}
}  // namespace

void TFileList::AddFile(const std::string& folder, const TFileListing& listing) {
    // Pending scan results go in first so that this file lands after them. AddFile itself drops no
    // duplicates.
    FlushAdded();
    AppendEntries({MakeEntry(folder, listing, scanRoot_)});
}

void TFileList::AddPending(const std::string& folder, const TFileListing& listing) {
    pending_.push_back(MakeEntry(folder, listing, scanRoot_));
}

void TFileList::FlushAdded(bool dropListed) {
    if (pending_.empty()) return;
    std::vector<TFileEntry> added = std::move(pending_);
    // A moved-from vector is only valid but unspecified, so pending_ is cleared to make it empty
    // for certain.
    pending_.clear();
    if (dropListed) {
        // A folder added again brings no second entry of a file already listed.
        std::unordered_set<std::string> listed;
        listed.reserve(EntryList.size() + added.size());
        for (const TFileEntry& entry : EntryList) listed.insert(entry.Path());
        // insert reports false for a path already listed or met earlier in the same batch. The
        // first occurrence stays and later ones go.
        std::erase_if(added, [&](const TFileEntry& entry) { return !listed.insert(entry.Path()).second; });
    }
    AppendEntries(std::move(added));
}

void TFileList::AppendEntries(std::vector<TFileEntry> added) {
    if (added.empty()) return;
    const std::size_t first = EntryList.size();
    // The inclusive range first..first+n-1 is announced before any entry is pushed. The empty
    // check above keeps n-1 from wrapping.
    Callbacks.RowsAboutToBeInserted(first, first + added.size() - 1);
    for (TFileEntry& entry : added) {
        // The counter only grows, so an Id is never reused even after removals.
        entry.Id = nextId_++;
        EntryList.push_back(std::move(entry));
    }
    Callbacks.RowsInserted();
}

void TFileList::LetEventsThrough() {
    // Found files are appended first, so the view shows them while events run.
    FlushAdded();
    Callbacks.ProcessEvents();
}

void TFileList::RemoveRange(std::size_t first, std::size_t last) {
    Callbacks.RowsAboutToBeRemoved(first, last);
    EntryList.erase(EntryList.begin() + static_cast<std::ptrdiff_t>(first),
                    EntryList.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // Erasing shifts every later row, so the Id-to-row map is marked stale.
    rowsDirty_ = true;
    Callbacks.RowsRemoved();
}

void TFileList::Clear() {
    FlushAdded();
    if (!EntryList.empty()) RemoveRange(0, EntryList.size() - 1);
}

std::size_t TFileList::RowOf(std::uint64_t id, std::size_t hint) const {
    // Fast path: the hinted row still holds this Id.
    if (hint < EntryList.size() && EntryList[hint].Id == id) return hint;
    // Appends do not set rowsDirty_, but they change the size, which also forces a rebuild.
    // Example: after row 0 of three is removed, the entry that was at row 2 is found at row 1.
    if (rowsDirty_ || rowOfId_.size() != EntryList.size()) {
        rowOfId_.clear();
        for (std::size_t row = 0; row < EntryList.size(); ++row) rowOfId_.emplace(EntryList[row].Id, row);
        rowsDirty_ = false;
    }
    const auto found = rowOfId_.find(id);
    // The final check guards against a map entry that no longer matches the list.
    return found != rowOfId_.end() && found->second < EntryList.size() && EntryList[found->second].Id == id
               ? found->second
               : NoRow;
}

void TFileList::ShowFileCount() {
    // Field 0 gets the count; field 1, where scans show what they are searching, is cleared.
    Callbacks.StatusText(0, FileCountText(EntryList.size()));
    Callbacks.StatusText(1, "");
}

void TFileList::AddDir(std::string folder) {
    if (folder.empty()) return;
    if (!IsPathSeparator(folder.back())) folder += PathSeparator;
    // A leftover abort is cleared before the scan, and again after it so that it does not carry
    // into the next operation.
    AbortRequested = false;
    // Files found below it are reached from it (a list's folder line nested
    // in a folder given keeps the outer one).
    const bool outermost = scanRoot_.empty();
    if (outermost) scanRoot_ = folder;
    // Pending entries are flushed before before is taken, so the sort below touches only this
    // scan's entries.
    FlushAdded();
    const std::size_t before = EntryList.size();
    AddDirs(folder);
    // Only the outermost call resets scanRoot_, so an AddDir reached through a list keeps the
    // outer root.
    if (outermost) scanRoot_.clear();
    AbortRequested = false;
    // The file system's order is no order: a folder's own files by name,
    // then its sub-folders' in the order of their paths.
    if (KeepOrder)
        SortEntries(
            [](const TFileEntry& a, const TFileEntry& b) {
                // Folder first, then name, both without case. Only rows from before onward are
                // sorted, so entries already listed keep their places.
                const int folder = CompareText(a.Folder, b.Folder);
                return folder != 0 ? folder : CompareText(a.Name, b.Name);
            },
            before);
    // With KeepOrder the later occurrence of a file goes; otherwise the list is sorted by name and
    // thinned.
    RemDuplicates();
    ListModified = true;
    ShowFileCount();
}

bool IsOwnFolder(const TBatchOptions& options, const std::string& folder) {
    for (const std::string* setting : {&options.MoveFolder, &options.OtherFolder}) {
        const std::string text = TrimControls(*setting);
        if (text.empty()) continue;
        if (IsAbsolutePath(text)) {
            std::string absolute = text;
            NormalizeFolder(absolute);
            // An absolute setting must equal the folder once normalised.
            if (absolute == folder) return true;
            continue;
        }
        const std::string suffix = ScanSuffix(text);
        if (suffix.empty() || folder.size() <= suffix.size()) continue;
        // A relative setting matches as a trailing run of whole folder names, because the byte
        // before the suffix must be a separator. Example: ./out gives out/, which matches
        // /data/out/ but not /data/about/.
        if (folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            IsPathSeparator(folder[folder.size() - suffix.size() - 1]))
            return true;
    }
    return false;
}

void TFileList::AddDirs(const std::string& root) {
    // Depth first in the order the file system gives, as a recursive scan
    // would go, but on an explicit stack so that deep trees cannot exhaust
    // the call stack. Symbolic links to folders are not followed.
    struct Level {
        std::string Folder;
        fs::directory_iterator Next;
        TBackupRecords Backups;  // the backups this folder holds: never listed
    };
    std::vector<Level> levels;
    // An unreadable folder yields no listing rather than an error, and is simply not pushed, after
    // a row-count update.
    auto open = [&](const std::string& folder) {
        Callbacks.StatusText(1, std::string(SearchingPrefix) + folder + "*.*");
        std::error_code ec;
        fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            Callbacks.RowCountChanged(EntryList.size());
            return;
        }
        TBackupRecords backups;
        // The backup records are read once per folder, so that its backups can be skipped by name
        // below.
        TBackupRecords::Read(RecordFileIn(folder), backups);
        levels.push_back({folder, std::move(it), std::move(backups)});
    };
    open(root);
    while (!levels.empty()) {
        Level& level = levels.back();
        // A folder that is used up is popped, and the view is told the current count.
        if (level.Next == fs::directory_iterator()) {
            levels.pop_back();
            Callbacks.RowCountChanged(EntryList.size());
            continue;
        }
        // The entry and the folder name are copied before the increment and before open, which may
        // push onto levels, move its storage and leave level dangling. An increment error ends
        // this folder's listing.
        const fs::directory_entry item = *level.Next;
        const std::string folder = level.Folder;
        std::error_code ec;
        level.Next.increment(ec);
        if (ec) level.Next = fs::directory_iterator();

        const std::string name = item.path().filename().string();
        // The entry's own status tells whether it is a link; the target's status is fetched only
        // for a link. An entry whose status cannot be read is skipped.
        const fs::file_status own = item.symlink_status(ec);
        if (ec) continue;
        const bool isLink = fs::is_symlink(own);
        const fs::file_status target = isLink ? item.status(ec) : own;
        if (ec) continue;

        if (fs::is_directory(target)) {
            // Linked sub-folders are never entered, and without Recurse no sub-folders are.
            if (!Options.Recurse || isLink) continue;
            // An abort pops the folder being read when that folder meets a sub-folder. Each outer
            // folder goes the same way at its next sub-folder.
            if (AbortRequested) {
                levels.pop_back();
                Callbacks.RowCountChanged(EntryList.size());
                continue;
            }
            // Found files are flushed and events run before each descent, so the view updates and
            // Esc can set AbortRequested.
            LetEventsThrough();
            const std::string sub = folder + name + PathSeparator;
            // Output folders of the batch operations, and folders the filter rejects, are not
            // entered. open pushes the sub-folder, so its contents are read before the rest of
            // this folder.
            if (!IsOwnFolder(Options, sub) && (!ScanFilter || ScanFilter(sub))) open(sub);
            continue;
        }
        // No pipes or devices (reading them could block), no links to files
        // (what they point to may lie outside the folder), no backups.
        if (!fs::is_regular_file(own) || level.Backups.FindBackup(name) != nullptr) continue;
        if (ScanFilter && !ScanFilter(folder + name)) continue;
        // Supported files wait in pending_. A list file is loaded at once, after a flush, so its
        // entries follow the files found before it.
        if (IsSupported(name)) {
            TFileListing listing;
            if (ReadListing(folder + name, listing)) AddPending(folder, listing);
        } else if (HasListExtension(name)) {
            FlushAdded();
            LoadList(folder + name, true);
        }
    }
    // Files found after the last descent are appended here.
    FlushAdded();
}

void TFileList::AddDropped(const std::vector<std::string>& paths, TDropTarget target) {
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        // Paths that are gone, or that cannot be examined, are passed over without a message.
        if (ec || !fs::exists(status)) continue;
        if (fs::is_directory(status)) {
            // A folder goes through AddDir, which sorts and thins the list itself.
            AddDir(path);
            continue;
        }
        TFileListing listing;
        if (!ReadListing(path, listing)) {
            // A pipe or a device under a list's name is refused as a list, aloud.
            if (HasListExtension(NamePart(path))) LoadList(path, true);
            continue;
        }
        // Support is tested first, so a supported name is never treated as a list.
        if (IsSupported(path)) {
            AddFile(FolderPart(path), listing);
        } else if (HasListExtension(listing.Name)) {
            LoadList(path, true);
        } else {
            // An unsupported file is added only when the user agrees and the drop went to the
            // window.
            const bool add = Callbacks.AskAddUnsupported(UnsupportedFileMessage(path), target);
            if (add && target == TDropTarget::Window) AddFile(FolderPart(path), listing);
        }
    }
    // One de-duplication after all the paths, since AddFile drops none.
    RemDuplicates();
    ListModified = true;
}

int TFileList::CompareByName(const TFileEntry& a, const TFileEntry& b) const {
    int result = CompareText(a.Name, b.Name);
    if (result == 0) result = CompareText(a.Folder, b.Folder);
    // Ties on name fall back to folder, and the sign flips for a descending sort.
    return result * SortDirection;
}

int TFileList::CompareByFolder(const TFileEntry& a, const TFileEntry& b) const {
    const int result = CompareText(a.Folder, b.Folder);
    return (result != 0 ? result : CompareByName(a, b)) * SortDirection;
}

int TFileList::CompareBySize(const TFileEntry& a, const TFileEntry& b) const {
    // Sign reduces the 64-bit difference to -1, 0 or 1, so nothing is lost in narrowing to int.
    const int result = Sign(a.Size - b.Size);
    return (result != 0 ? result : CompareByName(a, b)) * SortDirection;
}

int TFileList::CompareByModified(const TFileEntry& a, const TFileEntry& b) const {
    const int result = Sign(a.Modified - b.Modified);
    return (result != 0 ? result : CompareByName(a, b)) * SortDirection;
}

int TFileList::CompareByStatus(const TFileEntry& a, const TFileEntry& b) const {
    // Byte-wise on the shown texts, as the column reads.
    const int result = StatusText(a.Status).compare(StatusText(b.Status));
    // compare may return any int, so it is reduced to its sign.
    return (result != 0 ? Sign(result) : CompareByName(a, b)) * SortDirection;
}

// Entries that compare equal are ordered by their bytes, so that identical
// entries always end up side by side (names differing only in case could
// otherwise sit between them and hide a duplicate).
void TFileList::SortEntries(const std::function<int(const TFileEntry&, const TFileEntry&)>& compare,
                            std::size_t from) {
    // Pending entries are appended first so that they are sorted too.
    FlushAdded();
    Callbacks.LayoutAboutToChange();
    // Indices are sorted rather than entries, so the old-to-new row map for LayoutChanged can be
    // built.
    std::vector<std::size_t> order(EntryList.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // from is clamped to the list size, and rows before it keep their places.
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(std::min(from, order.size())), order.end(),
                     [&](std::size_t x, std::size_t y) {
        const TFileEntry& a = EntryList[x];
        const TFileEntry& b = EntryList[y];
        const int result = compare(a, b);
        if (result != 0) return result < 0;
        if (a.Name != b.Name) return a.Name < b.Name;
        return a.Folder < b.Folder;
    });
    std::vector<TFileEntry> sorted;
    sorted.reserve(EntryList.size());
    std::vector<std::size_t> newRowOfOld(EntryList.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        // Example: order {2,0,1} gives newRowOfOld[2]=0, [0]=1 and [1]=2.
        newRowOfOld[order[row]] = row;
        sorted.push_back(std::move(EntryList[order[row]]));
    }
    EntryList = std::move(sorted);
    // Any row may have moved, so the Id cache is marked stale.
    rowsDirty_ = true;
    Callbacks.LayoutChanged(newRowOfOld);
}

bool TFileList::hasItem(std::size_t index) const {
    if (index >= EntryList.size()) return false;
    const TFileEntry& entry = EntryList[index];
    // This looks only through the run of equal names that follows, which needs the list sorted by
    // name. It answers true when a later entry also has the same folder.
    for (std::size_t next = index + 1; next < EntryList.size(); ++next) {
        const TFileEntry& other = EntryList[next];
        if (other.Name != entry.Name) return false;
        if (other.Folder == entry.Folder) return true;
    }
    return false;
}

void TFileList::RemDuplicates() {
    FlushAdded();
    if (KeepOrder) {
        // The set holds views into EntryList's strings and is used only before RemoveRows changes
        // the list. The first occurrence of each folder and name is kept.
        std::set<std::pair<std::string_view, std::string_view>> seen;
        std::vector<bool> again(EntryList.size());
        for (std::size_t i = 0; i < EntryList.size(); ++i)
            again[i] = !seen.emplace(EntryList[i].Folder, EntryList[i].Name).second;
        if (std::find(again.begin(), again.end(), true) != again.end())
            RemoveRows([&](std::size_t i) { return again[i]; });
        return;
    }
    // An ascending sort by name puts identical entries side by side; the direction is reset to 1
    // for it.
    SortDirection = 1;
    SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareByName(a, b); });
    // Runs of duplicates go from the last down, each announced.
    for (std::size_t i = EntryList.size(); i-- > 0;) {
        if (!hasItem(i)) continue;
        std::size_t first = i;
        while (first > 0 && hasItem(first - 1)) --first;
        RemoveRange(first, i);
        i = first;
    }
    Callbacks.RowCountChanged(EntryList.size());
    Callbacks.RedrawAll();
}

void TFileList::RemoveRows(const TRowSelection& removeRow) {
    FlushAdded();
    ListModified = true;
    // While Deleting, ColumnText answers empty, so a view that repaints during removal reads no
    // stale rows.
    Deleting = true;
    Callbacks.FreezeRows(true);
    // The rows to remove, asked for before any goes: the selection speaks of
    // the rows as they are now. Runs of them go from the last down.
    std::vector<bool> remove(EntryList.size());
    for (std::size_t i = 0; i < EntryList.size(); ++i) remove[i] = removeRow(i);
    for (std::size_t i = remove.size(); i-- > 0;) {
        if (!remove[i]) continue;
        std::size_t first = i;
        while (first > 0 && remove[first - 1]) --first;
        RemoveRange(first, i);
        // Setting i to first lets the loop's decrement move on to the row before the run.
        i = first;
    }
    Callbacks.FreezeRows(false);
    Callbacks.ClearSelection();
    Deleting = false;
    Callbacks.RowCountChanged(EntryList.size());
    Callbacks.RedrawAll();
}

void TFileList::DeleteSelected(const TRowSelection& isSelected) { RemoveRows(isSelected); }

void TFileList::CropSelected(const TRowSelection& isSelected) {
    // Crop removes the rows that are not selected.
    RemoveRows([&](std::size_t i) { return !isSelected(i); });
}

void TFileList::NewList() {
    ListFileName.clear();
    Clear();
    Callbacks.RowCountChanged(0);
    Callbacks.RedrawAll();
    Callbacks.CaptionChanged(UntitledCaption);
}

void TFileList::UpdateItem(std::ptrdiff_t index) {
    auto update = [](TFileEntry& entry) {
        TFileListing listing;
        // An entry that can no longer be read keeps its old values.
        if (!ReadListing(entry.Path(), listing)) return;
        entry.Size = listing.Size;
        entry.Modified = listing.Modified;
        // The size is now the file's current one, so the size before compression is dropped.
        entry.OriginalSize = -1;
    };
    // -1 stands for every entry. Any other index outside the list does nothing.
    if (index == -1) {
        for (TFileEntry& entry : EntryList) update(entry);
    } else if (index >= 0 && static_cast<std::size_t>(index) < EntryList.size()) {
        update(EntryList[static_cast<std::size_t>(index)]);
    }
}

std::string TFileList::SizeText(std::int64_t size, std::string_view thousandsSeparator) {
    // Integer division, then one more: 0 and 1023 bytes show 1 KB, and 1024 bytes show 2 KB.
    return GroupThousands(size / 1024 + 1, thousandsSeparator) + " KB";
}

std::string TFileList::ModifiedText(std::int64_t modified) {
    const std::time_t time = static_cast<std::time_t>(modified);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &time) != 0) return {};
#else
    // The conversion uses local time; if it fails, the text is empty.
    if (localtime_r(&time, &local) == nullptr) return {};
#endif
    // At exactly 00:00:00 only the date is shown.
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    char text[128];
    // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string.
    const std::size_t length = std::strftime(text, sizeof text, midnight ? "%x" : "%x %X", &local);
    return std::string(text, length);
}

std::string TFileList::ColumnText(std::ptrdiff_t row, int column, const TColumnFormat& format) const {
    if (Deleting || row < 0 || static_cast<std::size_t>(row) >= EntryList.size()) return {};
    const TFileEntry& entry = EntryList[static_cast<std::size_t>(row)];
    switch (column) {
        case ColumnFilename: return entry.Name;
        case ColumnPath: return entry.Folder;
        case ColumnSize: return SizeText(entry.Size, format.ThousandsSeparator);
        case ColumnModified:
            // The view's own formatter wins over the default.
            return format.FormatModified ? format.FormatModified(entry.Modified) : ModifiedText(entry.Modified);
        case ColumnStatus: return std::string(StatusText(entry.Status));
        default: return {};
    }
}

void TFileList::SortByColumn(int column) {
    // A new column sorts ascending; the same column clicked again flips the direction.
    if (column != SortColumn) {
        SortColumn = column;
        SortDirection = 1;
    } else {
        SortDirection = -SortDirection;
    }
    switch (column) {
        case ColumnFilename:
            SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareByName(a, b); });
            break;
        case ColumnPath:
            SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareByFolder(a, b); });
            break;
        case ColumnSize:
            SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareBySize(a, b); });
            break;
        case ColumnModified:
            SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareByModified(a, b); });
            break;
        // Any other column number, ColumnStatus included, sorts by status.
        default:
            SortEntries([this](const TFileEntry& a, const TFileEntry& b) { return CompareByStatus(a, b); });
            break;
    }
    Callbacks.RedrawAll();
}

}  // namespace trimora
