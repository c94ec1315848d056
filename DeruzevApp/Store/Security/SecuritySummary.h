#pragma once

#include "Model/ScanCount.h"
#include "Store/Sessions/ModuleCountSummary.h"

#include <vector>

namespace deruzev {

// The security module's count strip, read from the counts its scan reported.
struct SecuritySummary {
    int examined = 0;
    int unvouched = 0;
    int flagged = 0;
    int recent = 0;

    SecuritySummary() = default;
    // Each figure takes the first count with its id, 0 when none has it.
    explicit SecuritySummary(const std::vector<duruzivoza::ScanCount>& counts);

    ModuleCountSummary figures() const;

    friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

} // namespace deruzev
