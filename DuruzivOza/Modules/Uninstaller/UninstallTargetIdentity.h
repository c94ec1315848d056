#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace duruzivoza {

class RemovalLog;

namespace UninstallTargetIdentity {

// Whether something exists at a path.
using ExistenceTest = std::function<bool(const std::filesystem::path&)>;

// Logged days searched for the application's last removal.
inline constexpr std::size_t searchedDays = 90;

// The identifiers of an application that is no longer at its path, read from
// the copy its last logged removal left in the Trash: empty when something
// still exists at the path, when the newest record of that location (within
// the last 90 logged days) has no Trash location, or when that copy no longer
// holds "Contents/Info.plist". Never throws.
std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log,
                                         const ExistenceTest& exists);
std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log);

} // namespace UninstallTargetIdentity
} // namespace duruzivoza
