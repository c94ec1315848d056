#include "Removal/RemovalPlanner.h"

#include "Removal/SaturatingSum.h"
#include "Support/Localization.h"

namespace duruzivoza::RemovalPlanner {

namespace {

bool followsPreference(const RemovalMethod& method) {
    return method.kind() == RemovalMethod::Kind::trash || method.kind() == RemovalMethod::Kind::permanent;
}

// The preference as it applies to one row: none for a row that keeps its
// module's fixed method, and none that would delete a locked row for good
// (the preference may still send a locked row to the Trash).
std::optional<RemovalPreference> preferenceFor(const CleanupItem& item, std::optional<RemovalPreference> preference) {
    if (item.keepsFixedMethod) {
        return std::nullopt;
    }
    if (item.risk == RiskTier::locked && preference == RemovalPreference::permanent) {
        return std::nullopt;
    }
    return preference;
}

// Nothing to remove wins over an unmet precondition; the first unmet
// precondition's statement is the reason an entry is blocked.
std::optional<PlannedAction> notReady(const CleanupItem& item, bool hasSomethingToRemove) {
    if (!hasSomethingToRemove) {
        return PlannedAction::notRemovable(L("plan.no_path"));
    }
    for (const auto& precondition : item.preconditions) {
        if (!precondition.isSatisfied) {
            return PlannedAction::blocked(precondition.statement);
        }
    }
    return std::nullopt;
}

} // namespace

RemovalMethod effectiveMethod(const RemovalMethod& method, std::optional<RemovalPreference> preference) {
    if (preference && followsPreference(method)) {
        return duruzivoza::method(*preference);
    }
    return method;
}

std::vector<CallTarget> calls(const CleanupItem& item) {
    switch (item.method.kind()) {
    case RemovalMethod::Kind::command:
        return {CallTarget{RemovalCall(*item.method.get<RemovalCommand>()), item.title, item.reclaimableBytes, {}}};
    case RemovalMethod::Kind::docker:
        return {CallTarget{RemovalCall(*item.method.get<DockerCall>()), item.title, item.reclaimableBytes, {}}};
    case RemovalMethod::Kind::calls:
        return item.method.get<RemovalMethod::Calls>()->targets;
    case RemovalMethod::Kind::signal:
    case RemovalMethod::Kind::startupSwitch:
    case RemovalMethod::Kind::notRemovable:
    case RemovalMethod::Kind::trash:
    case RemovalMethod::Kind::permanent:
    case RemovalMethod::Kind::finderTrash:
        return {};
    }
    return {};
}

PlannedAction action(const CleanupItem& item, std::optional<RemovalPreference> requested) {
    auto preference = preferenceFor(item, requested);
    auto method = effectiveMethod(item.method, preference);
    switch (method.kind()) {
    case RemovalMethod::Kind::command:
    case RemovalMethod::Kind::docker:
    case RemovalMethod::Kind::calls: {
        auto targets = calls(item);
        if (auto reason = notReady(item, !targets.empty())) {
            return *reason;
        }
        bool engineCall = targets.front().call.docker() != nullptr;
        return PlannedAction::run(L(engineCall ? "plan.action.run.docker" : "plan.action.run.command"));
    }
    case RemovalMethod::Kind::signal:
        return PlannedAction::unavailableInThisVersion(L("plan.unsupported.signal"));
    case RemovalMethod::Kind::startupSwitch:
        return PlannedAction::unavailableInThisVersion(L("plan.unsupported.startup"));
    case RemovalMethod::Kind::notRemovable:
        return PlannedAction::notRemovable(method.get<RemovalMethod::NotRemovable>()->reason);
    case RemovalMethod::Kind::trash:
    case RemovalMethod::Kind::permanent:
    case RemovalMethod::Kind::finderTrash: {
        const auto paths = item.effectiveRemovalPaths();
        if (auto reason = notReady(item, !paths.empty())) {
            return *reason;
        }
        // A removal acts only on the entry the scan saw at each path: a path
        // without that record is refused, never identified now.
        for (const auto& path : paths) {
            if (!ScanIdentity::find(item.scanIdentities, path)) {
                return PlannedAction::notRemovable(L("plan.not_identified"));
            }
        }
        return method.kind() == RemovalMethod::Kind::permanent ? PlannedAction::delete_() : PlannedAction::trash();
    }
    }
    return PlannedAction::notRemovable(L("plan.no_path"));
}

bool willExecute(const CleanupItem& item) {
    return item.risk != RiskTier::info && action(item, std::nullopt).isExecutable();
}

RemovalPlan plan(const std::vector<CleanupItem>& items, const std::unordered_set<std::string>& selectedIDs,
                 std::filesystem::path volumeURL, std::optional<RemovalPreference> preference,
                 std::chrono::system_clock::time_point createdAt) {
    RemovalPlan result;
    std::vector<std::pair<std::size_t, FreedWithRow>> together;
    result.volumeURL = std::move(volumeURL);
    result.createdAt = createdAt;
    for (const auto& item : items) {
        if (item.risk == RiskTier::info || !selectedIDs.contains(item.id)) {
            continue;
        }
        auto rowPreference = preferenceFor(item, preference);
        auto method = effectiveMethod(item.method, rowPreference);
        PlannedRemoval entry;
        entry.itemID = item.id;
        entry.groupID = item.groupID;
        entry.title = item.title;
        entry.paths = item.effectiveRemovalPaths();
        entry.action = action(item, preference);
        entry.calls = calls(item);
        entry.movesThroughFinder = method.kind() == RemovalMethod::Kind::finderTrash;
        entry.estimatedBytes = item.reclaimableBytes;
        entry.isPartialMeasurement = item.isPartialMeasurement;
        entry.evidence = item.evidence;
        entry.risk = item.risk;
        entry.reversibility =
            rowPreference && followsPreference(item.method) ? reversibility(*rowPreference) : item.reversibility;
        entry.warning = item.warning;
        entry.preconditions = item.preconditions;
        if (entry.isExecutable() && entry.calls.empty()) {
            // Each path acts only on the entry the scan saw.
            for (const auto& path : entry.paths) {
                if (auto identity = ScanIdentity::find(item.scanIdentities, path)) {
                    entry.scanIdentities.push_back(std::move(*identity));
                }
            }
        }
        if (entry.isExecutable()) {
            for (const auto& freed : item.freedWith) {
                together.push_back({result.entries.size(), freed});
            }
        }
        result.entries.push_back(std::move(entry));
    }
    // Bytes a row frees only together with other rows count for it, in its
    // estimate and in the record of its removal, when those rows are removed
    // in the same plan.
    for (const auto& [index, freed] : together) {
        bool partnersPlanned = !freed.itemIDs.empty();
        for (const auto& partner : freed.itemIDs) {
            bool planned = false;
            for (const auto& other : result.entries) {
                planned = planned || (other.itemID == partner && other.isExecutable());
            }
            partnersPlanned = partnersPlanned && planned;
        }
        if (!partnersPlanned || freed.bytes <= 0) {
            continue;
        }
        auto& entry = result.entries[index];
        entry.estimatedBytes = saturatingAdd(entry.estimatedBytes.value_or(0), freed.bytes);
        for (auto target = entry.calls.rbegin(); target != entry.calls.rend(); ++target) {
            if (target->isRecorded) {
                target->estimatedBytes = saturatingAdd(target->estimatedBytes.value_or(0), freed.bytes);
                break;
            }
        }
    }
    return result;
}

} // namespace duruzivoza::RemovalPlanner
