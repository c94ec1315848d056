#include "Store/Overview/LiveGaugeClock.h"

#include "Store/Threads/WorkerThreads.h"

#include <QMetaObject>

namespace deruzev {

using duruzivoza::LiveReadings;
using Kind = MenuGauge::Kind;

LiveGaugeClock::LiveGaugeClock(std::unique_ptr<duruzivoza::LiveReadingSampler> sampler, Timers& timers,
                               std::chrono::milliseconds interval, std::chrono::milliseconds primingInterval)
    : LiveGaugeClock(std::move(sampler), interval, primingInterval, timers, Worker()) {
    ownWorker_ = std::make_unique<WorkerThreads>(1);
    worker_ = [worker = ownWorker_.get()](std::function<void()> job) { worker->run(std::move(job)); };
}

LiveGaugeClock::LiveGaugeClock(std::unique_ptr<duruzivoza::LiveReadingSampler> sampler,
                               std::chrono::milliseconds interval, std::chrono::milliseconds primingInterval,
                               Timers& timers, Worker worker)
    : sampler_(std::move(sampler)), interval_(interval), primingInterval_(primingInterval), timers_(timers),
      worker_(std::move(worker)) {}

LiveGaugeClock::~LiveGaugeClock() {
    ++generation_;
    running_ = false;
    timers_.cancel(timer_);
    // Waits for a sample under way: it uses the sampler and posts to this
    // object. What it posted is dropped with the object.
    ownWorker_.reset();
}

void LiveGaugeClock::startWatching() {
    ++watchers_;
    if (running_) {
        return;
    }
    running_ = true;
    ++generation_;
    firstPass_ = true;
    emit runningChanged();
    tick();
}

void LiveGaugeClock::stopWatching() {
    if (watchers_ == 0) {
        return;
    }
    if (--watchers_ > 0) {
        return;
    }
    ++generation_;
    timers_.cancel(timer_);
    timer_ = 0;
    tickWhenLanded_ = false;
    running_ = false;
    emit runningChanged();
    // Queued behind any sample under way, so the next run starts afresh.
    worker_([sampler = sampler_.get()] { sampler->forgetMarks(); });
    setReadings(LiveReadings::pending());
    if (!history_.empty()) {
        history_.clear();
        emit historyChanged();
    }
}

void LiveGaugeClock::tick() {
    timer_ = 0;
    if (!running_) {
        return;
    }
    if (inFlight_) {
        // The previous run's sample has not come back yet: one at a time.
        tickWhenLanded_ = true;
        return;
    }
    inFlight_ = true;
    const std::uint64_t generation = generation_;
    const auto instant = timers_.now();
    worker_([this, sampler = sampler_.get(), generation, instant] {
        LiveReadings readings = sampler->sample(instant);
        QMetaObject::invokeMethod(
            this, [this, generation, readings = std::move(readings)] { land(generation, readings); },
            Qt::QueuedConnection);
    });
}

void LiveGaugeClock::land(std::uint64_t generation, const LiveReadings& readings) {
    inFlight_ = false;
    if (generation != generation_ || !running_) {
        // Stopped (and perhaps started again) since this sample was asked for.
        if (running_ && tickWhenLanded_) {
            tickWhenLanded_ = false;
            tick();
        }
        return;
    }
    setReadings(readings);
    record(readings_);
    const auto pause = firstPass_ ? primingInterval_ : interval_;
    firstPass_ = false;
    timer_ = timers_.after(pause, [this, generation] {
        if (generation == generation_) {
            tick();
        }
    });
}

void LiveGaugeClock::setReadings(const LiveReadings& readings) {
    if (readings == readings_) {
        return;
    }
    readings_ = readings;
    emit readingsChanged();
}

std::map<Kind, double> LiveGaugeClock::historyValues(const LiveReadings& readings) {
    std::map<Kind, double> values;
    if (readings.processor.isMeasured()) {
        values[Kind::processor] = *readings.processor.value();
    }
    if (readings.graphics.isMeasured()) {
        values[Kind::graphics] = *readings.graphics.value();
    }
    if (readings.memory.isMeasured()) {
        values[Kind::memory] = readings.memory.value()->usedFraction();
    }
    if (readings.disk.isMeasured()) {
        values[Kind::disk] = readings.disk.value()->usedFraction();
    }
    if (readings.network.isMeasured()) {
        const auto& network = *readings.network.value();
        values[Kind::network] =
            static_cast<double>(network.receivedBytesPerSecond) + static_cast<double>(network.sentBytesPerSecond);
    }
    if (readings.battery.isMeasured() && readings.battery.value()->has_value()) {
        values[Kind::battery] = (*readings.battery.value())->chargeFraction;
    }
    return values;
}

void LiveGaugeClock::record(const LiveReadings& readings) {
    const auto values = historyValues(readings);
    if (values.empty()) {
        return;
    }
    for (const auto& [kind, value] : values) {
        auto& series = history_[kind];
        series.push_back(value);
        if (series.size() > historyLength) {
            series.erase(series.begin());
        }
    }
    emit historyChanged();
}

} // namespace deruzev

#include "moc_LiveGaugeClock.cpp"
