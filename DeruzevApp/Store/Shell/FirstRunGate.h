#pragma once

#include "Store/Settings/UserDefaults.h"

namespace deruzev {

// Whether the user has been through the first-run explanation of the current
// version. Onboarding passes the gate when it finishes; opening the store
// reads it before the launch scan.
class FirstRunGate {
public:
    static constexpr const char* key = "firstRunExplanationVersion";
    static constexpr int currentVersion = 5;

    explicit FirstRunGate(const UserDefaults& defaults) : defaults_(&defaults) {}

    // The stored version is the current one or later (a missing key reads 0).
    bool hasExplained() const { return defaults_->integer(key) > currentVersion - 1; }
    // Stores the current version; needs defaults that may be written.
    static void markExplained(UserDefaults& defaults) { defaults.set(key, currentVersion); }

private:
    const UserDefaults* defaults_;
};

} // namespace deruzev
