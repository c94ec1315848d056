#pragma once

#include "Modules/Network/ProcessTraffic.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {
class TrafficMonitor;
}

namespace deruzev {

// Where the network model's samples come from. A source delivers nothing until
// start() and nothing more after stop(); its callbacks may run on any thread.
class TrafficSource {
public:
    using SampleHandler =
        std::function<void(std::vector<duruzivoza::ProcessTraffic>, std::chrono::system_clock::time_point)>;
    // Gets the localized description of the failure that ended the reading.
    using FailureHandler = std::function<void(std::string)>;

    virtual ~TrafficSource() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
};

// The engine's traffic monitor as a source. The monitor itself knows nothing
// of this interface; destroying the source ends its worker, after which no
// callback runs.
class TrafficMonitorSource : public TrafficSource {
public:
    TrafficMonitorSource(SampleHandler onSample, FailureHandler onFailure);
    ~TrafficMonitorSource() override;

    void start() override;
    void stop() override;

private:
    std::unique_ptr<duruzivoza::TrafficMonitor> monitor_;
};

} // namespace deruzev
