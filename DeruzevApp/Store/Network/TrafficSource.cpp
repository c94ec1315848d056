#include "Store/Network/TrafficSource.h"

#include "Modules/Network/TrafficMonitor.h"

namespace deruzev {

TrafficMonitorSource::TrafficMonitorSource(SampleHandler onSample, FailureHandler onFailure)
    : monitor_(std::make_unique<duruzivoza::TrafficMonitor>(
          [onSample = std::move(onSample)](const std::vector<duruzivoza::ProcessTraffic>& sample,
                                           std::chrono::system_clock::time_point date) { onSample(sample, date); },
          [onFailure = std::move(onFailure)](const duruzivoza::EngineError& error) {
              onFailure(error.description());
          })) {}

TrafficMonitorSource::~TrafficMonitorSource() = default;

void TrafficMonitorSource::start() { monitor_->start(); }

void TrafficMonitorSource::stop() { monitor_->stop(); }

} // namespace deruzev
