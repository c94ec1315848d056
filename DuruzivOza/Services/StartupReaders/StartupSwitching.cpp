#include "Services/StartupReaders/StartupSwitching.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string StartupSwitchError::description() const {
    switch (kind_) {
    case Kind::commandFailed:
        return L("startup.switch.failed", reason_);
    case Kind::notApplied:
        return L("startup.switch.not_applied");
    case Kind::administratorRequired:
        return L("startup.switch.needs_admin");
    }
    return L("startup.switch.not_applied");
}

const char* StartupSwitchError::what() const noexcept {
    switch (kind_) {
    case Kind::commandFailed:
        return "StartupSwitchError.commandFailed";
    case Kind::notApplied:
        return "StartupSwitchError.notApplied";
    case Kind::administratorRequired:
        return "StartupSwitchError.administratorRequired";
    }
    return "StartupSwitchError";
}

} // namespace duruzivoza
