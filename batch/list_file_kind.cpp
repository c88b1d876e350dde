/*
 * Decides whether a path may be loaded as a list of files or overwritten by a saved one, and
 * returns a TListFileCheck whose kind and reason explain any refusal. CheckListFile runs its tests
 * from cheapest to dearest: the file's status, then the extension of the resolved target, then
 * whether the engine has a format for it, and only then the bytes themselves. Reading is bounded,
 * and every line is checked for control bytes before any line is resolved. Lines are resolved
 * against the list's own folder with the same path helpers that loading uses. The two message
 * helpers only put a check's reason into words for the user.
 */
#include "list_file_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "paths.h"
#include "trimora.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {

// Builds a refusal. Line stays 0 unless a particular line decided the refusal.
TListFileCheck Refused(TListFileKind kind, std::string reason, std::size_t line = 0) {
    return TListFileCheck{kind, line, std::move(reason)};
}

TListFileCheck AListFile() { return TListFileCheck{TListFileKind::ListFile, 0, {}}; }

TListFileCheck Unreadable(const std::string& why) {
    return Refused(TListFileKind::Unreadable, "it cannot be read (" + why + ")");
}

// Lowers ASCII capitals in the last four bytes only, so "NAMES.LST" matches and so does a name
// that is ".lst" alone.
bool HasLstExtension(std::string_view name) {
    if (name.size() < 4) return false;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return extension == ".lst";
}

// CR and LF end lines; any other control byte (a tab too) is one that no
// list holds and that loading refuses.
bool HoldsControlByte(std::string_view line) {
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return true;
    }
    return false;
}

// What loading would take from the line: an existing file or folder.
bool NamesExistingPath(std::string_view line, const std::string& listFolder) {
    // The line is resolved untrimmed, against the list's folder when it is not absolute. A failed
    // status counts as naming nothing.
    const std::string linePath = IsAbsolutePath(line) ? std::string(line) : AbsolutePath(line, listFolder);
    std::error_code ec;
    const fs::file_status status = fs::status(linePath, ec);
    return !ec && (fs::is_directory(status) || fs::is_regular_file(status));
}

}  // namespace

TListFileCheck CheckListFile(const std::string& path, const TTrimora& engine, std::int64_t maxBytes) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing file gets the default check, of kind Missing. MayHoldList accepts that kind, so a
    // save may create the file.
    if (status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::none) return Unreadable(ec.message());
    if (fs::is_directory(status)) return Refused(TListFileKind::Folder, "it is a folder");
    if (!fs::is_regular_file(status)) return Refused(TListFileKind::NotRegular, "it is not a regular file");

    // The extension and the format are judged on the link's target when it resolves, and on the
    // path as given otherwise.
    const fs::path target = fs::canonical(path, ec);
    const std::string resolved = ec ? path : target.string();
    if (HasLstExtension(NamePart(resolved))) return AListFile();
    if (engine.FindFormat(resolved) >= 0)
        return Refused(TListFileKind::Supported, "it is a page, script or style sheet");

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Unreadable(std::strerror(errno));
    std::vector<char> bytes;
    char chunk[65536];
    // Whole 64 KiB chunks are read while no more than maxBytes are held, so the read may run one
    // chunk past the limit. With the default 64 MiB limit, a file of exactly 64 MiB ends on a
    // zero-byte read and passes. A longer file stops past the limit and is TooLarge.
    while (static_cast<std::int64_t>(bytes.size()) <= maxBytes) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    const int readError = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (readError != 0) return Unreadable(std::strerror(readError));
    if (static_cast<std::int64_t>(bytes.size()) > maxBytes)
        return Refused(TListFileKind::TooLarge, "it is larger than any list of files");
    if (bytes.empty()) return Refused(TListFileKind::Empty, "it is empty");

    const std::string_view text(bytes.data(), bytes.size());
    std::size_t start = 0, lineNumber = 0, paths = 0;
    while (start < text.size()) {
        ++lineNumber;
        if (HoldsControlByte(NextLine(text, start)))
            return Refused(TListFileKind::NotText,
                           "it is not a text file (line " + std::to_string(lineNumber) + " holds a control byte)",
                           lineNumber);
    }
    const std::string listFolder = FolderPart(AbsolutePath(path));
    start = 0;
    lineNumber = 0;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        ++lineNumber;
        // A blank line here holds spaces only, since lines with control bytes were refused above.
        if (TrimControls(line).empty()) continue;
        if (!NamesExistingPath(line, listFolder))
            return Refused(TListFileKind::NamesNothing,
                           "line " + std::to_string(lineNumber) + " names no existing file or folder", lineNumber);
        ++paths;
    }
    if (paths == 0) return Refused(TListFileKind::Empty, "it holds blank lines only");
    return AListFile();
}

std::string NotAListMessage(std::string_view path, const TListFileCheck& check) {
    return "\"" + std::string(path) + "\" is not a list of files: " + check.Reason + ".";
}

std::string NotOpenedMessage(std::string_view path, const TListFileCheck& check) {
    return "\"" + std::string(path) +
           "\" is neither a list of files nor a page, script or style sheet, so it was not opened: " + check.Reason +
           ".";
}

}  // namespace trimora
