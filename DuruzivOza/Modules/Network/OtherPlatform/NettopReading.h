#pragma once

#include "Modules/Network/TrafficReading.h"
#include "Services/Commands/CommandRunning.h"

#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {

// A reading through the network statistics tool: one logging sample with
// numeric addresses and exact byte figures, parsed by TrafficSampleParser.
// A launch failure throws the runner's CommandError; a non-zero exit throws
// TrafficMonitorError::nettopFailed with the last 200 characters of the output.
class NettopReading final : public TrafficReading {
public:
    static constexpr const char* executable = "/usr/bin/nettop";
    static constexpr std::size_t outputTail = 200;

    explicit NettopReading(std::shared_ptr<const CommandRunning> runner);

    static const std::vector<std::string>& arguments();

    std::vector<ProcessTraffic> read(std::stop_token stop) const override;
    std::string_view failureLogLine() const override { return "nettop failed: %{public}s"; }

private:
    std::shared_ptr<const CommandRunning> runner_;
};

} // namespace duruzivoza
