#pragma once

#include "Model/RawValue.h"

#include <array>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// Whose a startup item is: the user's (their session's autostart entries and
// user units) or the whole system's (the system's autostart entries and
// services). A system item needs administrator rights to change, which the
// program does not obtain. The raw words are those row ids and switch keys
// keep.
enum class StartupScope { user, system };

constexpr std::string_view rawValue(StartupScope scope) { return scope == StartupScope::user ? "gui" : "system"; }

constexpr std::array<StartupScope, 2> allCases(std::type_identity<StartupScope>) {
    return {StartupScope::user, StartupScope::system};
}

constexpr bool requiresAdministrator(StartupScope scope) { return scope == StartupScope::system; }

} // namespace duruzivoza
