#pragma once

#include "Removal/RemovalPlan.h"
#include "Removal/RemovalProgress.h"
#include "Removal/RemovalRunResult.h"

#include <optional>
#include <variant>

namespace deruzev {

// Where the cleanup flow stands. No equality: every assignment announces.
struct CleanupPhase {
    struct Review {
        duruzivoza::RemovalPlan plan;
    };
    struct Running {
        std::optional<duruzivoza::RemovalProgress> progress;
    };
    struct Finished {
        duruzivoza::RemovalRunResult result;
    };
    struct Idle {};

    std::variant<Review, Running, Finished, Idle> value = Idle{};

    bool isRunning() const { return std::holds_alternative<Running>(value); }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
};

} // namespace deruzev
