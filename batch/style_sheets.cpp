/*
 * Resolves the relative addresses a page gives for its style sheets to files inside the page's
 * tree, and gathers what those sheets and their imports do to layout. ResolveSheetAddress turns
 * one address into a folder and a name under root, or nothing when it leaves the tree or names
 * another scheme. LinkedFacts walks the page's addresses and then each sheet's imports
 * breadth-first, merging facts and stopping at the first unknown. Sheet keeps one entry per root
 * and path in a mutex-guarded map and reads each file once through call_once, so threads share
 * every result.
 */
#include "style_sheets.h"

#include <set>
#include <utility>
#include <vector>

#include "file_io.h"
#include "paths.h"
#include "tree_folder.h"

namespace trimora {

namespace {

// OR-ing with 0x20 folds an ASCII upper-case letter onto its lower case, so one range test covers
// both: 'A' (0x41) becomes 'a' (0x61).
bool IsLetter(char c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
// Answers -1 for a character that is no hex digit; callers test for that before using the value.
int HexValue(char c) noexcept {
    if (IsDigit(c)) return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// "http:", "file:", "data:" ...: a scheme before any '/', '?' or '#'.
bool HasScheme(std::string_view address) {
    if (address.empty() || !IsLetter(address[0])) return false;
    for (char c : address.substr(1)) {
        if (c == ':') return true;
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The names of a folder below root, from root down; false when the text
// holds "." or ".." names it cannot stand for.
bool NamesBelow(const std::string& root, const std::string& folder, std::vector<std::string>& names) {
    // Callers ensure folder starts with root, so names begin right after it: root "/s/" and folder
    // "/s/css/a/" give {"css", "a"}, and empty names from doubled separators are skipped.
    names.clear();
    std::size_t start = root.size();
    while (start < folder.size()) {
        const std::size_t end = folder.find(PathSeparator, start);
        const std::string name = folder.substr(start, end - start);
        // A literal "." or ".." in the folder text cannot be mapped to a depth below root, so the
        // whole address is refused.
        if (name == "." || name == "..") return false;
        if (!name.empty()) names.push_back(name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool DecidesLayoutWhitespace(const TRuleTree& rules, std::string_view fileName) noexcept {
    // A negative index means no format matches this name, and the answer is then false.
    const std::int32_t format = rules.FindFormat(fileName);
    return format >= 0 && (rules.Formats[static_cast<std::size_t>(format)].Flags & tfLayoutWhitespace) != 0;
}

std::optional<TSheetPath> ResolveSheetAddress(const std::string& root, const std::string& folder,
                                              std::string_view address) {
    // As a URL parser takes it: spaces and controls around it and tabs and
    // line ends inside it go, a backslash is a slash.
    std::string text;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r') text += c == '\\' ? '/' : c;
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    std::size_t lead = 0;
    while (lead < text.size() && static_cast<unsigned char>(text[lead]) <= ' ') ++lead;
    text.erase(0, lead);
    // An empty address, one with a scheme, or a scheme-relative "//host/..." address leads off the
    // tree.
    if (text.empty() || HasScheme(text) || text.rfind("//", 0) == 0) return std::nullopt;
    text = text.substr(0, text.find_first_of("?#"));

    std::vector<std::string> names;
    // An address starting with '/' is taken from root, so the name stack starts empty; any other
    // starts from the names of the page's folder.
    if (text[0] != '/' && !NamesBelow(root, folder, names)) return std::nullopt;
    std::string name;
    // Applies a finished name to the stack: ".." at the bottom fails, while "." and the empty
    // names of doubled slashes change nothing.
    const auto step = [&]() -> bool {
        if (name == "..") {
            if (names.empty()) return false;  // it would leave the tree
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
        return true;
    };
    // Whether characters follow the last '/': an address ending in '/' names a folder, not a file.
    bool lastIsFile = false;
    // Worked example: root "/s/", folder "/s/css/", address "../img/a.css?v=2" leaves
    // "../img/a.css"; the stack {"css"} loses "css" to "..", gains "img", and the result is folder
    // "/s/img/", name "a.css".
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '/') {
            if (!step()) return std::nullopt;
            lastIsFile = false;
            continue;
        }
        // Both hex digits must lie inside the text, so a trailing "%2" stays literal, while "%20"
        // becomes a space.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // An escaped separator or NUL names no file of the tree.
            if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
            i += 2;
        }
        name += c;
        lastIsFile = true;
    }
    // The last name never passes through step, so a final ".", ".." (also decoded from "%2e%2e")
    // or an empty name would name a folder and is refused.
    if (!lastIsFile || name == "." || name == "..") return std::nullopt;
    TSheetPath path{root, name};
    // Folder starts as root and gains each name plus the separator, so it ends with the separator
    // as TSheetPath expects.
    for (const std::string& part : names) path.Folder += part + PathSeparator;
    return path;
}

const TStyleSheets::TSheet& TStyleSheets::Sheet(const std::string& root, const TSheetPath& path) {
    TSheet* sheet = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The key joins root and path with '\n', so one path under two roots keeps two entries;
        // the unique_ptr keeps each sheet's address stable while the map grows.
        std::unique_ptr<TSheet>& slot = sheets_[root + '\n' + path.Path()];
        if (!slot) slot = std::make_unique<TSheet>();
        sheet = slot.get();
    }
    // Read outside the lock: other threads read other sheets meanwhile, and
    // those that want this one wait for it.
    std::call_once(sheet->Read, [&] {
        // Counted inside the once-only body, so each sheet adds one whether or not it could be
        // read.
        ++sheetsRead_;
        // Reached from the root without following any link, the file itself
        // not through a link either.
        TFolder folder;
        std::string error;
        std::vector<std::uint8_t> data;
        const bool read = TFolder::Open(root, path.Folder, TFolderOpening{false, true}, folder, error) &&
                          [&] {
                              const TFileStamp stamp = folder.Stat(path.Name);
                              return stamp.Exists && !stamp.IsLink && stamp.IsRegular && stamp.Size <= MaxSheetBytes;
                          }() &&
                          ReadWholeIn(folder, path.Name, data) == ReadResult::Ok &&
                          static_cast<std::int64_t>(data.size()) <= MaxSheetBytes;
        if (!read) {
            // A failed read leaves no imports and unknown facts, so every page that reaches this
            // sheet gets unknown facts.
            sheet->Facts.MarkUnknown();
            return;
        }
        const std::string_view css(reinterpret_cast<const char*>(data.data()), data.size());
        sheet->Facts.AddStyleSheet(css);
        // Imports resolve against the sheet's own folder, not the page's; an unresolvable one is
        // kept as nothing so that LinkedFacts marks the facts unknown when it reaches it.
        for (const std::string& address : StyleSheetImports(css))
            sheet->Imports.push_back(ResolveSheetAddress(root, path.Folder, address));
    });
    return *sheet;
}

TLayoutFacts TStyleSheets::LinkedFacts(std::string root, std::string pageFolder, std::span<const std::uint8_t> page) {
    return LinkedFacts(std::move(root), std::move(pageFolder), LinkedStyleSheets(page));
}

TLinkedSheetsReader TStyleSheets::ReaderFor(std::string root, std::string pageFolder,
                                            std::function<void(const TLayoutFacts&)> seen) {
    // The reader captures this, so the TStyleSheets must outlive every reader it hands out.
    return [this, root = std::move(root), pageFolder = std::move(pageFolder),
            seen = std::move(seen)](const std::vector<std::string>& addresses) {
        TLayoutFacts facts = LinkedFacts(root, pageFolder, addresses);
        if (seen) seen(facts);
        return facts;
    };
}

TLayoutFacts TStyleSheets::LinkedFacts(std::string root, std::string pageFolder,
                                       const std::vector<std::string>& addresses) {
    TLayoutFacts facts;
    if (addresses.empty()) return facts;
    NormalizeFolder(pageFolder);
    NormalizeFolder(root);
    // When root is empty or not a prefix of the page folder, the page's own folder becomes the
    // root, which keeps the prefix rule ResolveSheetAddress relies on.
    if (root.empty() || pageFolder.compare(0, root.size(), root) != 0) root = pageFolder;

    // Each sheet once, however many pages or sheets lead to it: an import
    // cycle ends where it began.
    std::vector<std::pair<TSheetPath, int>> pending;
    for (const std::string& address : addresses) {
        std::optional<TSheetPath> path = ResolveSheetAddress(root, pageFolder, address);
        if (!path) {
            facts.MarkUnknown();
            return facts;
        }
        // Sheets the page links directly are at depth 1.
        pending.emplace_back(std::move(*path), 1);
    }
    std::set<std::string> seen;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        // Copied rather than bound by reference, because emplace_back below can move the vector's
        // storage.
        const auto [path, depth] = pending[next];
        if (!seen.insert(path.Path()).second) continue;
        // With MaxImportDepth 8, a chain of nine sheets each importing the next reaches depth 9 at
        // the last one and makes the facts unknown.
        if (depth > MaxImportDepth) {
            facts.MarkUnknown();
            return facts;
        }
        const TSheet& sheet = Sheet(root, path);
        facts.Merge(sheet.Facts);
        // The walk ends at the first unknown, so no further sheet is read for this page.
        if (facts.Unknown()) return facts;
        for (const std::optional<TSheetPath>& import : sheet.Imports) {
            if (!import) {
                facts.MarkUnknown();
                return facts;
            }
            pending.emplace_back(*import, depth + 1);
        }
    }
    return facts;
}

}  // namespace trimora
