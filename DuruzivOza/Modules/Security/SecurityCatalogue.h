#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace duruzivoza {

// The security audit's fixed values: the audited application folders, how
// deep they are searched, the recent window and the seal statuses.
namespace SecurityCatalogue {

// The system root's "Applications", then the home folder's.
std::vector<std::filesystem::path> applicationDirectories(const std::filesystem::path& homeDirectory,
                                                          const std::filesystem::path& systemRoot);

// Folder levels below an application folder searched for bundles.
inline constexpr int applicationDepth = 1;

// 30 days.
inline constexpr std::chrono::seconds recentWindow{2'592'000};

// Present, not later than `now`, and at most `recentWindow` before it.
bool isRecent(const std::optional<std::chrono::system_clock::time_point>& date,
              std::chrono::system_clock::time_point now);

// A sealed resource was changed, is invalid or is not sealed.
const std::set<std::int32_t>& alteredContentStatuses();

// The altered-content statuses and "a sealed resource is missing".
bool isSealStatus(std::int32_t status);

// "A sealed resource is missing" (errSecCSResourcesNotFound).
inline constexpr std::int32_t resourcesNotFoundStatus = -67056;

} // namespace SecurityCatalogue

// The security module's five group ids, in order.
namespace SecurityGroup {
inline constexpr const char* protection = "security.group.protection";
inline constexpr const char* applications = "security.group.applications";
inline constexpr const char* persistence = "security.group.persistence";
inline constexpr const char* recent = "security.group.recent";
inline constexpr const char* notes = "security.group.notes";
} // namespace SecurityGroup

// The security module's four count ids; the store's security summary reads
// them by these texts.
namespace SecurityCount {
inline constexpr const char* examined = "security.count.examined";
inline constexpr const char* unvouched = "security.count.unvouched";
inline constexpr const char* recent = "security.count.recent";
inline constexpr const char* flagged = "security.count.flagged";
} // namespace SecurityCount

} // namespace duruzivoza
