#pragma once

#include <cstdint>

namespace duruzivoza {

// Whole bytes per second since the previous sample, over the counted interfaces.
struct NetworkThroughput {
    std::int64_t receivedBytesPerSecond = 0;
    std::int64_t sentBytesPerSecond = 0;

    friend bool operator==(const NetworkThroughput&, const NetworkThroughput&) = default;
};

} // namespace duruzivoza
