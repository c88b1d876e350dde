#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_copy.h"
#include "file_io.h"
#include "safe_files.h"

namespace trimora {

// How a folder is reached from the root of its tree.
struct TFolderOpening {
    // Folders missing on the way are made (the root and those above it too).
    bool Create = false;
    // The root itself may be a symbolic link: a folder the user named is
    // taken as named. A backup or mirror folder given as a link is not.
    bool RootMayBeLink = true;
};

// A folder held open, reached from the root of a tree without following any
// symbolic link below the root. Whatever is written, renamed or removed
// through it lands in that very folder, even when a folder on the way is
// replaced by a link meanwhile: the links above the root (a linked /home)
// are the user's, the ones below it are never followed.
//
// Copies share the open folder; it is closed with the last of them.
class TFolder {
public:
    TFolder() = default;

    // Opens folder, which lies at or below root (texts compared after
    // NormalizeFolder; a folder outside root is refused). False with a reason
    // naming the link or the folder that stopped it.
    static bool Open(const std::string& root, const std::string& folder, const TFolderOpening& how, TFolder& result,
                     std::string& error);
    // A folder of this one, not through a link; made when missing with create.
    bool Child(std::string_view name, bool create, TFolder& result, std::string& error) const;

    bool IsOpen() const noexcept { return fd_ != nullptr; }
    int Fd() const noexcept;
    // Its path as it was reached, ending with the separator.
    const std::string& Path() const noexcept { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + std::string(name); }

    // What is there under name, as StampOf tells it: a link is marked
    // IsLink and described by what it leads to.
    TFileStamp Stat(std::string_view name) const;
    // The folder itself.
    TFileStamp Self() const;
    // Where the folder really is, every link resolved; empty when unknown.
    std::string RealPath() const;
    // False once the folder was removed (a folder emptied and removed by
    // another process while this one held it open).
    bool StillThere() const;

private:
    struct TDescriptor;
    std::shared_ptr<const TDescriptor> fd_;
    std::string path_;
};

// The deepest symbolic link on the way to path (checked from the top), or
// empty when there is none.
std::string DeepestLinkIn(const std::string& path);

// Operations on names in open folders. A name is one path component.

// Renames within or between folders of one file system, replacing the target.
bool RenameIn(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
              std::string* error = nullptr);
// Removes a file (never a folder); true when it is gone, missing included
// only with missingOk.
bool RemoveIn(const TFolder& folder, std::string_view name, std::string* error = nullptr, bool missingOk = false);
// Removes the folder `name` of parent when it is empty.
void RemoveFolderIfEmptyIn(const TFolder& parent, std::string_view name);

// Reads a regular file of the folder whole; a link is never followed unless
// follow is set. Missing, NotRegular and the like as ReadWholeFile.
ReadResult ReadWholeIn(const TFolder& folder, std::string_view name, std::vector<std::uint8_t>& data,
                       bool follow = false);

// A second name for a file's data; a taken name is never replaced.
// NotLinkable where the folders cannot share data.
TCopyResult LinkNoReplace(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                          std::string* error = nullptr);
// What the copies keep of the source besides its bytes.
struct TCopyKeeps {
    bool Time = true;                // its modification time
    bool Attributes = true;          // its extended attributes and ACL: a copy that cannot take them fails
};
// Copies a file to a name that must be free: written under a temporary
// name, its data on the disk, then linked into place, so that the target
// appears whole or not at all and an existing file is never replaced. The
// copy has the source's permission bits.
TCopyResult CopyNoReplace(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                          std::string* error = nullptr, const TCopyKeeps& keeps = {});
// Replaces the target with a copy of the source, whole or not at all; it
// keeps its own permission bits and owner when it existed. A link at the
// target is never written through.
bool CopyReplacing(const TFolder& from, std::string_view fromName, const TFolder& to, std::string_view toName,
                   std::string* error = nullptr, const TCopyKeeps& keeps = {});
// Gives a file that shares its data with another (a hard link) data of its own.
bool SeparateIn(const TFolder& folder, std::string_view name, std::string* error = nullptr);

// Writes a small file whole or not at all, its data on the disk before it
// replaces the old one (records) unless sync is off. An empty text removes
// the file.
bool WriteDurablyIn(const TFolder& folder, std::string_view name, std::string_view text,
                    std::string* error = nullptr, bool sync = true);

// A file written in full under a temporary name in its folder, waiting for
// its data to reach the disk and for the rename that makes it the file.
class TStagedWrite {
public:
    TStagedWrite() = default;
    TStagedWrite(TStagedWrite&& other) noexcept;
    TStagedWrite& operator=(TStagedWrite&& other) noexcept;
    TStagedWrite(const TStagedWrite&) = delete;
    TStagedWrite& operator=(const TStagedWrite&) = delete;
    ~TStagedWrite() { Discard(); }

    // Writes the bytes; nothing is visible under the name yet. A file that
    // is replaced passes on its owner, bits, extended attributes and ACL
    // (as the model says), or nothing is staged.
    bool Stage(const TFolder& folder, std::string_view name, const std::uint8_t* data, std::size_t size,
               const TWriteModel& model, std::string& error);
    // Renames the written file over the target (after its folder's data
    // reached the disk).
    bool Commit(std::string& error);
    // Removes the written file; the target stays as it was.
    void Discard() noexcept;
    bool Pending() const noexcept { return !temporary_.empty(); }
    const TFolder& Folder() const noexcept { return folder_; }
    std::string Target() const { return folder_.PathOf(name_); }

private:
    TFolder folder_;
    std::string name_, temporary_;
};

// Sends everything written to the file systems of these folders to the
// disk: one flush per file system.
bool SyncFoldersOf(const std::vector<TFolder>& folders, std::string* error = nullptr);

// Removes what interrupted runs of any command left in the folder: their
// temporary files, whose process is gone.
void RemoveLeftoversIn(const TFolder& folder);

}  // namespace trimora
