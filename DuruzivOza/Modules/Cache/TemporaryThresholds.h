#pragma once

namespace duruzivoza {

// When an entry of a temporary folder counts as old enough to offer (stale)
// and when as in use right now (active). Both ages are seconds. Building one
// clamps: a negative active age becomes 0 and a stale age below the active
// age becomes the active age, so 0 <= activeAge <= staleAge always holds.
struct TemporaryThresholds {
    double staleAge = 604800;
    double activeAge = 3600;

    TemporaryThresholds(double staleAgeSeconds, double activeAgeSeconds);

    // Seven days and one hour.
    static TemporaryThresholds default_();

    // From the two preferences: a number of days and a number of hours.
    static TemporaryThresholds fromDaysAndHours(double days, double hours);

    friend bool operator==(const TemporaryThresholds&, const TemporaryThresholds&) = default;
};

} // namespace duruzivoza
