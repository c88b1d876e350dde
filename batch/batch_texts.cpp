/*
 * Turns entry statuses and verification results into the words the list and report show, tells
 * which statuses count as failures, and builds a few messages from paths, counts and the suffix
 * option.
 */
#include "batch_texts.h"

#include "batch_options.h"
#include "paths.h"

namespace trimora {

std::string_view StatusText(TEntryStatus status) noexcept {
    switch (status) {
        case TEntryStatus::Waiting: return "Waiting";
        case TEntryStatus::Optimizing: return "Optimizing";
        case TEntryStatus::Finished: return "Finished";
        case TEntryStatus::CompressFailed: return "Compress Failed";
        case TEntryStatus::UnableToBackup: return "Unable to Backup";
        case TEntryStatus::Restored: return "Restored";
        case TEntryStatus::RestoreFailed: return "Restore Failed";
        case TEntryStatus::BackupRemoved: return "Backup Removed";
        case TEntryStatus::BackupRemovalFailed: return "Backup Removal Failed";
        case TEntryStatus::VerifyFailed: return "Verify Failed";
    }
    // Reached only for a value outside the enumerators, such as a cast number, and the caller then
    // gets an empty view.
    return {};
}

std::string_view VerificationText(TVerification verification) noexcept {
    switch (verification) {
        case TVerification::NotChecked: return "not checked";
        case TVerification::Verified: return "verified";
        case TVerification::Failed: return "failed";
    }
    return {};
}

// Waiting, Optimizing, Finished, Restored and BackupRemoved are the statuses that count as not
// failed.
bool IsFailureStatus(TEntryStatus status) noexcept {
    return status == TEntryStatus::UnableToBackup || status == TEntryStatus::CompressFailed ||
           status == TEntryStatus::RestoreFailed || status == TEntryStatus::BackupRemovalFailed ||
           status == TEntryStatus::VerifyFailed;
}

std::string UnsupportedFileMessage(std::string_view path) {
    // The path is put between quotes as given, with nothing inside it escaped.
    return "\"" + std::string(path) +
           "\" is not recognised as a supported file! Go to Options to confiure Trimora to handle this type of file.";
}

std::string FileCountText(std::size_t count) { return std::to_string(count) + " file(s)"; }

// A suffix that TrimControls leaves empty falls back to DefaultSuffix, and any other suffix is
// returned as given, untrimmed.
std::string EffectiveSuffix(const std::string& suffix) {
    return TrimControls(suffix).empty() ? std::string(DefaultSuffix) : suffix;
}

}  // namespace trimora
