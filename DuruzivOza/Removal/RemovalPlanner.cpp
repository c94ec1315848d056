#include "Removal/RemovalPlanner.h"

#include "Measurement/PathSpellings.h"
#include "Support/Localization.h"
#include "Support/SaturatingSum.h"

#include <algorithm>

namespace duruzivoza::RemovalPlanner {

namespace {

bool followsPreference(const RemovalMethod& method) { return method.kind() == RemovalMethod::Kind::byPreference; }

// The preference as it applies to one row: none for a row whose method does
// not follow it, and none that would delete a locked row for good (the
// preference may still send a locked row to the Trash).
std::optional<RemovalPreference> preferenceFor(const CleanupItem& item, std::optional<RemovalPreference> preference) {
    if (!followsPreference(item.method)) {
        return std::nullopt;
    }
    if (item.risk == RiskTier::locked && preference == RemovalPreference::permanent) {
        return std::nullopt;
    }
    return preference;
}

// The method the planner removes a row with. The preference is applied here
// and nowhere else; and a locked row is never deleted for good, whatever
// method its module gave it: it goes to the Trash instead.
RemovalMethod methodFor(const CleanupItem& item, std::optional<RemovalPreference> preference) {
    auto method = effectiveMethod(item.method, preferenceFor(item, preference));
    if (item.risk == RiskTier::locked && method.kind() == RemovalMethod::Kind::permanent) {
        return RemovalMethod::trash();
    }
    return method;
}

// What can be undone after the row's removal: the Trash's or a deletion's
// when the planner chose the method (by a preference that was given, or by
// keeping a locked row out of a deletion), else what the row says.
Reversibility reversibilityFor(const CleanupItem& item, std::optional<RemovalPreference> preference,
                               const RemovalMethod& method) {
    const bool chosenHere = followsPreference(item.method) ? preferenceFor(item, preference).has_value()
                                                           : method.kind() != item.method.kind();
    if (!chosenHere) {
        return item.reversibility;
    }
    return method.kind() == RemovalMethod::Kind::permanent ? Reversibility::none : Reversibility::trash;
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

// Whether `inner` is `outer` or lies below it, both standardized.
bool holds(const std::string& outer, const std::string& inner) {
    if (!inner.starts_with(outer)) {
        return false;
    }
    return inner.size() == outer.size() || outer.ends_with('/') || inner[outer.size()] == '/';
}

// Path texts in an order where a folder comes right before everything below
// it: "/" sorts before every other character, so "/a/b" comes before "/a-b".
bool beforeInTree(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
        return rank(x) < rank(y);
    });
}

// A plan removes every place once. A path of a Trash or delete entry that
// lies inside a path another such entry removes (or equals one an earlier
// entry removes) goes with that outer path: the run would otherwise find it
// gone, and the estimate would count it twice. The outer entry keeps its
// path; the inner one lists it as covered and names the entry that holds it.
// An entry left with no path of its own takes the outer entry's action and
// is counted in that entry's figure; one left with some paths loses its
// estimate, which cannot be split between what it still removes and what
// goes with the other entry. A path inside another path of the same entry is
// simply dropped. An outer entry that would delete a locked row's place for
// good moves it to the Trash instead.
void keepOuterPathsOnce(std::vector<PlannedRemoval>& entries) {
    struct Place {
        std::size_t entry;
        std::size_t index;
        std::string text;
    };
    std::vector<Place> places;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto& entry = entries[e];
        if (!entry.isExecutable() || !entry.calls.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < entry.paths.size(); ++i) {
            places.push_back(Place{e, i, PathText::standardized(entry.paths[i])});
        }
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return beforeInTree(a.text, b.text); });
    // The outer place holding each covered place, by entry and path.
    std::vector<std::vector<std::optional<std::size_t>>> holder(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        holder[e].resize(entries[e].paths.size());
    }
    std::optional<std::size_t> outer;
    for (std::size_t p = 0; p < places.size(); ++p) {
        if (outer && holds(places[*outer].text, places[p].text)) {
            holder[places[p].entry][places[p].index] = *outer;
        } else {
            outer = p;
        }
    }
    if (std::all_of(holder.begin(), holder.end(), [](const auto& paths) {
            return std::none_of(paths.begin(), paths.end(), [](const auto& held) { return held.has_value(); });
        })) {
        return;
    }
    // A place holding a locked row's place is never deleted for good.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (const auto& held : holder[e]) {
            if (!held || entries[e].risk != RiskTier::locked) {
                continue;
            }
            auto& outerEntry = entries[places[*held].entry];
            if (outerEntry.action.kind() == PlannedAction::Kind::delete_) {
                outerEntry.action = PlannedAction::trash();
                outerEntry.method = RemovalMethod::trash();
                outerEntry.reversibility = Reversibility::trash;
                outerEntry.followsPreference = false;
            }
        }
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
        auto& entry = entries[e];
        std::vector<std::filesystem::path> kept;
        std::vector<ScanIdentity> identities;
        bool coveredElsewhere = false;
        const ScanIdentity::Lookup recorded(entry.scanIdentities);
        for (std::size_t i = 0; i < entry.paths.size(); ++i) {
            const auto& held = holder[e][i];
            if (!held) {
                kept.push_back(entry.paths[i]);
                if (const auto* identity = recorded.find(entry.paths[i])) {
                    identities.push_back(*identity);
                }
                continue;
            }
            const std::size_t outerEntry = places[*held].entry;
            if (outerEntry == e) {
                continue; // goes with the entry's own outer path
            }
            coveredElsewhere = true;
            entry.coveredPaths.push_back(entry.paths[i]);
            if (!entry.coveredBy) {
                entry.coveredBy = entries[outerEntry].itemID;
            }
        }
        entry.paths = std::move(kept);
        entry.scanIdentities = std::move(identities);
        if (!coveredElsewhere) {
            continue;
        }
        if (entry.paths.empty()) {
            const auto& outerEntry = entries[places[*holder[e].front()].entry];
            entry.action = outerEntry.action;
            entry.reversibility = outerEntry.reversibility;
            entry.method = outerEntry.method;
            entry.followsPreference = outerEntry.followsPreference;
        } else {
            entry.estimatedBytes.reset();
        }
    }
}

} // namespace

RemovalMethod effectiveMethod(const RemovalMethod& method, std::optional<RemovalPreference> preference) {
    if (!followsPreference(method)) {
        return method;
    }
    return preference ? duruzivoza::method(*preference) : RemovalMethod::trash();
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
    case RemovalMethod::Kind::byPreference:
        return {};
    }
    return {};
}

PlannedAction action(const CleanupItem& item, std::optional<RemovalPreference> preference) {
    auto method = methodFor(item, preference);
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
    case RemovalMethod::Kind::finderTrash:
    case RemovalMethod::Kind::byPreference: { // resolved above: never left as it is
        const auto paths = item.effectiveRemovalPaths();
        if (auto reason = notReady(item, !paths.empty())) {
            return *reason;
        }
        // A removal acts only on the entry the scan saw at each path: a path
        // without that record is refused, never identified now.
        const ScanIdentity::Lookup identities(item.scanIdentities);
        for (const auto& path : paths) {
            if (identities.find(path) == nullptr) {
                return PlannedAction::notRemovable(L("plan.not_identified"));
            }
        }
        return method.kind() == RemovalMethod::Kind::permanent ? PlannedAction::delete_() : PlannedAction::trash();
    }
    }
    return PlannedAction::notRemovable(L("plan.no_path"));
}

bool isRemovable(const CleanupItem& item) {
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
        auto method = methodFor(item, preference);
        PlannedRemoval entry;
        entry.itemID = item.id;
        entry.groupID = item.groupID;
        entry.title = item.title;
        entry.paths = item.effectiveRemovalPaths();
        entry.action = action(item, preference);
        entry.method = method;
        entry.calls = calls(item);
        entry.estimatedBytes = item.reclaimableBytes;
        entry.isPartialMeasurement = item.isPartialMeasurement;
        entry.evidence = item.evidence;
        entry.risk = item.risk;
        entry.reversibility = reversibilityFor(item, preference, method);
        entry.warning = item.warning;
        entry.preconditions = item.preconditions;
        entry.followsPreference =
            methodFor(item, RemovalPreference::trash).kind() != methodFor(item, RemovalPreference::permanent).kind();
        if (entry.isExecutable() && entry.calls.empty()) {
            // Each path acts only on the entry the scan saw.
            const ScanIdentity::Lookup identities(item.scanIdentities);
            for (const auto& path : entry.paths) {
                if (const auto* identity = identities.find(path)) {
                    entry.scanIdentities.push_back(*identity);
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
    keepOuterPathsOnce(result.entries);
    return result;
}

} // namespace duruzivoza::RemovalPlanner
