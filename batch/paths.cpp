/*
 * Handles the file paths that list files hold, as strings: it splits, joins, trims and normalises
 * them and cuts text into lines. The disk is touched only by ForceFolders and by AbsolutePath when
 * it starts from the current folder. Separator rules depend on the platform: on Windows both
 * backslash and slash separate and a colon also ends a folder part, while elsewhere only slash
 * does. Loading and checking a list both use NextLine, TrimControls, IsAbsolutePath, AbsolutePath
 * and FolderPart in the same way, so a line resolves alike in both.
 */
#include "paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace trimora {

bool IsPathSeparator(char c) noexcept {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

namespace {
// On Windows no path counts as a root, so CombinePath always drops a trailing separator from the
// base there.
bool IsRoot(std::string_view text) noexcept {
#ifdef _WIN32
    return false;
#else
    return text.size() == 1 && text[0] == '/';
#endif
}

bool IsFolderEnd(char c) noexcept {
#ifdef _WIN32
    return IsPathSeparator(c) || c == ':';
#else
    return IsPathSeparator(c);
#endif
}
}  // namespace

// At least one byte is kept, so "/" stays a root while "a//" becomes "a".
std::string WithoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
    return folder;
}

// Every byte up to 32, spaces and control bytes alike, is trimmed, but at both ends only; bytes
// inside stay.
std::string TrimControls(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return std::string(text.substr(first, last - first));
}

// Appends one separator and folds each run of separators into a single PathSeparator, so "a//b"
// becomes "a/b/" on POSIX. A string of one byte or none is left unchanged.
void NormalizeFolder(std::string& folder) {
    if (folder.size() <= 1) return;
    if (!IsPathSeparator(folder.back())) folder += PathSeparator;
    std::string collapsed;
    collapsed.reserve(folder.size());
    for (char c : folder) {
        if (IsPathSeparator(c)) {
            if (!collapsed.empty() && collapsed.back() == PathSeparator) continue;
            c = PathSeparator;
        }
        collapsed += c;
    }
#ifdef _WIN32
    if (!collapsed.empty() && collapsed.front() == PathSeparator) collapsed.erase(0, 1);
#endif
    folder = std::move(collapsed);
}

// On Windows "C:\x" counts as absolute, as does anything starting with a separator, but "C:" and
// "C:x" do not.
bool IsAbsolutePath(std::string_view path) noexcept {
#ifdef _WIN32
    if (path.size() <= 2) return false;
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    return (letter && path[1] == ':' && IsPathSeparator(path[2])) || IsPathSeparator(path[0]);
#else
    return !path.empty() && path[0] == '/';
#endif
}

std::string CombinePath(std::string_view baseText, std::string_view relativeText) {
    std::string base = TrimControls(baseText);
    std::string relative = TrimControls(relativeText);
    if (base.empty() && relative.empty()) return {};
    if (!base.empty() && IsPathSeparator(base.back()) && !IsRoot(base)) base.pop_back();
    if (!relative.empty()) {
        if (!IsPathSeparator(relative.back())) relative += PathSeparator;
        if (IsPathSeparator(relative.front())) relative.erase(0, 1);
    }
    // Each leading dot drops the base's last folder, so "/a/b" with ".x" gives "/a/x/". A base
    // without a separator is kept as it is.
    while (!base.empty() && !relative.empty() && relative.front() == '.') {
        relative.erase(0, 1);
        std::size_t cut = base.size();
        while (cut > 0 && !IsPathSeparator(base[cut - 1])) --cut;
        if (cut == 0) continue;  // no separator: the base stays
        // Cut at the separator; the root itself stays.
        base.erase(IsRoot(base.substr(0, cut)) ? cut : cut - 1);
    }
    if (!relative.empty() && IsPathSeparator(relative.front())) relative.erase(0, 1);
    if (!base.empty() && !IsPathSeparator(base.back())) base += PathSeparator;
    return base + relative;
}

bool ForceFolders(std::string_view folder) {
    std::error_code ec;
    if (folder.empty()) return false;
    const fs::path path{std::string(folder)};
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    // Another worker may have made it meanwhile: only the outcome counts.
    return fs::is_directory(path, ec);
}

// Compares byte by byte rather than folder by folder, so "/a/bc" and "/a/bd" share "/a/b".
std::string CommonPrefix(std::string_view a, std::string_view b) {
    std::size_t length = 0;
    while (length < a.size() && length < b.size() && a[length] == b[length]) ++length;
    return std::string(a.substr(0, length));
}

// The trailing separator is kept, so "/a/b.txt" gives "/a/", and a bare name gives an empty
// string.
std::string FolderPart(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !IsFolderEnd(path[end - 1])) --end;
    return std::string(path.substr(0, end));
}

// The counterpart of FolderPart: "/a/b.txt" gives "b.txt", and "/a/" gives an empty string.
std::string NamePart(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !IsFolderEnd(path[end - 1])) --end;
    return std::string(path.substr(end));
}

// A relative path is joined to `from`, or to the current folder when `from` is empty. Then "." and
// ".." are resolved by text alone, and a trailing separator survives only if the input had one, so
// "b/../c/" from "/a" gives "/a/c/".
std::string AbsolutePath(std::string_view pathText, std::string_view from) {
    if (pathText.empty()) return {};
    const bool endsWithSeparator = IsPathSeparator(pathText.back());
    fs::path path{std::string(pathText)};
    if (!path.is_absolute()) {
        std::error_code ec;
        const fs::path start = from.empty() ? fs::current_path(ec) : fs::path(std::string(from));
        path = start / path;
    }
    std::string result = path.lexically_normal().string();
    // lexically_normal keeps a trailing separator as an empty last element.
    while (result.size() > 1 && IsPathSeparator(result.back())) result.pop_back();
    if (endsWithSeparator && !IsPathSeparator(result.back())) result += PathSeparator;
    return result;
}

// Returns the line without its line end and moves start past that end, so "a\r\nb\rc" yields "a",
// "b" and "c". When the text ends without a line end, start lands one past its size, which is why
// callers loop only while start is below the size.
std::string_view NextLine(std::string_view text, std::size_t& start) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = text.substr(start, end - start);
    // "\r\n" is one line end; "\r" alone, as "\n" alone, is one too.
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    return line;
}

}  // namespace trimora
