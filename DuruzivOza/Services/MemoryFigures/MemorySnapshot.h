#pragma once

#include "Services/MemoryFigures/MemoryPressure.h"
#include "Services/MemoryFigures/MemorySnapshotError.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace duruzivoza {

// One reading of the machine's memory, swap and memory pressure, in whole
// bytes, from /proc/meminfo and /proc/pressure/memory:
//   free = MemFree, active = Active, inactive = Inactive,
//   wired = Unevictable + SUnreclaim + KernelStack + PageTables (an absent
//           line counts 0), compressed = Zswap (0 without it),
//   swap total = SwapTotal, swap used = SwapTotal - SwapFree;
//   pressure from the ten-second averages: "full" at 10 or more is critical,
//   "some" at 10 or more a warning, else normal; unknown when the pressure
//   file is missing or unreadable.
struct MemorySnapshot {
    std::int64_t pageSize = 0;
    std::int64_t freeBytes = 0;
    std::int64_t activeBytes = 0;
    std::int64_t inactiveBytes = 0;
    std::int64_t wiredBytes = 0;
    std::int64_t compressedBytes = 0;
    std::int64_t swapTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    MemoryPressure pressure = MemoryPressure::unknown;

    friend bool operator==(const MemorySnapshot&, const MemorySnapshot&) = default;

    // A fresh reading below `procRoot`. Throws MemorySnapshotError:
    // hostStatisticsFailed(errno) when meminfo cannot be read, and
    // sysctlFailed(line, EINVAL) when a line it needs is missing or unreadable.
    static MemorySnapshot current(const std::filesystem::path& procRoot = "/proc");

    // The same from the two texts (the pressure text absent when unreadable).
    static MemorySnapshot fromTexts(std::string_view meminfo, const std::string* pressure, std::int64_t pageSize);

    // The pressure level of a /proc/pressure/memory text.
    static MemoryPressure pressureLevel(std::string_view text);
};

} // namespace duruzivoza
