#pragma once

#include "Modules/Memory/MemoryHolder.h"
#include "Services/LiveReadings/LiveReadings.h"
#include "Store/Overview/PanelAlert.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deruzev::PanelAlerts {

// What the panel gathers before it asks for its alerts.
struct Inputs {
    duruzivoza::LiveReadings readings = duruzivoza::LiveReadings::pending();
    std::vector<double> processorHistory; // recorded loads 0...1, oldest first
    int forgottenProcesses = 0;           // forgotten dev servers of the last scan
    std::optional<std::string> forgottenGroupID;
    int unreadableFiles = 0;
    std::optional<std::string> waitingUpdate; // version of a waiting update
    std::optional<duruzivoza::MemoryHolder> heaviestHolder;
    bool helperNeedsApproval = false;
};

// The panel's alerts, most severe first; alerts of one severity keep their
// fixed order (memory, helper, disk, battery health, heat, charge, processor,
// servers, access, update). Remembers nothing between calls.
std::vector<PanelAlert> alerts(const Inputs& inputs);
std::vector<PanelAlert> alerts(const duruzivoza::LiveReadings& readings, const std::vector<double>& processorHistory,
                               int forgottenProcesses, const std::optional<std::string>& forgottenGroupID,
                               int unreadableFiles, const std::optional<std::string>& waitingUpdate,
                               const std::optional<duruzivoza::MemoryHolder>& heaviestHolder, bool helperNeedsApproval);

// The memory shortage rule: warning or critical pressure, else swap in use of
// at least a quarter of the memory (at least 4,000,000,000 bytes).
std::optional<std::pair<PanelAlert::Severity, std::string>> memoryHeadline(const duruzivoza::MemoryReading& reading);

// The disk shortage rule: critical below 5 % or 10 GB free, warning below
// 10 % or 20 GB; nothing without a total.
std::optional<PanelAlert::Severity> diskSeverity(const duruzivoza::DiskReading& reading);

// A fraction as a whole percentage: 0 at or below 0, at most 100, halves away from zero.
long long percentage(double fraction);

} // namespace deruzev::PanelAlerts
