#pragma once

#include "Model/LaunchdDomain.h"

#include <string>

namespace deruzev {

// The switch a startup row shows: which job it changes, the state shown (the
// state a switch reached since the last full scan, else the state the scan
// read) and whether the job may be switched off at all.
struct StartupControl {
    std::string label;
    duruzivoza::LaunchdDomain domain = duruzivoza::LaunchdDomain::gui;
    bool isOn = false;
    // False for the label "com.apple" and every label beginning "com.apple.".
    bool canSwitchOff = true;

    // The key the store keeps a job's switch results under: "gui/<label>" or
    // "system/<label>".
    std::string switchKey() const;

    friend bool operator==(const StartupControl&, const StartupControl&) = default;
};

// Whether a job with this label may be switched off.
bool canSwitchOff(const std::string& label);

} // namespace deruzev
