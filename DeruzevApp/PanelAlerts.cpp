#include "PanelAlerts.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <algorithm>

namespace deruzev::PanelAlerts {

using duruzivoza::MemoryPressure;

std::optional<MemoryHeadline> memoryHeadline(const duruzivoza::MemoryReading& reading) {
    switch (reading.pressure) {
    case MemoryPressure::warning:
        return MemoryHeadline{PanelAlert::Severity::warning, duruzivoza::L("alert.memory.warning")};
    case MemoryPressure::critical:
        return MemoryHeadline{PanelAlert::Severity::critical, duruzivoza::L("alert.memory.critical")};
    case MemoryPressure::normal:
    case MemoryPressure::unknown:
        break;
    }
    if (reading.totalBytes < 1) {
        return std::nullopt;
    }
    const auto quarter = static_cast<std::int64_t>(static_cast<double>(reading.totalBytes) / 4.0);
    const auto limit = std::max<std::int64_t>(quarter, 4'000'000'000);
    if (reading.swapUsedBytes >= limit) {
        return MemoryHeadline{PanelAlert::Severity::warning,
                              duruzivoza::L("alert.swap", duruzivoza::ByteCountText::file(reading.swapUsedBytes))};
    }
    return std::nullopt;
}

std::optional<PanelAlert::Severity> diskSeverity(const duruzivoza::DiskReading& reading) {
    if (reading.totalBytes < 1) {
        return std::nullopt;
    }
    const double ratio = static_cast<double>(reading.freeBytes) / static_cast<double>(reading.totalBytes);
    if (ratio < 0.05 || reading.freeBytes < 10'000'000'000) {
        return PanelAlert::Severity::critical;
    }
    if (ratio < 0.1 || reading.freeBytes < 20'000'000'000) {
        return PanelAlert::Severity::warning;
    }
    return std::nullopt;
}

} // namespace deruzev::PanelAlerts
