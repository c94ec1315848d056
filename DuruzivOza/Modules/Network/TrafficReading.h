#pragma once

#include "Modules/Network/ProcessTraffic.h"

#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One reading of every process's TCP byte counters: what the traffic monitor
// calls each few seconds.
class TrafficReading {
public:
    virtual ~TrafficReading() = default;

    // The processes with connections, each with its flows. Throws an
    // EngineError when nothing could be read. When `stop` fires the reading
    // ends early; what it answers or throws then is not used.
    virtual std::vector<ProcessTraffic> read(std::stop_token stop) const = 0;

    // The log line for a failure, with one "%{public}s" for its description.
    virtual std::string_view failureLogLine() const = 0;
};

} // namespace duruzivoza
