#pragma once

#include "Services/MemoryFigures/MemoryPressure.h"

#include <algorithm>
#include <cstdint>

namespace duruzivoza {

// Memory at one sample: used = active + wired + compressed bytes.
struct MemoryReading {
    std::int64_t usedBytes = 0;
    std::int64_t totalBytes = 0;
    MemoryPressure pressure = MemoryPressure::unknown;
    std::int64_t swapUsedBytes = 0;

    // 0 without a total; otherwise used / total clamped to 0...1.
    double usedFraction() const {
        if (totalBytes < 1) {
            return 0;
        }
        return std::clamp(static_cast<double>(usedBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
    }

    friend bool operator==(const MemoryReading&, const MemoryReading&) = default;
};

} // namespace duruzivoza
