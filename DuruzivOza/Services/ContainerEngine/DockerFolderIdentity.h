#pragma once

#include "Model/ScanIdentity.h"
#include "Platform/FileSystemCalls.h"

#include <optional>
#include <string_view>

namespace duruzivoza::DockerFolderIdentity {

// What the folder an engine names (its data folder, a volume's data folder)
// is now, examined through `files`: the entry at the full path itself, never
// a link's target, with its device, inode and times. Absent when the path is
// empty, not a full path or holds a NUL byte, when the entry cannot be
// examined (this user may not search the folders above it) and when it is not
// a folder.
std::optional<ScanIdentity> examine(const FileSystemCalls& files, std::string_view path);

} // namespace duruzivoza::DockerFolderIdentity
