#pragma once

#include "Model/EstimateTotal.h"
#include "Store/Sessions/ModuleCountSummary.h"

#include <variant>

namespace deruzev {

// What one module's summary strip shows.
struct ModuleSummary {
    // A ready module of the disk or memory dimension.
    struct Bytes {
        duruzivoza::EstimateTotal selected;
        duruzivoza::EstimateTotal estimated;
        duruzivoza::EstimateTotal otherVolume;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };
    // A ready module that counts things.
    struct Counts {
        ModuleCountSummary summary;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    // Not ready: the strip shows the row's blocked reason when it has one.
    struct Unmeasured {
        friend bool operator==(const Unmeasured&, const Unmeasured&) = default;
    };
    // A ready module with nothing to sum up.
    struct NoFigures {
        friend bool operator==(const NoFigures&, const NoFigures&) = default;
    };

    std::variant<Bytes, Counts, Unmeasured, NoFigures> value = Unmeasured{};

    friend bool operator==(const ModuleSummary&, const ModuleSummary&) = default;
};

} // namespace deruzev
