#pragma once

#include "Measurement/FileFacts.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace duruzivoza::FileMeasurement {

// File flags in the layout of a BSD `st_flags` word, the form in which
// `facts(from:)` takes what the stat record itself does not hold.
inline constexpr std::uint32_t compressedFlag = 0x00000020; // UF_COMPRESSED
inline constexpr std::uint32_t datalessFlag = 0x40000000;   // SF_DATALESS

// One `lstat` of the path (links are not followed), then `facts(from:)`.
// The file system's "compressed" attribute is read (statx) only for a file
// that would otherwise be called sparse. Throws FileMeasurementError.
FileFacts facts(const std::filesystem::path& path);

// Pure conversion of a stat record; `flags` carries `compressedFlag` and
// `datalessFlag` where the caller knows them.
FileFacts facts(const struct stat& record, std::uint32_t flags = 0);

} // namespace duruzivoza::FileMeasurement
