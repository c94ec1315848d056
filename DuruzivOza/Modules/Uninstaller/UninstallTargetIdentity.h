#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

class RemovalLog;
class XdgLocations;

namespace UninstallTargetIdentity {

// Whether something exists at a path.
using ExistenceTest = std::function<bool(const std::filesystem::path&)>;

// Logged days searched for the application's last removal.
inline constexpr std::size_t searchedDays = 90;

// Where the newest logged removal (within the last 90 logged days) of a
// place put it in the Trash; absent when there is none or it has no Trash
// location.
std::optional<std::filesystem::path> trashedCopy(const std::filesystem::path& place, const RemovalLog& log);

// What the copy of a removed desktop entry in the Trash tells of its
// application (LinuxApplication::remembered(), read as the installed
// applications are read, under the entry's own desktop id): empty when
// something still exists at the path, when the newest record of that
// location (within the last 90 logged days) has no Trash location, or when
// that copy is no shown application's entry. Never throws.
std::vector<std::string> fromTrashedEntry(const std::filesystem::path& entry, const RemovalLog& log,
                                          const XdgLocations& locations, const ExistenceTest& exists);

} // namespace UninstallTargetIdentity
} // namespace duruzivoza
