#pragma once

#include "Platform/VolumeSource.h"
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
// called from any thread. Live::readingProbe() binds them to this machine.
struct LiveReadingProbe {
    std::function<ProcessorTicks()> processorTicks;
    std::function<MemorySnapshot()> memory;
    std::function<std::int64_t()> installedMemoryBytes;
    std::function<NetworkCounters()> networkCounters;
    std::function<DiskReading()> disk;
    std::function<double()> graphics;
    std::function<std::optional<BatteryReading>()> battery;

    // The sources below the given roots ("/proc" and "/sys" for this
    // machine, generated trees in tests), the disk being the volume holding
    // `home` as `volumes` reads it. The processor and interface tables stay
    // open between calls; interfaces are classified once per name.
    static LiveReadingProbe system(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot,
                                   const std::filesystem::path& home, VolumeSource volumes);
};

} // namespace duruzivoza
