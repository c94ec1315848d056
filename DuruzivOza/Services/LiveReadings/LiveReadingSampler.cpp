/*
 * One call to sample asks six sources in turn, and each slot method catches what its own source
 * throws, so a failure costs that one slot and the others are still filled. Processor and network
 * figures come from the difference to a stored mark, which is why they start out pending. Disk and
 * battery results are kept with their instant and handed out again until the stride has passed.
 * Marks belong to one sampler and have no lock, while the record of logged failures is shared by
 * the process behind a mutex.
 */
#include "Services/LiveReadings/LiveReadingSampler.h"

#include "Services/LiveReadings/MachineSensors.h"
#include "Services/LiveReadings/SensorError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/ErrorLogText.h"

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace duruzivoza {

namespace {

// Indexed by Source, so the order must follow the enum: processor, memory, disk, network,
// graphics, battery. The placeholder takes the failure text.
constexpr const char* failureMessages[] = {
    "processor ticks failed: %{private}s", "memory snapshot failed: %{private}s",
    "volume capacity failed: %{private}s", "interface counters failed: %{private}s",
    "graphics load failed: %{private}s",   "battery reading failed: %{private}s",
};

// Rounds to whole bytes, so 1000 bytes over 3 s give 333. The caller must pass more than zero
// seconds, which networkSlot checks first.
std::int64_t perSecond(std::int64_t bytes, double seconds) {
    double rate = std::round(static_cast<double>(bytes) / seconds);
    // The largest 64-bit integer is about 9.223e18, and casting a double beyond it is undefined.
    // The negated test also catches a NaN.
    if (!(rate < 9.2e18)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(rate);
}

} // namespace

LiveReadingSampler::LiveReadingSampler(LiveReadingProbe probe, Duration volumeStride)
    : probe_(std::move(probe)), volumeStride_(volumeStride) {}

// The failure text each source last logged in this run, until it succeeds
// again. Shared by every sampler: a reading this machine does not have (no
// graphics load, no battery) is said once per run, not once per panel opened.
struct LiveReadingSampler::LoggedFailures {
    // Guards the texts, since samplers on different threads share them.
    std::mutex mutex;
    std::optional<std::string> text[sourceCount];

    static LoggedFailures& shared() {
        static LoggedFailures failures;
        return failures;
    }
};

void LiveReadingSampler::fail(Source source, const std::string& text, LogLevel level) {
    // A source that keeps failing the same way is logged once, not every second.
    auto& logged = LoggedFailures::shared();
    {
        // Comparison and update happen under one lock, so two samplers failing alike at the same
        // time log a single line. The lock is released before logging.
        std::lock_guard lock(logged.mutex);
        if (logged.text[source] == text) {
            return;
        }
        // Only the latest text is kept: failures A, B, A are logged three times.
        logged.text[source] = text;
    }
    CleanerLog::measurement().log(level, failureMessages[source], {text});
}

// Clearing the text makes the same failure worth logging again if it returns after a good reading.
void LiveReadingSampler::succeed(Source source) {
    auto& logged = LoggedFailures::shared();
    std::lock_guard lock(logged.mutex);
    logged.text[source].reset();
}

void LiveReadingSampler::forgetLoggedFailures() {
    auto& logged = LoggedFailures::shared();
    std::lock_guard lock(logged.mutex);
    for (auto& text : logged.text) {
        text.reset();
    }
}

LiveReadings LiveReadingSampler::sample(Instant instant) {
    LiveReadings readings;
    readings.processor = processorSlot();
    readings.memory = memorySlot();
    readings.disk = diskSlot(instant);
    readings.network = networkSlot(instant);
    readings.graphics = graphicsSlot();
    readings.battery = batterySlot(instant);
    return readings;
}

// Without this after a pause, the next rates would be averages over the whole gap. The record of
// logged failures is left as it is.
void LiveReadingSampler::forgetMarks() {
    previousTicks_.reset();
    lastProcessor_ = LiveReading<double>::pending();
    previousCounters_.reset();
    lastDisk_.reset();
    lastBattery_.reset();
}

LiveReading<double> LiveReadingSampler::processorSlot() {
    ProcessorTicks ticks;
    try {
        ticks = probe_.processorTicks();
    } catch (...) {
        // The mark and the last figure stay as they were, so the next good reading measures across
        // the failed samples.
        fail(processorSource, describeForLog(std::current_exception()));
        return LiveReading<double>::unreadable();
    }
    succeed(processorSource);
    // The last figure is still pending here, because it and the mark are reset together.
    if (!previousTicks_) {
        previousTicks_ = ticks;
        return lastProcessor_;
    }
    if (auto fraction = ticks.busyFraction(*previousTicks_)) {
        previousTicks_ = ticks;
        lastProcessor_ = LiveReading<double>::measured(*fraction);
        return lastProcessor_;
    }
    if (ticks.busy >= previousTicks_->busy && ticks.idle >= previousTicks_->idle) {
        return lastProcessor_; // no tick elapsed: keep the marks, so the next rate spans both
    }
    // A counter fell below its mark, so no rate can be formed. The new ticks become the mark and
    // the old figure is dropped until the next sample.
    previousTicks_ = ticks;
    lastProcessor_ = LiveReading<double>::pending();
    return lastProcessor_;
}

LiveReading<MemoryReading> LiveReadingSampler::memorySlot() {
    try {
        MemorySnapshot snapshot = probe_.memory();
        MemoryReading reading{snapshot.activeBytes + snapshot.wiredBytes + snapshot.compressedBytes,
                              probe_.installedMemoryBytes(), snapshot.pressure, snapshot.swapUsedBytes};
        // Reached only when both the snapshot and the installed size were read; otherwise one good
        // half would clear the failure of the other.
        succeed(memorySource);
        return LiveReading<MemoryReading>::measured(reading);
    } catch (...) {
        fail(memorySource, describeForLog(std::current_exception()));
        return LiveReading<MemoryReading>::unreadable();
    }
}

LiveReading<DiskReading> LiveReadingSampler::diskSlot(Instant instant) {
    // With a stride of 5 s, a result read at 10 s is still returned at 14 s and read afresh at 15
    // s.
    if (lastDisk_ && instant - lastDisk_->instant < volumeStride_) {
        return lastDisk_->reading;
    }
    auto reading = LiveReading<DiskReading>::unreadable();
    try {
        reading = LiveReading<DiskReading>::measured(probe_.disk());
        succeed(diskSource);
    } catch (...) {
        fail(diskSource, describeForLog(std::current_exception()));
    }
    // A failed reading is stored too, so a failing disk source is also retried only once per
    // stride.
    lastDisk_ = DiskMark{reading, instant};
    return reading;
}

LiveReading<NetworkThroughput> LiveReadingSampler::networkSlot(Instant instant) {
    NetworkCounters counters;
    try {
        counters = probe_.networkCounters();
    } catch (...) {
        fail(networkSource, describeForLog(std::current_exception()));
        return LiveReading<NetworkThroughput>::unreadable();
    }
    succeed(networkSource);
    if (!previousCounters_) {
        previousCounters_ = CounterMark{std::move(counters), instant};
        return LiveReading<NetworkThroughput>::pending();
    }
    double seconds = std::chrono::duration<double>(instant - previousCounters_->instant).count();
    // Guards the division below: with no time elapsed there is no rate, only a new mark.
    if (seconds <= 0) {
        previousCounters_ = CounterMark{std::move(counters), instant};
        return LiveReading<NetworkThroughput>::pending();
    }
    // Must come before the counters are moved into the mark. For example, 3,000,000 bytes over 1.5
    // s become 2,000,000 per second.
    NetworkVolume volume = counters.bytesCarried(previousCounters_->counters);
    previousCounters_ = CounterMark{std::move(counters), instant};
    return LiveReading<NetworkThroughput>::measured(
        NetworkThroughput{perSecond(volume.receivedBytes, seconds), perSecond(volume.sentBytes, seconds)});
}

LiveReading<double> LiveReadingSampler::graphicsSlot() {
    try {
        double load = probe_.graphics();
        succeed(graphicsSource);
        return LiveReading<double>::measured(load);
    } catch (const SensorError& error) {
        // Only some drivers report a utilisation figure: a machine whose cards
        // report none is no failure worth an error line in a problem report.
        fail(graphicsSource, describeForLog(std::current_exception()),
             error.description() == MachineSensors::noUtilisationFigure ? LogLevel::info : LogLevel::error);
        return LiveReading<double>::unreadable();
    } catch (...) {
        fail(graphicsSource, describeForLog(std::current_exception()));
        return LiveReading<double>::unreadable();
    }
}

LiveReading<std::optional<BatteryReading>> LiveReadingSampler::batterySlot(Instant instant) {
    using Reading = LiveReading<std::optional<BatteryReading>>;
    if (lastBattery_ && instant - lastBattery_->instant < volumeStride_) {
        return lastBattery_->reading;
    }
    auto reading = Reading::unreadable();
    try {
        // An empty result is a successful reading and is kept for the stride like a battery that
        // was found.
        reading = Reading::measured(probe_.battery());
        succeed(batterySource);
    } catch (...) {
        fail(batterySource, describeForLog(std::current_exception()));
    }
    lastBattery_ = BatteryMark{reading, instant};
    return reading;
}

} // namespace duruzivoza
