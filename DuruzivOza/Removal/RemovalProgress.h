#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza {

// Reported before each step of a run.
struct RemovalProgress {
    // The path or call about to be worked on.
    std::string subject;
    // Steps finished so far in this run.
    std::int64_t completedPaths = 0;
    // The plan's number of steps.
    std::int64_t totalPaths = 0;
    // The run waits for another removal run of the user to end; `subject`
    // says so.
    bool isWaiting = false;

    friend bool operator==(const RemovalProgress&, const RemovalProgress&) = default;
};

} // namespace duruzivoza
