#pragma once

#include "Access/PermissionStatus.h"

#include <cstdint>
#include <functional>

namespace duruzivoza {

// Whether the application may script the file manager (moving items to the
// Trash through it), and asking for that permission.
struct FinderAutomation {
    static constexpr std::int32_t permitted = 0;
    static constexpr std::int32_t eventNotPermitted = -1743;
    static constexpr std::int32_t wouldRequireUserConsent = -1744;
    // No Finder process to ask: the answer where Finder automation does not exist.
    static constexpr std::int32_t finderNotRunning = -600;

    // Asks the system for the permission's status code, prompting the user
    // when askUserIfNeeded is true. Callable from any thread; may block.
    std::function<std::int32_t(bool askUserIfNeeded)> determine;

    // The system's answer. Linux has no Apple Events: always undetermined.
    static const FinderAutomation& live();

    PermissionStatus status() const { return statusFor(determine ? determine(false) : finderNotRunning); }
    PermissionStatus request() const { return statusFor(determine ? determine(true) : finderNotRunning); }

    static PermissionStatus statusFor(std::int32_t code);
};

} // namespace duruzivoza
