#pragma once

#include <string_view>

namespace duruzivoza {

// Where the privileged helper stands on this machine.
enum class PrivilegedHelperState {
    ready,         // its socket is up and belongs to root
    needsApproval, // its socket unit is enabled but the socket is not up yet
    notInstalled,  // not enabled; its unit files are in the application's installation
    unavailable,   // no system manager, or no unit files to enable
};

std::string_view name(PrivilegedHelperState state);

} // namespace duruzivoza
