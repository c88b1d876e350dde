/*
 * Copies one file over another by reading it whole and writing it through WriteFileReplacing. It
 * then carries over the source's modification time, and the source's permission bits when the
 * target is new. A process-wide atomic counter lets tests make a given number of copies fail, as
 * on a full disk, before the target is touched.
 */
#include "file_copy.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_io.h"

namespace fs = std::filesystem;

namespace trimora {

namespace {
std::atomic<int> copyFailures{0};

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}
}  // namespace

void SetCopyFailuresForTesting(int count) { copyFailures = count; }

bool TakeInjectedCopyFailure() {
    int left = copyFailures.load();
    // On failure, compare_exchange_weak reloads left, so concurrent callers each take at most one
    // count and the counter never goes below zero. Example: with a count of 2 and three callers,
    // two get true and the third sees 0 and gets false.
    while (left > 0)
        if (copyFailures.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error) {
    std::error_code ec;
    const fs::file_status sourceStatus = fs::status(source, ec);
    if (ec || !fs::is_regular_file(sourceStatus)) return Fail(error, "Cannot open file " + source);
    const auto modified = fs::last_write_time(source, ec);
    if (ec) return Fail(error, "Cannot open file " + source + " (" + ec.message() + ")");
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(source, bytes) != ReadResult::Ok) return Fail(error, "Cannot open file " + source);
    // The injected failure comes after the source is read and before the target is touched, so no
    // target is left behind.
    if (TakeInjectedCopyFailure()) return Fail(error, "Cannot create file " + target + " (no space left on device)");
    // This is checked before the write because afterwards the target always exists. A target that
    // already existed keeps its own permissions.
    const bool existed = fs::exists(target, ec);
    std::string reason;
    if (!WriteFileReplacing(target, bytes.data(), bytes.size(), &reason))
        return Fail(error, "Cannot create file " + target + " (" + reason + ")");
    if (!existed) fs::permissions(target, sourceStatus.permissions(), fs::perm_options::replace, ec);
    // Errors in setting the time and permissions are ignored, since the copy itself has succeeded.
    fs::last_write_time(target, modified, ec);
    return true;
}

}  // namespace trimora
