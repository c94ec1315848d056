#include "Store/Sessions/ModuleRow.h"

#include "Removal/RemovalPlanner.h"
#include "Support/Localization.h"

namespace deruzev {

using duruzivoza::CleanupItem;

ModuleRow::ModuleRow() = default;
ModuleRow::ModuleRow(const ModuleRow&) = default;
ModuleRow::ModuleRow(ModuleRow&&) noexcept = default;
ModuleRow& ModuleRow::operator=(const ModuleRow&) = default;
ModuleRow& ModuleRow::operator=(ModuleRow&&) noexcept = default;
ModuleRow::~ModuleRow() = default;

std::vector<CleanupItem> ModuleRow::actionableItems() const {
    std::vector<CleanupItem> kept;
    for (const auto& item : items) {
        if (item.risk != duruzivoza::RiskTier::info) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::vector<CleanupItem> ModuleRow::removableItems() const {
    std::vector<CleanupItem> kept;
    for (const auto& item : items) {
        if (duruzivoza::RemovalPlanner::isRemovable(item)) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::optional<std::string> ModuleRow::blockedReason() const {
    switch (state.kind()) {
    case ModuleState::Kind::unavailable:
        return state.text();
    case ModuleState::Kind::needsPermission:
        return duruzivoza::L("module.permission.title", state.text());
    case ModuleState::Kind::stopped:
        return duruzivoza::L("module.stopped.title");
    case ModuleState::Kind::scanning:
    case ModuleState::Kind::ready:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace deruzev
