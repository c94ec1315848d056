#include "Modules/Cache/TemporaryThresholds.h"

namespace duruzivoza {

TemporaryThresholds::TemporaryThresholds(double staleAgeSeconds, double activeAgeSeconds) {
    // Written so that a NaN active age becomes 0 as well.
    activeAge = activeAgeSeconds > 0 ? activeAgeSeconds : 0;
    staleAge = staleAgeSeconds >= activeAge ? staleAgeSeconds : activeAge;
}

TemporaryThresholds TemporaryThresholds::default_() { return TemporaryThresholds(604800, 3600); }

TemporaryThresholds TemporaryThresholds::fromDaysAndHours(double days, double hours) {
    return TemporaryThresholds(days * 86400, hours * 3600);
}

} // namespace duruzivoza
