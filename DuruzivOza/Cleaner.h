#pragma once

#include "Model/Availability.h"
#include "Model/ModuleIdentity.h"
#include "Model/ResourceDimension.h"
#include "Model/ScanProgress.h"
#include "Model/ScanResult.h"

#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// The contract every scan module adopts. A module is a value: probe() and
// scan() do not change it, and the store may call them from any worker
// thread, several modules at once. Neither fails: failures travel inside the
// result (Availability::unavailable, ScanResult::failures, unreadablePaths).
// The store probes first and scans only an available module; it may scan
// again later to measure afresh.
class Cleaner {
public:
    virtual ~Cleaner() = default;

    // True when the module's rows count in its whole dimension's figures and
    // cleanup.
    virtual bool joinsDimensionCleanup() const { return true; }
    // The module's stable identifier.
    virtual std::string id() const = 0;
    // The module's display name (localized).
    virtual std::string title() const = 0;
    virtual ResourceDimension dimension() const = 0;
    // The groups the module may fill, known before its scan ends.
    virtual std::vector<std::string> plannedGroupIDs() const { return {}; }
    // True for long scans, which the store runs after the others.
    virtual bool measuresAfterScan() const { return false; }

    // Quick check of whether the module can run now.
    virtual Availability probe(std::stop_token stopToken) const = 0;
    // The full scan. `progress` may be called any number of times, from the
    // scanning thread, before the result is returned. A stopped scan returns
    // what it has.
    virtual ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const = 0;

    // The scan without progress reports. (A module that overrides scan() and
    // wants this on its own type adds `using Cleaner::scan;`.)
    ScanResult scan(std::stop_token stopToken) const {
        return scan(std::move(stopToken), [](const ScanProgress&) {});
    }
};

} // namespace duruzivoza
