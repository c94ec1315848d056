#include "Services/StartupReaders/OtherPlatform/LegacyStatus.h"

namespace duruzivoza::LegacyStatus {

LegacyRegistration fromStatus(long status) {
    switch (status) {
    case 0:
        return LegacyRegistration::notAJob;
    case 1:
        return LegacyRegistration::registered;
    case 2:
        return LegacyRegistration::requiresApproval;
    case 3:
        return LegacyRegistration::unregistered;
    default:
        return LegacyRegistration::unknown;
    }
}

} // namespace duruzivoza::LegacyStatus
