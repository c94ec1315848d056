#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza::CleanupGroups {

// Every group id a module may fill, the fixed order in which groups are
// listed whatever module they come from, and each group's title key.

inline constexpr std::string_view memoryStatus = "memory.status";
inline constexpr std::string_view memoryProcesses = "memory.processes";

inline constexpr std::size_t displayOrderCount = 61;
inline constexpr std::size_t titledGroupCount = 63;
// The title of a group id that is absent or unknown.
inline constexpr std::string_view otherTitleKey = "group.other";

struct GroupTitle {
    std::string_view groupID;
    std::string_view titleKey;
};

// The display order: index i is the group's sortIndex.
const std::array<std::string_view, displayOrderCount>& displayOrder();
// The title key of every known id: the 60 of the display order and two ids
// modules use outside it ("server.agent-leftovers", "permission.notes").
const std::array<GroupTitle, titledGroupCount>& titleKeys();

// The id's position in the display order (0 to 59); 60 for an absent id or
// one not in the order. Ids compare exactly, letter case included.
int sortIndex(std::optional<std::string_view> groupID);

// The id's title key; "group.other" for an absent or unknown id.
std::string_view titleKey(std::optional<std::string_view> groupID);

// The localized title of the id's title key.
std::string title(std::optional<std::string_view> groupID);

} // namespace duruzivoza::CleanupGroups
