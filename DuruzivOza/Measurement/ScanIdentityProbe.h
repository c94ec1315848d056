#pragma once

#include "Model/ScanIdentity.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace duruzivoza::ScanIdentityProbe {

// The kind of an entry by its mode.
ScanIdentity::Kind kindOf(mode_t mode);

// What `path` is now: the entry itself (never a link's target; trailing
// slashes do not change that) with its parent folder's links resolved.
// Absent when the path has no parent to resolve, or when the parent or the
// entry cannot be examined; `errnoValue`, when given, then says why.
std::optional<ScanIdentity> examine(const std::filesystem::path& path, int* errnoValue = nullptr);

} // namespace duruzivoza::ScanIdentityProbe
