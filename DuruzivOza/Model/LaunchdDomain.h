#pragma once

#include "Model/RawValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// The launchd domain a startup job belongs to. Jobs of the system domain need
// administrator rights to change, which the program does not obtain.
enum class LaunchdDomain { gui, system };

constexpr std::string_view rawValue(LaunchdDomain domain) { return domain == LaunchdDomain::gui ? "gui" : "system"; }

constexpr std::array<LaunchdDomain, 2> allCases(std::type_identity<LaunchdDomain>) {
    return {LaunchdDomain::gui, LaunchdDomain::system};
}

constexpr bool requiresAdministrator(LaunchdDomain domain) { return domain == LaunchdDomain::system; }

// The domain target launchctl expects: "gui/<uid>" or "system".
inline std::string target(LaunchdDomain domain, std::uint32_t userID) {
    return domain == LaunchdDomain::gui ? "gui/" + std::to_string(userID) : std::string("system");
}

} // namespace duruzivoza
