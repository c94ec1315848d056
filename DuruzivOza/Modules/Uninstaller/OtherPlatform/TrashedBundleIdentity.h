#pragma once

#include "Modules/Uninstaller/UninstallTargetIdentity.h"

#include <filesystem>
#include <string>
#include <vector>

// The identifiers of an application bundle of the other platform that is no
// longer at its path, read from the copy its last logged removal left in
// the Trash.
namespace duruzivoza::TrashedBundleIdentity {

// Empty when something still exists at the path, when the newest record of
// that location (within the last 90 logged days) has no Trash location, or
// when that copy no longer holds "Contents/Info.plist". Never throws.
std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log,
                                         const UninstallTargetIdentity::ExistenceTest& exists);
std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log);

} // namespace duruzivoza::TrashedBundleIdentity
