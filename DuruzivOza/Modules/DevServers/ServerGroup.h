#pragma once

#include <string_view>

namespace duruzivoza::ServerGroup {

inline constexpr std::string_view forgotten = "server.forgotten";
inline constexpr std::string_view agentLeftovers = "server.agent-leftovers";

} // namespace duruzivoza::ServerGroup
