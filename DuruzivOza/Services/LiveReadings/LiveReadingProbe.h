#pragma once

#include "Services/LiveReadings/BatteryReading.h"
#include "Services/LiveReadings/DiskReading.h"
#include "Services/LiveReadings/NetworkCounters.h"
#include "Services/LiveReadings/ProcessorTicks.h"
#include "Services/MemoryFigures/MemorySnapshot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza {

// Where the raw readings come from. Every source may throw; each may be
// called from any thread. `live()` binds them to this machine.
struct LiveReadingProbe {
    std::function<ProcessorTicks()> processorTicks;
    std::function<MemorySnapshot()> memory;
    std::function<std::int64_t()> installedMemoryBytes;
    std::function<NetworkCounters()> networkCounters;
    std::function<DiskReading()> disk;
    std::function<double()> graphics;
    std::function<std::optional<BatteryReading>()> battery;

    // The real sources: /proc and /sys, the home folder's volume. Built once.
    static LiveReadingProbe live();

    // The same sources below other roots (generated trees in tests). The
    // processor and interface tables stay open between calls; interfaces
    // are classified once per name.
    static LiveReadingProbe system(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot,
                                   const std::filesystem::path& home);
};

} // namespace duruzivoza
