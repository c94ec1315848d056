#pragma once

#include <string_view>

namespace duruzivoza::JunkGroup {

// The groups of the user-junk module, in display order; the notes group is
// never planned.
inline constexpr std::string_view trash = "junk.group.trash";
inline constexpr std::string_view deviceBackups = "junk.group.backups";
inline constexpr std::string_view firmware = "junk.group.firmware";
inline constexpr std::string_view mail = "junk.group.mail";
inline constexpr std::string_view installers = "junk.group.installers";
inline constexpr std::string_view downloads = "junk.group.downloads";
inline constexpr std::string_view notes = "junk.group.notes";

} // namespace duruzivoza::JunkGroup
