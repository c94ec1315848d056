#pragma once

#include "Services/StartupReaders/LegacyRegistration.h"

namespace duruzivoza::LegacyStatus {

// The other platform's status value mapped: 0 notAJob, 1 registered,
// 2 requiresApproval, 3 unregistered, anything else unknown.
LegacyRegistration fromStatus(long status);

} // namespace duruzivoza::LegacyStatus
