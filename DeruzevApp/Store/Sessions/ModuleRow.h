#pragma once

#include "Cleaner.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// What one module row shows: no results yet, results, or why there are none.
class ModuleState {
public:
    enum class Kind { unavailable, needsPermission, scanning, ready, stopped };

    static ModuleState unavailable(std::string reason) { return {Kind::unavailable, std::move(reason)}; }
    static ModuleState needsPermission(std::string name) { return {Kind::needsPermission, std::move(name)}; }
    static ModuleState scanning() { return {Kind::scanning, {}}; }
    static ModuleState ready() { return {Kind::ready, {}}; }
    static ModuleState stopped() { return {Kind::stopped, {}}; }

    Kind kind() const { return kind_; }
    // The reason of `unavailable` or the permission of `needsPermission`.
    const std::string& text() const { return text_; }

    friend bool operator==(const ModuleState&, const ModuleState&) = default;

private:
    ModuleState(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// One module's row.
struct ModuleRow {
    // Copied and destroyed out of line, like the rows it holds.
    ModuleRow();
    ModuleRow(const ModuleRow&);
    ModuleRow(ModuleRow&&) noexcept;
    ModuleRow& operator=(const ModuleRow&);
    ModuleRow& operator=(ModuleRow&&) noexcept;
    ~ModuleRow();

    std::string id;
    std::string title;
    std::string symbolName;
    duruzivoza::ResourceDimension dimension = duruzivoza::ResourceDimension::disk;
    std::vector<std::string> plannedGroupIDs;
    bool joinsDimensionCleanup = true;
    ModuleState state = ModuleState::scanning();
    // The highest count of items found that the running read reported.
    std::int64_t partialItemCount = 0;
    std::vector<duruzivoza::CleanupItem> items;
    std::vector<duruzivoza::ScanFailure> failures;
    std::vector<duruzivoza::ScanCount> counts;
    // From lane start to landing in a full scan.
    std::optional<double> scanDuration;
    std::optional<std::chrono::system_clock::time_point> measuredAt;

    // The items that are not notes (`info`), in order.
    std::vector<duruzivoza::CleanupItem> actionableItems() const;
    // The actionable items a plan would remove (run, Trash or delete).
    std::vector<duruzivoza::CleanupItem> removableItems() const;
    // Why the row shows no results; nothing while scanning or ready.
    std::optional<std::string> blockedReason() const;
};

} // namespace deruzev
