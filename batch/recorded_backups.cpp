/*
 * Finds each backup of one original file that a record names as that file's own and whose file is
 * still a regular file. TRecordReader caches each folder's parsed record under the exact folder
 * text and reads the trash record at most once. RecordedBackupsOf looks in move folders first,
 * then at suffixed copies beside the file, then in the trash, and passes every candidate through
 * one filter.
 */
#include "recorded_backups.h"

#include "paths.h"
#include "safe_files.h"
#include "trash.h"

namespace trimora {

std::string_view BackupKindName(TBackupKind kind) {
    switch (kind) {
        case TBackupKind::MoveFolder: return "move";
        case TBackupKind::Suffix: return "suffix";
        case TBackupKind::Trash: return "trash";
    }
    // A value outside the three enumerators also gets the move name.
    return "move";
}

TRecordReader::TRecordReader(std::string dataFolder)
    : dataFolder_(std::move(dataFolder)) {}

const TBackupRecords& TRecordReader::In(const std::string& folder) {
    auto found = records_.find(folder);
    if (found == records_.end()) {
        TBackupRecords records;
        // What Read leaves in records is cached whether it succeeded or not, so a folder is read
        // at most once per reader.
        TBackupRecords::Read(RecordFileIn(folder), records);
        found = records_.emplace(folder, std::move(records)).first;
    }
    return found->second;
}

const TBackupRecords& TRecordReader::Trash() {
    // With no data folder the trash record is never read and stays empty, but the flag is still
    // set.
    if (!trashRead_ && !dataFolder_.empty())
        TBackupRecords::Read(dataFolder_ + std::string(TBackupRecords::TrashRecordFileName), trash_);
    trashRead_ = true;
    return trash_;
}

std::vector<TRecordedBackup> RecordedBackupsOf(const std::string& original, const std::string& moveFolder,
                                               TRecordReader& reader) {
    std::vector<TRecordedBackup> found;
    const std::string folder = FolderPart(original), name = NamePart(original);
    const auto add = [&](TBackupKind kind, const std::string& recordFolder, const std::string& backup,
                         const TBackupRecord& record) {
        // The same path can arrive twice, for example when the options' move folder and the
        // folder's pointer name one place; only the first is kept.
        for (const TRecordedBackup& known : found)
            if (known.BackupPath == backup) return;
        const TFileStamp stamp = StampOf(backup);
        if (!stamp.Exists || stamp.IsLink || !stamp.IsRegular) return;  // a record of nothing
        found.push_back({kind, recordFolder, backup, record});
    };
    // Move folders: the one the options name, and the ones the file's own
    // folder points to.
    std::vector<std::string> moveFolders;
    if (!TrimControls(moveFolder).empty())
        moveFolders.push_back(IsAbsolutePath(moveFolder) ? moveFolder : CombinePath(folder, moveFolder));
    const TBackupRecords& own = reader.In(folder);
    if (const TBackupPointer* pointer = own.FindPointer(name)) moveFolders.push_back(pointer->Where);
    for (std::string move : moveFolders) {
        // Pointer targets arrive as stored, so each folder is normalised here before its record is
        // looked up and used as a cache key.
        NormalizeFolder(move);
        if (const TBackupRecord* record = reader.In(move).FindBackupOf(name, original))
            add(TBackupKind::MoveFolder, move, move + record->BackupName, *record);
    }
    // Suffixed copies beside it, whatever the suffix.
    for (const TBackupRecord* record : own.BackupsOf(original))
        add(TBackupKind::Suffix, folder, folder + record->BackupName, *record);
    // Copies in the trash.
    if (!reader.DataFolder().empty()) {
        const TTrash trash;
        for (const TBackupRecord* record : reader.Trash().BackupsOf(original))
            add(TBackupKind::Trash, reader.DataFolder(), trash.FileOf(record->BackupName), *record);
    }
    return found;
}

}  // namespace trimora
