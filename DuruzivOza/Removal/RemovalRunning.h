#pragma once

#include "Removal/RemovalPlan.h"
#include "Removal/RemovalProgress.h"
#include "Removal/RemovalRunResult.h"

#include <functional>

namespace duruzivoza {

// Carries out a reviewed plan. The application store holds one; tests give
// it another.
class RemovalRunning {
public:
    using ProgressHandler = std::function<void(const RemovalProgress&)>;

    virtual ~RemovalRunning() = default;

    // Runs every executable entry and answers what became of it. Blocks until
    // every step has ended; never throws. `reporting` is called on the
    // calling thread before each step.
    virtual RemovalRunResult run(const RemovalPlan& plan, const ProgressHandler& reporting) const = 0;

    RemovalRunResult run(const RemovalPlan& plan) const {
        return run(plan, [](const RemovalProgress&) {});
    }
};

} // namespace duruzivoza
