#pragma once

#include "Platform/MountInfo.h"
#include "Platform/VolumeSource.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza::VolumeMounts {

// Shared by the volume readers.

// The mount-table entry of the volume holding a path: the deepest mount point
// the path lies in (the later one when a mount point is mounted twice), the
// path's parent folder resolved first. Absent when the path does not exist or
// the table cannot be read.
std::optional<MountInfoEntry> entryHolding(const std::filesystem::path& path, const VolumeSource& source);

// blocks × unit as a signed byte count, held at the largest value instead of overflowing.
std::int64_t bytes(std::uint64_t blocks, std::uint64_t unit);

} // namespace duruzivoza::VolumeMounts
