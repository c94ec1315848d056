#include "Store/Overview/PanelAlerts.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <algorithm>
#include <cmath>

namespace deruzev::PanelAlerts {

using duruzivoza::L;
using Severity = PanelAlert::Severity;

namespace {

std::string bytes(std::int64_t count) { return duruzivoza::ByteCountText::numericFile(count); }

PanelAlert::Action openTab(AppTab tab) {
    return PanelAlert::Action::open(WindowDestination::screen(SidebarSelection::ofTab(tab)));
}

std::optional<PanelAlert> memoryAlert(const duruzivoza::MemoryReading& reading,
                                      const std::optional<duruzivoza::MemoryHolder>& heaviestHolder) {
    auto headline = memoryHeadline(reading);
    if (!headline) {
        return std::nullopt;
    }
    std::string text = headline->second;
    if (heaviestHolder) {
        text += " \u2014 " + L("alert.memory.top", heaviestHolder->name, bytes(heaviestHolder->footprintBytes()));
    }
    return PanelAlert{"memory", headline->first, "memorychip", text,
                      PanelAlert::Action::open(WindowDestination::module("memory"))};
}

} // namespace

long long percentage(double fraction) {
    if (!(fraction > 0)) {
        return 0;
    }
    return std::llround(std::min(fraction, 1.0) * 100.0);
}

std::optional<std::pair<Severity, std::string>> memoryHeadline(const duruzivoza::MemoryReading& reading) {
    switch (reading.pressure) {
    case duruzivoza::MemoryPressure::warning:
        return std::pair{Severity::warning, L("alert.memory.warning")};
    case duruzivoza::MemoryPressure::critical:
        return std::pair{Severity::critical, L("alert.memory.critical")};
    case duruzivoza::MemoryPressure::normal:
    case duruzivoza::MemoryPressure::unknown:
        break;
    }
    if (reading.totalBytes < 1) {
        return std::nullopt;
    }
    auto quarter = static_cast<std::int64_t>(static_cast<double>(reading.totalBytes) / 4.0);
    std::int64_t limit = std::max<std::int64_t>(quarter, 4'000'000'000);
    if (reading.swapUsedBytes >= limit) {
        return std::pair{Severity::warning, L("alert.swap", bytes(reading.swapUsedBytes))};
    }
    return std::nullopt;
}

std::optional<Severity> diskSeverity(const duruzivoza::DiskReading& reading) {
    if (reading.totalBytes < 1) {
        return std::nullopt;
    }
    double ratio = static_cast<double>(reading.freeBytes) / static_cast<double>(reading.totalBytes);
    if (ratio < 0.05 || reading.freeBytes < 10'000'000'000) {
        return Severity::critical;
    }
    if (ratio < 0.1 || reading.freeBytes < 20'000'000'000) {
        return Severity::warning;
    }
    return std::nullopt;
}

std::vector<PanelAlert> alerts(const Inputs& in) {
    std::vector<PanelAlert> found;
    const auto& readings = in.readings;
    if (const auto& memory = readings.memory.value()) {
        if (auto alert = memoryAlert(*memory, in.heaviestHolder)) {
            found.push_back(*alert);
        }
    }
    if (in.helperNeedsApproval) {
        found.push_back({"memory.helper", Severity::warning, "lock.shield", L("alert.helper.approval"),
                         PanelAlert::Action::freeMemory()});
    }
    if (const auto& disk = readings.disk.value()) {
        if (auto severity = diskSeverity(*disk)) {
            found.push_back({"disk", *severity, "internaldrive", L("alert.disk.low", bytes(disk->freeBytes)),
                             openTab(AppTab::cleanup)});
        }
    }
    const auto& batterySlot = readings.battery.value();
    if (batterySlot && batterySlot->has_value()) {
        const duruzivoza::BatteryReading& battery = **batterySlot;
        if (battery.healthFraction && *battery.healthFraction < 0.8) {
            found.push_back({"battery.health", Severity::warning, "battery.25percent",
                             L("alert.battery.health", percentage(*battery.healthFraction)), openTab(AppTab::memory)});
        }
        if (battery.temperatureCelsius && *battery.temperatureCelsius >= 40) {
            found.push_back({"battery.hot", Severity::warning, "thermometer.high",
                             L("alert.battery.hot", static_cast<long long>(std::llround(*battery.temperatureCelsius))),
                             openTab(AppTab::memory)});
        }
        if (battery.chargeFraction < 0.15 && !battery.isCharging && !battery.isOnPower) {
            found.push_back({"battery.low", Severity::warning, "battery.0percent",
                             L("alert.battery.low", percentage(battery.chargeFraction)), std::nullopt});
        }
    }
    const auto& history = in.processorHistory;
    if (history.size() >= 10 &&
        std::all_of(history.end() - 10, history.end(), [](double load) { return load >= 0.85; })) {
        double sum = 0;
        for (auto it = history.end() - 10; it != history.end(); ++it) {
            sum += *it;
        }
        found.push_back({"processor", Severity::warning, "cpu", L("alert.processor.busy", percentage(sum / 10.0)),
                         openTab(AppTab::memory)});
    }
    if (in.forgottenProcesses > 0) {
        found.push_back({"servers", Severity::info, "network",
                         L("alert.servers", static_cast<long long>(in.forgottenProcesses)),
                         PanelAlert::Action::open(WindowDestination::module("dev-servers", in.forgottenGroupID))});
    }
    if (in.unreadableFiles > 0) {
        found.push_back({"access", Severity::info, "eye.slash",
                         L("access.count", static_cast<long long>(in.unreadableFiles)),
                         PanelAlert::Action::open(WindowDestination::screen(SidebarSelection::access()))});
    }
    if (in.waitingUpdate) {
        found.push_back({"update", Severity::info, "arrow.down.circle",
                         L("alert.update", std::string("Deruzev"), *in.waitingUpdate),
                         PanelAlert::Action::showUpdate()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const PanelAlert& a, const PanelAlert& b) { return a.severity > b.severity; });
    return found;
}

std::vector<PanelAlert> alerts(const duruzivoza::LiveReadings& readings, const std::vector<double>& processorHistory,
                               int forgottenProcesses, const std::optional<std::string>& forgottenGroupID,
                               int unreadableFiles, const std::optional<std::string>& waitingUpdate,
                               const std::optional<duruzivoza::MemoryHolder>& heaviestHolder,
                               bool helperNeedsApproval) {
    return alerts(Inputs{readings, processorHistory, forgottenProcesses, forgottenGroupID, unreadableFiles,
                         waitingUpdate, heaviestHolder, helperNeedsApproval});
}

} // namespace deruzev::PanelAlerts
