#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimora {

class TFolder;

// What a file holds, as far as a record needs to tell two apart: its size
// and a 64-bit hash of its bytes. Size -1: not known.
struct TContentId {
    std::int64_t Size = -1;
    std::uint64_t Hash = 0;

    bool Known() const noexcept { return Size >= 0; }
    bool operator==(const TContentId&) const = default;
};
TContentId ContentIdOf(std::span<const std::uint8_t> bytes);

// One backup that Trimora made.
struct TBackupRecord {
    std::string Original;        // full path of the file it was made from
    std::string BackupName;      // its name in the record's folder (in the trash: its name under files/)
    std::int64_t Size = -1;      // its size when made; -1 in records of older versions
    bool OriginalWasLink = false;  // the original was named as a symbolic link, and written through it
    std::optional<std::uint64_t> Hash;  // the hash of its bytes (TContentId); none in older records
    // What the run that made it left in the original's place: the backup
    // holds the predecessor of exactly that text. Unknown in older records.
    TContentId Successor;
    // Where the original's folder really was, every link resolved; empty in
    // older records.
    std::string RealFolder;

    TContentId Content() const { return Hash ? TContentId{Size, *Hash} : TContentId{}; }
    bool operator==(const TBackupRecord&) const = default;
};

// In a file's own folder: where the backup of one of its files went when it
// is not there (a move folder, relative or absolute).
struct TBackupPointer {
    std::string Name;    // the original's name in this folder
    std::string Method;  // "move"
    std::string Where;   // the backup folder's full path, ending with the separator

    bool operator==(const TBackupPointer&) const = default;
};

// Which backups a folder holds and whose originals they are.
//
// Restore and backup removal only ever use a file that such a record names:
// a file that merely has a backup's name is the user's. One folder can hold
// backups of files of the same name from different folders (an absolute
// MoveFolder), so the record, not the name, says whose original it is.
//
// The record file has one line a backup,
// "+ORIGINAL<TAB>NAME<TAB>SIZE<TAB>FLAGS<TAB>HASH<TAB>SUCCESSOR<TAB>REALFOLDER"
// ('%', TAB, CR and LF written as %25, %09, %0D, %0A; FLAGS "L" or empty;
// HASH 16 hex digits; SUCCESSOR "SIZE:HASH"; the last three empty when not
// known), and one line a pointer, ">NAME<TAB>METHOD<TAB>WHERE". Older
// versions wrote "+ORIGINAL<TAB>NAME<TAB>SIZE<TAB>FLAGS", "+ORIGINAL" (the
// name being the original's) and "-ORIGINAL" for a backup that went; all are
// still read. The file is always replaced whole, under the folder's lock
// (TFolderLock), and goes when nothing is left so that the folder can be
// removed.
class TBackupRecords {
public:
    // The record of a folder that holds backups (a move folder, or a file's
    // own folder for suffixed copies).
    static constexpr std::string_view RecordFileName = ".trimora-backups";
    // The record of the copies in the desktop trash, in the data folder.
    static constexpr std::string_view TrashRecordFileName = "trash-backups";

    static TBackupRecords Parse(std::string_view text);
    // Reads a record file; a missing one reads as empty. Answers false when
    // it exists but cannot be read.
    static bool Read(const std::string& path, TBackupRecords& records);
    std::string Text() const;

    // Reads the record file (or the trash's record) of an open folder; a
    // missing one reads as empty.
    static bool ReadIn(const TFolder& folder, TBackupRecords& records, std::string_view name = RecordFileName);

    const TBackupRecord* FindBackup(std::string_view backupName) const;
    // The backup of original in this folder under that name, or nothing.
    const TBackupRecord* FindBackupOf(std::string_view backupName, std::string_view original) const;
    // Replaces the record of the same backup name.
    void Put(TBackupRecord record);
    bool Erase(std::string_view backupName);
    bool Empty() const noexcept { return records_.empty() && pointers_.empty(); }
    // By backup name.
    const std::map<std::string, TBackupRecord, std::less<>>& All() const noexcept { return records_; }
    // The backups recorded here whose original is this path.
    std::vector<const TBackupRecord*> BackupsOf(std::string_view original) const;

    const TBackupPointer* FindPointer(std::string_view name) const;
    void PutPointer(TBackupPointer pointer);
    bool ErasePointer(std::string_view name);
    const std::map<std::string, TBackupPointer, std::less<>>& Pointers() const noexcept { return pointers_; }

    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);

private:
    std::map<std::string, TBackupRecord, std::less<>> records_;
    std::map<std::string, TBackupPointer, std::less<>> pointers_;
};

// The record file of a folder ending with a separator.
std::string RecordFileIn(const std::string& folder);

bool WriteRecordFile(const std::string& recordFile, const TBackupRecords& records, std::string* error);
// The record file of an open folder, written whole and (unless sync is off,
// for what only helps to find a backup) durably.
bool WriteRecordsIn(const TFolder& folder, const TBackupRecords& records, std::string* error, bool sync = true);

}  // namespace trimora
