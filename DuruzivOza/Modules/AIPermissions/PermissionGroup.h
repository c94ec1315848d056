#pragma once

#include <string_view>

namespace duruzivoza::PermissionGroup {

// The privacy-grant module's group ids, in display order.
inline constexpr std::string_view stale = "permission.stale";
inline constexpr std::string_view granted = "permission.granted";
inline constexpr std::string_view denied = "permission.denied";
inline constexpr std::string_view notes = "permission.notes";

} // namespace duruzivoza::PermissionGroup
