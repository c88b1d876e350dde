#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trimora {

class TTrimora;

// Whether a file holds a list of files, decided before a list is loaded from
// it or saved over it. A list file is
//  - a ".lst" file (any case), whatever it holds, or
//  - a text file that no rule compresses, at most MaxListCheckBytes long,
//    without control bytes other than the line ends CR and LF, whose lines,
//    blank ones aside, all name an existing file or folder (a full path, or
//    a path from the list's folder, as loading reads it), and at least one
//    does.
// A symbolic link is judged by the file it leads to: that is the file a save
// would replace.
enum class TListFileKind : std::uint8_t {
    Missing,       // nothing there: a save creates the file
    ListFile,
    Folder,
    Supported,     // a page, script or style sheet the rules compress
    NotRegular,    // a device, pipe or socket
    Unreadable,
    Empty,         // no byte, or blank lines only
    NotText,       // NUL, a tab or another control byte
    NamesNothing,  // a line names no existing file or folder
    TooLarge,
};

inline constexpr std::int64_t MaxListCheckBytes = 64 * 1024 * 1024;

struct TListFileCheck {
    TListFileKind Kind = TListFileKind::Missing;
    std::size_t Line = 0;  // NotText, NamesNothing: the line that decided, from 1
    // Why it is not a list file ("it is a folder", "line 2 names no
    // existing file or folder"); empty for ListFile.
    std::string Reason = "it does not exist";

    bool IsListFile() const { return Kind == TListFileKind::ListFile; }
    // A list may be written there without losing anything.
    bool MayHoldList() const { return Kind == TListFileKind::Missing || Kind == TListFileKind::ListFile; }
};

TListFileCheck CheckListFile(const std::string& path, const TTrimora& engine,
                             std::int64_t maxBytes = MaxListCheckBytes);

// "\"PATH\" is not a list of files: REASON."
std::string NotAListMessage(std::string_view path, const TListFileCheck& check);
// For a file named on the window's command line that is neither loaded nor
// added: "\"PATH\" is neither a list of files nor a page, script or style
// sheet, so it was not opened: REASON."
std::string NotOpenedMessage(std::string_view path, const TListFileCheck& check);

}  // namespace trimora
