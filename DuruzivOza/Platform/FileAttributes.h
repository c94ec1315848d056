#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace duruzivoza::FileAttributes {

// Whether the file system keeps the entry compressed (statx's
// STATX_ATTR_COMPRESSED), reading the entry itself, never a link's target.
// False when the file system does not report the attribute, when the call
// fails, or when the path no longer names the object `expected` describes.
bool isCompressed(const std::filesystem::path& path, const struct stat& expected);

// Whether the entry is an automount point that has not been mounted yet
// (statx's STATX_ATTR_AUTOMOUNT, read without triggering it). False when the
// call fails or the file system does not say.
bool isAutomountPoint(const std::filesystem::path& path);

} // namespace duruzivoza::FileAttributes
