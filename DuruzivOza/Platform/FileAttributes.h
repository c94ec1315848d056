#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace duruzivoza::FileAttributes {

// Whether the file system keeps the entry compressed (statx's
// STATX_ATTR_COMPRESSED), reading the entry itself, never a link's target.
// False when the file system does not report the attribute, when the call
// fails, or when the path no longer names the object `expected` describes.
bool isCompressed(const std::filesystem::path& path, const struct stat& expected);

} // namespace duruzivoza::FileAttributes
