#pragma once

// The style sheets pages link, read from the tree the pages lie in: only
// what a relative address reaches inside that tree is read, each sheet once
// a run, and nothing is ever written.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layout_facts.h"
#include "rule_tree.h"

namespace trimora {

// Whether the format of a file of this name has its whitespace decided by
// the style sheets of the page (tfLayoutWhitespace).
bool DecidesLayoutWhitespace(const TRuleTree& rules, std::string_view fileName) noexcept;

// A sheet's place: a folder at or below the tree's root (ending with the
// separator) and a file name in it.
struct TSheetPath {
    std::string Folder, Name;
    [[nodiscard]] std::string Path() const { return Folder + Name; }
};

// Where an address given in folder leads inside the tree of root (both
// ending with the separator, folder at or below root): query and fragment
// cut, percent escapes decoded, "/x" taken from the root, ".." only while it
// stays inside. Nothing for an address of another host or scheme, one that
// leaves the tree, or one that names no file.
std::optional<TSheetPath> ResolveSheetAddress(const std::string& root, const std::string& folder,
                                              std::string_view address);

// The sheets a run's pages link, each read once and kept for the run; its
// threads share it.
class TStyleSheets {
public:
    // No sheet of a real site comes near this.
    static constexpr std::int64_t MaxSheetBytes = 64 * 1024 * 1024;
    // Sheets @imported deeper than this make the facts unknown.
    static constexpr int MaxImportDepth = 8;

    // What the sheets the page links (and those they @import) can do to its
    // layout, the page lying in pageFolder below root. A sheet that cannot
    // be reached or read makes the facts unknown.
    TLayoutFacts LinkedFacts(std::string root, std::string pageFolder, std::span<const std::uint8_t> page);
    // The same for the addresses the page links (in its order, joined to its base).
    TLayoutFacts LinkedFacts(std::string root, std::string pageFolder, const std::vector<std::string>& addresses);
    // A reader of the sheets a page in pageFolder links, for the compressor
    // to ask with the addresses it finds; the facts also go to seen, when given.
    TLinkedSheetsReader ReaderFor(std::string root, std::string pageFolder,
                                  std::function<void(const TLayoutFacts&)> seen = {});

    // How many sheets were read from the disk so far.
    [[nodiscard]] std::size_t SheetsRead() const noexcept { return sheetsRead_.load(); }

private:
    struct TSheet {
        std::once_flag Read;
        TLayoutFacts Facts;  // of its own rules; unknown when it could not be read
        std::vector<std::optional<TSheetPath>> Imports;
    };
    const TSheet& Sheet(const std::string& root, const TSheetPath& path);

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<TSheet>> sheets_;  // by root and path
    std::atomic<std::size_t> sheetsRead_{0};
};

}  // namespace trimora
