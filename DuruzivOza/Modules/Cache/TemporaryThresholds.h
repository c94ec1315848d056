#pragma once

namespace duruzivoza {

// What counts as old and what counts as in use among the entries of the
// temporary folders, in seconds: an entry unchanged for at least `staleAge`
// is stale; one changed less than `activeAge` ago is in use.
struct TemporaryThresholds {
    double staleAge = 604800;
    double activeAge = 3600;

    // Seven days and one hour.
    static constexpr TemporaryThresholds standard() { return TemporaryThresholds(604800, 3600); }

    // Clamps: an active age below 0 becomes 0, a stale age below the active
    // age becomes the active age; so 0 <= activeAge <= staleAge.
    constexpr TemporaryThresholds(double stale, double active)
        : staleAge(stale), activeAge(active < 0 ? 0 : active) {
        if (staleAge < activeAge) {
            staleAge = activeAge;
        }
    }

    friend bool operator==(const TemporaryThresholds&, const TemporaryThresholds&) = default;
};

} // namespace duruzivoza
