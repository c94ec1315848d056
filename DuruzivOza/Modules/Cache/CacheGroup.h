#pragma once

#include <string_view>

namespace duruzivoza::CacheGroup {

// The groups of the cache module, in display order; the notes group is never
// planned.
inline constexpr std::string_view xcode = "cache.group.xcode";
inline constexpr std::string_view simulator = "cache.group.simulator";
inline constexpr std::string_view packageManagers = "cache.group.package-managers";
inline constexpr std::string_view systemCaches = "cache.group.system-caches";
inline constexpr std::string_view temporary = "cache.group.temporary";
inline constexpr std::string_view notes = "cache.group.notes";

} // namespace duruzivoza::CacheGroup
