#pragma once

#include "Modules/Memory/MemoryPressure.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace duruzivoza {

// One slot of a set of live readings: a value, nothing yet, or a source that
// failed for this sample.
template <typename Value>
class LiveReading {
public:
    enum class Kind { measured, pending, unreadable };

    static LiveReading measured(Value value) { return LiveReading(Kind::measured, std::move(value)); }
    static LiveReading pending() { return LiveReading(Kind::pending, std::nullopt); }
    static LiveReading unreadable() { return LiveReading(Kind::unreadable, std::nullopt); }

    Kind kind() const { return kind_; }
    // The payload of `measured`; nothing otherwise.
    const std::optional<Value>& value() const { return value_; }

    friend bool operator==(const LiveReading&, const LiveReading&) = default;

private:
    LiveReading(Kind kind, std::optional<Value> value) : kind_(kind), value_(std::move(value)) {}
    Kind kind_;
    std::optional<Value> value_;
};

struct MemoryReading {
    std::int64_t usedBytes = 0;
    std::int64_t totalBytes = 0;
    MemoryPressure pressure = MemoryPressure::unknown;
    std::int64_t swapUsedBytes = 0;
    friend bool operator==(const MemoryReading&, const MemoryReading&) = default;
};

// The volume that holds the home folder.
struct DiskReading {
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    friend bool operator==(const DiskReading&, const DiskReading&) = default;
};

struct NetworkThroughput {
    std::int64_t receivedBytesPerSecond = 0;
    std::int64_t sentBytesPerSecond = 0;
    friend bool operator==(const NetworkThroughput&, const NetworkThroughput&) = default;
};

struct BatteryReading {
    double chargeFraction = 0;
    bool isCharging = false;
    bool isOnPower = false;
    std::optional<double> healthFraction;
    std::optional<int> cycleCount;
    std::optional<double> temperatureCelsius;
    friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
};

// One moment's machine readings.
struct LiveReadings {
    LiveReading<double> processor = LiveReading<double>::pending();
    LiveReading<MemoryReading> memory = LiveReading<MemoryReading>::pending();
    LiveReading<DiskReading> disk = LiveReading<DiskReading>::pending();
    LiveReading<NetworkThroughput> network = LiveReading<NetworkThroughput>::pending();
    LiveReading<double> graphics = LiveReading<double>::pending();
    // `measured` with no payload: the machine has no internal battery.
    LiveReading<std::optional<BatteryReading>> battery = LiveReading<std::optional<BatteryReading>>::pending();

    // Every slot pending.
    static LiveReadings pending() { return {}; }

    friend bool operator==(const LiveReadings&, const LiveReadings&) = default;
};

// Where live readings come from (processor ticks, memory, interface counters,
// volume capacity, battery). Only the live binding exists so far.
struct LiveReadingProbe {
    static LiveReadingProbe live() { return {}; }
};

// Samples live readings through a probe, re-reading disk capacity and battery
// only every `volumeStride`. Each sampler keeps its own previous marks, so two
// samplers never disturb each other's rates.
class LiveReadingSampler {
public:
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds defaultVolumeStride{5};

    explicit LiveReadingSampler(LiveReadingProbe probe, std::chrono::seconds volumeStride = defaultVolumeStride)
        : probe_(probe), volumeStride_(volumeStride) {}

    std::chrono::seconds volumeStride() const { return volumeStride_; }

    // One set of readings at `instant`. Nothing is read yet: every slot pending.
    LiveReadings sample(Instant) { return LiveReadings::pending(); }

private:
    LiveReadingProbe probe_;
    std::chrono::seconds volumeStride_;
};

} // namespace duruzivoza
