#pragma once

#include "Model/ScanIdentity.h"
#include "Platform/FileSystemCalls.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace duruzivoza::ScanIdentityProbe {

// The kind of an entry by its mode.
ScanIdentity::Kind kindOf(mode_t mode);

// The identity of an entry examined as `status`, found at `path` in the
// folder `canonicalParent`.
ScanIdentity identityOf(const std::filesystem::path& path, const std::filesystem::path& canonicalParent,
                        const EntryStatus& status);

// What `path` is now: the entry itself (never a link's target; trailing
// slashes do not change that) with its parent folder's links resolved.
// Absent when the path has no parent to resolve, or when the parent or the
// entry cannot be examined; `errnoValue`, when given, then says why.
std::optional<ScanIdentity> examine(const std::filesystem::path& path, int* errnoValue = nullptr);

} // namespace duruzivoza::ScanIdentityProbe
