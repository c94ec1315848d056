#include "Access/FinderAutomation.h"

namespace duruzivoza {

const FinderAutomation& FinderAutomation::live() {
    static const FinderAutomation automation{[](bool) { return finderNotRunning; }};
    return automation;
}

PermissionStatus FinderAutomation::statusFor(std::int32_t code) {
    switch (code) {
    case permitted:
        return PermissionStatus::granted;
    case eventNotPermitted:
        return PermissionStatus::denied;
    case wouldRequireUserConsent:
        return PermissionStatus::notAsked;
    default:
        return PermissionStatus::undetermined;
    }
}

} // namespace duruzivoza
