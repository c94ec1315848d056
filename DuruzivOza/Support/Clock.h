#pragma once

#include <chrono>
#include <functional>

namespace duruzivoza {

// The engine's clock: answers the wall-clock time now. Whatever stamps or
// compares times takes one, so that tests can fix the time.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// The system's own clock.
inline Clock systemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

} // namespace duruzivoza
