/*
 * Keeps the record of which backups a folder holds and where its files' backups went, and turns it
 * to and from text. Parse splits the text into lines. Each '+' line becomes a TBackupRecord keyed
 * by backup name, each '>' line becomes a pointer keyed by name, and each '-' line removes an
 * earlier record. Text writes both maps back in the newest line format. Read and ReadIn load a
 * file by path or inside an open folder, and the Write functions replace it whole.
 */
#include "backup_records.h"

#include <charconv>
#include <cstdio>

#include <xxhash.h>

#include "file_io.h"
#include "paths.h"
#include "safe_files.h"
#include "tree_folder.h"

namespace trimora {

// Pairs the byte count with the XXH3 64-bit hash; an empty span gives Size 0, which Known() still
// counts as known.
TContentId ContentIdOf(std::span<const std::uint8_t> bytes) {
    return {static_cast<std::int64_t>(bytes.size()), XXH3_64bits(bytes.data(), bytes.size())};
}

namespace {
std::string HexText(std::uint64_t value) {
    char text[17];
    // Always 16 lowercase, zero-padded digits, so 255 gives "00000000000000ff"; the buffer holds
    // those 16 plus the terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool ParseHex(std::string_view text, std::uint64_t& value) {
    // More than 16 digits cannot fit 64 bits, and from_chars must consume the whole field, so "ff
    // " or "0xff" fails.
    if (text.empty() || text.size() > 16) return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return status == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, std::int64_t& value) {
    std::int64_t parsed = -1;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Only a whole non-negative decimal is taken; "-5" parses but is refused, and on any failure
    // value keeps what it had, so a record's Size stays -1.
    if (status != std::errc() || end != text.data() + text.size() || parsed < 0) return false;
    value = parsed;
    return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    // Starts at 1 to skip the marker character; "+a\t\tb" gives {"a", "", "b"}, and a line without
    // a tab gives one field.
    std::size_t from = 1;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    return fields;
}
}  // namespace

std::string TBackupRecords::Escape(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    for (char c : path) {
        if (c == '%') text += "%25";
        else if (c == '\t') text += "%09";
        else if (c == '\r') text += "%0D";
        else if (c == '\n') text += "%0A";
        else text += c;
    }
    return text;
}

std::string TBackupRecords::Unescape(std::string_view text) {
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it to be decoded; one near the end, or an unknown code
        // such as "0d", is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            const char* decoded = code == "25" ? "%" : code == "09" ? "\t" : code == "0D" ? "\r" : code == "0A" ? "\n" : nullptr;
            if (decoded != nullptr) {
                path += *decoded;
                i += 2;
                continue;
            }
        }
        path += text[i];
    }
    return path;
}

TBackupRecords TBackupRecords::Parse(std::string_view text) {
    TBackupRecords records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::string_view line = NextLine(text, start);
        // A line shorter than two characters cannot hold a marker and a field; the loop depends on
        // NextLine having moved start past it.
        if (line.size() < 2) continue;
        const std::vector<std::string_view> fields = Fields(line);
        if (line[0] == '>') {
            TBackupPointer pointer;
            pointer.Name = Unescape(fields[0]);
            if (fields.size() > 1) pointer.Method = Unescape(fields[1]);
            if (fields.size() > 2) pointer.Where = Unescape(fields[2]);
            // A pointer lacking a name or a target is dropped; a later line with the same name
            // replaces an earlier one.
            if (!pointer.Name.empty() && !pointer.Where.empty()) records.PutPointer(std::move(pointer));
            continue;
        }
        if (line[0] != '+' && line[0] != '-') continue;  // damaged: ignored
        TBackupRecord record;
        record.Original = Unescape(fields[0]);
        // Older "+ORIGINAL" lines have no name field, so the backup name falls back to NamePart of
        // the original.
        record.BackupName = fields.size() > 1 ? Unescape(fields[1]) : NamePart(record.Original);
        // A missing or bad size leaves the record's Size at -1.
        if (fields.size() > 2) ParseSize(fields[2], record.Size);
        record.OriginalWasLink = fields.size() > 3 && fields[3] == "L";
        if (std::uint64_t hash = 0; fields.size() > 4 && ParseHex(fields[4], hash)) record.Hash = hash;
        if (fields.size() > 5) {
            const std::size_t colon = fields[5].find(':');
            TContentId successor;
            // The field must be "SIZE:HASH", as in "120:00000000000000ff"; if either part fails,
            // the local successor is discarded and the record's successor stays unknown.
            if (colon != std::string_view::npos && ParseSize(fields[5].substr(0, colon), successor.Size) &&
                ParseHex(fields[5].substr(colon + 1), successor.Hash))
                record.Successor = successor;
        }
        if (fields.size() > 6) record.RealFolder = Unescape(fields[6]);
        if (record.Original.empty() || record.BackupName.empty()) continue;
        // Lines apply in order, so a later '+' replaces an earlier record of the same backup name.
        // A '-' removes a record only when it names the same original, so removing another
        // folder's file of that name leaves the record.
        if (line[0] == '+') {
            records.Put(std::move(record));
        } else if (const TBackupRecord* found = records.FindBackup(record.BackupName);
                   found != nullptr && found->Original == record.Original) {
            records.Erase(record.BackupName);
        }
    }
    return records;
}

bool TBackupRecords::Read(const std::string& path, TBackupRecords& records) {
    std::vector<std::uint8_t> bytes;
    switch (ReadWholeFile(path, bytes)) {
        case ReadResult::Ok: break;
        // A missing file empties records and succeeds; any other read failure leaves records as
        // they were and answers false.
        case ReadResult::Missing: records = {}; return true;
        default: return false;
    }
    records = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

std::string TBackupRecords::Text() const {
    std::string text;
    // Records come out in backup-name order, then pointers; every '+' line carries all seven
    // fields, empty where unknown, which Parse reads back unchanged.
    for (const auto& [name, record] : records_) {
        text += '+';
        text += Escape(record.Original);
        text += '\t';
        text += Escape(record.BackupName);
        text += '\t';
        text += std::to_string(record.Size);
        text += '\t';
        if (record.OriginalWasLink) text += 'L';
        text += '\t';
        if (record.Hash) text += HexText(*record.Hash);
        text += '\t';
        // An unknown successor leaves the field empty, which Parse also reads as unknown.
        if (record.Successor.Known()) text += std::to_string(record.Successor.Size) + ":" + HexText(record.Successor.Hash);
        text += '\t';
        text += Escape(record.RealFolder);
        text += '\n';
    }
    for (const auto& [name, pointer] : pointers_) {
        text += '>';
        text += Escape(pointer.Name);
        text += '\t';
        text += Escape(pointer.Method);
        text += '\t';
        text += Escape(pointer.Where);
        text += '\n';
    }
    return text;
}

bool TBackupRecords::ReadIn(const TFolder& folder, TBackupRecords& records, std::string_view name) {
    std::vector<std::uint8_t> bytes;
    switch (ReadWholeIn(folder, name, bytes)) {
        case ReadResult::Ok: break;
        case ReadResult::Missing: records = {}; return true;
        default: return false;
    }
    records = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

std::vector<const TBackupRecord*> TBackupRecords::BackupsOf(std::string_view original) const {
    std::vector<const TBackupRecord*> found;
    // Records are keyed by backup name, so finding them by original takes a scan of all of them.
    for (const auto& [name, record] : records_)
        if (record.Original == original) found.push_back(&record);
    return found;
}

const TBackupPointer* TBackupRecords::FindPointer(std::string_view name) const {
    const auto found = pointers_.find(name);
    return found != pointers_.end() ? &found->second : nullptr;
}

void TBackupRecords::PutPointer(TBackupPointer pointer) {
    // The key is copied before the pointer is moved into the map.
    std::string name = pointer.Name;
    pointers_.insert_or_assign(std::move(name), std::move(pointer));
}

bool TBackupRecords::ErasePointer(std::string_view name) {
    const auto found = pointers_.find(name);
    if (found == pointers_.end()) return false;
    pointers_.erase(found);
    return true;
}

const TBackupRecord* TBackupRecords::FindBackup(std::string_view backupName) const {
    const auto found = records_.find(backupName);
    return found != records_.end() ? &found->second : nullptr;
}

const TBackupRecord* TBackupRecords::FindBackupOf(std::string_view backupName, std::string_view original) const {
    const TBackupRecord* record = FindBackup(backupName);
    // The name alone is not enough: one folder can hold same-named backups of different originals.
    return record != nullptr && record->Original == original ? record : nullptr;
}

void TBackupRecords::Put(TBackupRecord record) {
    std::string name = record.BackupName;
    records_.insert_or_assign(std::move(name), std::move(record));
}

bool TBackupRecords::Erase(std::string_view backupName) {
    const auto found = records_.find(backupName);
    if (found == records_.end()) return false;
    records_.erase(found);
    return true;
}

// The folder must already end with a separator; none is added.
std::string RecordFileIn(const std::string& folder) { return folder + std::string(TBackupRecords::RecordFileName); }

bool WriteRecordFile(const std::string& recordFile, const TBackupRecords& records, std::string* error) {
    return WriteDurably(recordFile, records.Text(), error);
}

// sync is passed through to WriteDurablyIn, and the text is built from the whole record each time.
bool WriteRecordsIn(const TFolder& folder, const TBackupRecords& records, std::string* error, bool sync) {
    return WriteDurablyIn(folder, TBackupRecords::RecordFileName, records.Text(), error, sync);
}

}  // namespace trimora
