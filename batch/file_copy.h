#pragma once

#include <string>

namespace trimora {

// NotLinkable: no second name can be made there (another file system, no
// hard links): a copy is the way.
enum class TCopyResult { Ok, TargetExists, Failed, NotLinkable };

// Replaces the target (or the file a symbolic link there points to) with a
// copy of the source, whole or not at all; the target then has the source's
// modification time, and its own permission bits when it existed.
bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error = nullptr);

// Test hook: the next `count` copies fail as on a full disk, leaving no
// target behind. 0 turns it off.
void SetCopyFailuresForTesting(int count);
// True (once for each count set) when a copy is to fail so.
bool TakeInjectedCopyFailure();

}  // namespace trimora
