#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza::DirectoryReadability {

// The error number with which opening the path for reading fails (for a
// folder: whether it may be listed); absent when it opens. The open never
// blocks, so a FIFO or device answers at once.
std::optional<std::int32_t> denialCode(const std::filesystem::path& path);

} // namespace duruzivoza::DirectoryReadability
