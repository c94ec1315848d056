#pragma once

#include "Modules/Network/TrafficFlow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace duruzivoza {

// One process and the bytes its connections carried so far.
struct ProcessTraffic {
    std::int32_t pid = 0;
    std::string shortName;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    // Its connections, in the order they were read.
    std::vector<TrafficFlow> flows;

    friend bool operator==(const ProcessTraffic&, const ProcessTraffic&) = default;
};

} // namespace duruzivoza
