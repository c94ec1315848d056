#pragma once

#include "Modules/LiveReadings/LiveReadingSampler.h"

#include <QObject>
#include <chrono>
#include <memory>

namespace deruzev {

// The clock that samples live readings while gauge views watch. Only its
// construction exists so far: it starts pending, with no watchers and no task.
class LiveGaugeClock : public QObject {
    Q_OBJECT
public:
    LiveGaugeClock(std::unique_ptr<duruzivoza::LiveReadingSampler> sampler,
                   std::chrono::milliseconds interval = std::chrono::seconds(1),
                   std::chrono::milliseconds primingInterval = std::chrono::milliseconds(250))
        : sampler_(std::move(sampler)), interval_(interval), primingInterval_(primingInterval) {}

    const duruzivoza::LiveReadingSampler& sampler() const { return *sampler_; }
    std::chrono::milliseconds interval() const { return interval_; }
    std::chrono::milliseconds primingInterval() const { return primingInterval_; }

private:
    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds primingInterval_;
};

} // namespace deruzev
