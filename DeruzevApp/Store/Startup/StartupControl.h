#pragma once

#include "Model/RemovalMethod.h"
#include "Model/StartupScope.h"

#include <string>

namespace deruzev {

// The switch a startup row shows: which job it changes, the state shown (the
// state a switch reached since the last full scan, else the state the scan
// read) and whether the job may be switched off at all.
struct StartupControl {
    std::string label;
    duruzivoza::StartupScope domain = duruzivoza::StartupScope::user;
    bool isOn = false;
    // False for a job the system ships as its own (the engine says which).
    bool canSwitchOff = true;

    // The key the store keeps a job's switch results under: "gui/<label>" or
    // "system/<label>".
    std::string switchKey() const;

    friend bool operator==(const StartupControl&, const StartupControl&) = default;
};

// Whether the job a row switches may be switched off.
bool canSwitchOff(const duruzivoza::RemovalMethod::StartupSwitch& method);

} // namespace deruzev
