#pragma once

#include "Modules/Memory/LiveReadingSampler.h"

#include <optional>
#include <string>

namespace deruzev {

struct PanelAlert {
    enum class Severity { info = 0, warning = 1, critical = 2 };
};

// The panel's shortage rules, which the background watch shares so that a
// notice and the panel's alert always agree.
namespace PanelAlerts {

struct MemoryHeadline {
    PanelAlert::Severity severity;
    std::string text;
    friend bool operator==(const MemoryHeadline&, const MemoryHeadline&) = default;
};

// Pressure at warning or critical, or swap in use of at least a quarter of
// memory (never less than 4,000,000,000 bytes).
std::optional<MemoryHeadline> memoryHeadline(const duruzivoza::MemoryReading& reading);
// Critical below 5 % or 10 GB free, warning below 10 % or 20 GB.
std::optional<PanelAlert::Severity> diskSeverity(const duruzivoza::DiskReading& reading);

} // namespace PanelAlerts

} // namespace deruzev
