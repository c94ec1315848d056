#include "Removal/RemovalPlan.h"

#include "Support/CurrentLocale.h"
#include "Support/Localization.h"
#include "Support/TypedConfirmation.h"

#include <algorithm>

namespace duruzivoza {

std::vector<PlannedRemoval> RemovalPlan::executable() const {
    std::vector<PlannedRemoval> result;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(result),
                 [](const PlannedRemoval& entry) { return entry.isExecutable(); });
    return result;
}

std::vector<PlannedRemoval> RemovalPlan::skipped() const {
    std::vector<PlannedRemoval> result;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(result),
                 [](const PlannedRemoval& entry) { return !entry.isExecutable(); });
    return result;
}

// Summed in place: a long plan is not copied to be added up.
EstimateTotal RemovalPlan::estimatedBytes() const {
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& entry : entries) {
        if (entry.isExecutable() && !entry.isCovered()) {
            total.add(entry.displayedEstimateBytes(), entry.isPartialMeasurement);
        }
    }
    return total;
}

EstimateTotal RemovalPlan::trashedBytes() const {
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& entry : entries) {
        if (entry.isExecutable() && !entry.isCovered() && entry.action.kind() == PlannedAction::Kind::trash) {
            total.add(entry.displayedEstimateBytes(), entry.isPartialMeasurement);
        }
    }
    return total;
}

EstimateTotal RemovalPlan::deletedBytes() const {
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& entry : entries) {
        if (entry.isExecutable() && !entry.isCovered() && entry.action.kind() != PlannedAction::Kind::trash) {
            total.add(entry.displayedEstimateBytes(), entry.isPartialMeasurement);
        }
    }
    return total;
}

EstimateTotal RemovalPlan::skippedEstimatedBytes() const {
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& entry : entries) {
        if (!entry.isExecutable()) {
            total.add(entry.displayedEstimateBytes(), entry.isPartialMeasurement);
        }
    }
    return total;
}

std::int64_t RemovalPlan::unknownEstimateCount() const {
    return std::count_if(entries.begin(), entries.end(), [](const PlannedRemoval& entry) {
        return entry.isExecutable() && !entry.isCovered() && !entry.estimatedBytes;
    });
}

std::int64_t RemovalPlan::pathCount() const {
    std::int64_t count = 0;
    for (const auto& entry : entries) {
        if (entry.isExecutable()) {
            count += static_cast<std::int64_t>(entry.calls.empty() ? entry.paths.size() : entry.calls.size());
        }
    }
    return count;
}

bool RemovalPlan::movesAnythingToTheTrash() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PlannedRemoval& entry) { return entry.action.kind() == PlannedAction::Kind::trash; });
}

bool RemovalPlan::deletesAnythingPermanently() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PlannedRemoval& entry) { return entry.action.kind() == PlannedAction::Kind::delete_; });
}

bool RemovalPlan::followsPreference() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PlannedRemoval& entry) { return entry.isExecutable() && entry.followsPreference; });
}

std::int64_t RemovalPlan::irreversibleCount() const {
    return std::count_if(entries.begin(), entries.end(),
                         [](const PlannedRemoval& entry) { return entry.isExecutable() && entry.isIrreversible(); });
}

std::int64_t RemovalPlan::lockedCount() const {
    return std::count_if(entries.begin(), entries.end(), [](const PlannedRemoval& entry) {
        return entry.isExecutable() && entry.risk == RiskTier::locked;
    });
}

bool RemovalPlan::isConfirmable(std::string_view typed) const {
    return isConfirmable(typed, L("plan.confirm_word"), currentLocaleIdentifier());
}

bool RemovalPlan::isConfirmable(std::string_view typed, std::string_view confirmationWord,
                                std::string_view localeIdentifier) const {
    bool hasExecutable =
        std::any_of(entries.begin(), entries.end(), [](const PlannedRemoval& entry) { return entry.isExecutable(); });
    if (!hasExecutable) {
        return false;
    }
    if (lockedCount() == 0) {
        return true;
    }
    return TypedConfirmation::matches(typed, confirmationWord, localeIdentifier);
}

} // namespace duruzivoza
