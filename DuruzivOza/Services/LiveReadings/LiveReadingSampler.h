#pragma once

#include "Services/LiveReadings/LiveReadingProbe.h"
#include "Services/LiveReadings/LiveReadings.h"
#include "Support/Logger.h"

#include <chrono>
#include <optional>
#include <string>

namespace duruzivoza {

// Turns the probe's raw counters into one LiveReadings set per call. Rates
// (processor, network) are formed against the marks of the previous sample;
// disk and battery are re-read only once `volumeStride` has passed. Each
// consumer owns its sampler: the marks belong to one stream of samples. Not
// synchronised: one thread samples at a time.
class LiveReadingSampler {
public:
    using Clock = std::chrono::steady_clock; // does not count suspend
    using Instant = Clock::time_point;
    using Duration = Clock::duration;

    static constexpr std::chrono::seconds defaultVolumeStride{5};

    explicit LiveReadingSampler(LiveReadingProbe probe, Duration volumeStride = defaultVolumeStride);

    Duration volumeStride() const { return volumeStride_; }

    // One set for `instant` (the clock's present instant). Never throws: a
    // failing source leaves its slot unreadable and is logged in English,
    // once per run for as long as it keeps failing with the same text (every
    // sampler of the process shares what was logged).
    LiveReadings sample(Instant instant);

    // Back to the state after creation: the next sample starts afresh.
    void forgetMarks();

    // Failures already logged in this run are news again (tests only).
    static void forgetLoggedFailures();

private:
    enum Source {
        processorSource,
        memorySource,
        diskSource,
        networkSource,
        graphicsSource,
        batterySource,
        sourceCount
    };

    LiveReading<double> processorSlot();
    LiveReading<MemoryReading> memorySlot();
    LiveReading<DiskReading> diskSlot(Instant instant);
    LiveReading<NetworkThroughput> networkSlot(Instant instant);
    LiveReading<double> graphicsSlot();
    LiveReading<std::optional<BatteryReading>> batterySlot(Instant instant);
    // Logs a failing source once (at `level`) until it succeeds again.
    void fail(Source source, const std::string& text, LogLevel level = LogLevel::error);
    void succeed(Source source);
    struct LoggedFailures;

    LiveReadingProbe probe_;
    Duration volumeStride_;
    std::optional<ProcessorTicks> previousTicks_;
    LiveReading<double> lastProcessor_ = LiveReading<double>::pending();
    struct CounterMark {
        NetworkCounters counters;
        Instant instant;
    };
    std::optional<CounterMark> previousCounters_;
    struct DiskMark {
        LiveReading<DiskReading> reading;
        Instant instant;
    };
    std::optional<DiskMark> lastDisk_;
    struct BatteryMark {
        LiveReading<std::optional<BatteryReading>> reading;
        Instant instant;
    };
    std::optional<BatteryMark> lastBattery_;
};

} // namespace duruzivoza
