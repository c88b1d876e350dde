#pragma once

#include <map>
#include <string>
#include <vector>

#include "backup_records.h"

namespace trimora {

// The kinds of place a backup can be kept in.
enum class TBackupKind { MoveFolder, Suffix, Trash };

// The name --backup gives the kind: "move", "suffix", "trash".
std::string_view BackupKindName(TBackupKind kind);

// One backup of a file that a record names as that file's.
struct TRecordedBackup {
    TBackupKind Kind = TBackupKind::MoveFolder;
    std::string RecordFolder;  // the folder whose record names it: the data folder for the trash
    std::string BackupPath;    // the backup itself
    TBackupRecord Record;
};

// Reads the records of folders (and of the trash) once each.
class TRecordReader {
public:
    explicit TRecordReader(std::string dataFolder);
    const TBackupRecords& In(const std::string& folder);
    const TBackupRecords& Trash();
    const std::string& DataFolder() const noexcept { return dataFolder_; }

private:
    std::string dataFolder_;
    std::map<std::string, TBackupRecords> records_;
    bool trashRead_ = false;
    TBackupRecords trash_;
};

// Every backup of original (a full path, its folder normalised) that a
// record names and whose file is there: in the move folder the options
// name and in those its folder's record points to, under any suffix beside
// it, and in the trash. Whatever method made it.
std::vector<TRecordedBackup> RecordedBackupsOf(const std::string& original, const std::string& moveFolder,
                                               TRecordReader& reader);

}  // namespace trimora
