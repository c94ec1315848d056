#pragma once

#include "Store/Sessions/ModuleCountSummary.h"

namespace deruzev {

// The startup module's count strip: every listed row, the rows carrying a
// switch, and of those the ones shown off.
struct StartupSummary {
    int listed = 0;
    int switchable = 0;
    int off = 0;

    ModuleCountSummary figures() const;

    friend bool operator==(const StartupSummary&, const StartupSummary&) = default;
};

} // namespace deruzev
