#pragma once

#include <string_view>

namespace duruzivoza::ProjectGroup {

// Rows that can be removed.
inline constexpr std::string_view stale = "project.group.stale";
// Rows that explain what was left alone.
inline constexpr std::string_view notes = "project.group.notes";

} // namespace duruzivoza::ProjectGroup
