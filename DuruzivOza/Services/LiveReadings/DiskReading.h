#pragma once

#include <algorithm>
#include <cstdint>

namespace duruzivoza {

// Capacity of the volume that holds the home folder.
struct DiskReading {
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;

    // 0 without a total; otherwise (total - free) / total clamped to 0...1.
    double usedFraction() const {
        if (totalBytes < 1) {
            return 0;
        }
        return std::clamp((static_cast<double>(totalBytes) - static_cast<double>(freeBytes)) /
                              static_cast<double>(totalBytes),
                          0.0, 1.0);
    }

    friend bool operator==(const DiskReading&, const DiskReading&) = default;
};

} // namespace duruzivoza
