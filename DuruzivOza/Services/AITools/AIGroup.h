#pragma once

#include <string_view>

namespace duruzivoza::AIGroup {

// The AI residue module's group ids, in display order.
inline constexpr std::string_view models = "ai.group.models";
inline constexpr std::string_view tooling = "ai.group.tooling";
inline constexpr std::string_view records = "ai.group.records";
// Everything of a tool that is gone, whatever its kind.
inline constexpr std::string_view residue = "ai.group.residue";
inline constexpr std::string_view notes = "ai.group.notes";

} // namespace duruzivoza::AIGroup
