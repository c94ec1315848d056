#pragma once

namespace duruzivoza {

// When an entry of a temporary folder counts as old enough to offer (stale)
// and when as in use right now (active). Both ages are seconds. Building one
// clamps: a negative active age becomes 0 and a stale age below the active
// age becomes the active age, so 0 <= activeAge <= staleAge always holds.
struct TemporaryThresholds {
    double staleAge = 604800;
    double activeAge = 3600;

    // Written so that a NaN active age becomes 0 as well.
    constexpr TemporaryThresholds(double staleAgeSeconds, double activeAgeSeconds)
        : staleAge(0), activeAge(activeAgeSeconds > 0 ? activeAgeSeconds : 0) {
        staleAge = staleAgeSeconds >= activeAge ? staleAgeSeconds : activeAge;
    }

    // Seven days and one hour.
    static constexpr TemporaryThresholds default_() { return TemporaryThresholds(604800, 3600); }

    // From the two preferences: a number of days and a number of hours.
    static constexpr TemporaryThresholds fromDaysAndHours(double days, double hours) {
        return TemporaryThresholds(days * 86400, hours * 3600);
    }

    friend bool operator==(const TemporaryThresholds&, const TemporaryThresholds&) = default;
};

} // namespace duruzivoza
