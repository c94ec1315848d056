#pragma once

#include "Model/CallTarget.h"
#include "Model/EvidenceLevel.h"
#include "Model/Precondition.h"
#include "Model/RemovalMethod.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"
#include "Model/ScanIdentity.h"
#include "Removal/PlannedAction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One selected row in a removal plan: what will be done with it and all the
// plan review shows and the runner needs. Summable as an estimated figure.
struct PlannedRemoval {
    // The row's id; also the entry's id.
    std::string itemID;
    std::optional<std::string> groupID;
    std::string title;
    // The row's effective removal paths, for every kind of action; an entry
    // that runs calls keeps them too (the first one locates its checks).
    // A path that lies inside a path another entry of the same plan removes
    // (or equals one an earlier entry removes) is not among them: it goes
    // with that entry, and is listed under coveredPaths instead.
    std::vector<std::filesystem::path> paths;
    // The row's paths that go with another entry's path, which holds them.
    std::vector<std::filesystem::path> coveredPaths;
    // The entry that removes the folder holding this entry's first covered
    // path; absent when none of its paths is covered.
    std::optional<std::string> coveredBy;
    // What each path was when the row was measured; the removal acts only on
    // that entry (a row with a path the scan recorded nothing for is not
    // removable).
    std::vector<ScanIdentity> scanIdentities;
    PlannedAction action = PlannedAction::notRemovable({});
    // The method the runner removes the entry's paths with, as the planner
    // resolved it: trash, permanent or finderTrash for an entry that acts on
    // paths (never byPreference); the row's own method otherwise.
    RemovalMethod method{};
    std::vector<CallTarget> calls;
    std::optional<std::int64_t> estimatedBytes;
    // The estimate is a lower bound.
    bool isPartialMeasurement = false;
    EvidenceLevel evidence = EvidenceLevel::nameOnly;
    RiskTier risk = RiskTier::info;
    Reversibility reversibility = Reversibility::none;
    std::optional<std::string> warning;
    // Every precondition of the row, as recorded at scan time.
    std::vector<Precondition> preconditions;
    // The removal preference decides this entry's action: a row whose
    // module fixes its method, a locked row (never deleted for good) and
    // every call or Finder move act the same under either preference.
    bool followsPreference = false;

    const std::string& id() const { return itemID; }
    // Every path of the row goes with another entry: the run takes no step
    // of its own for it, and the plan's totals do not count it again.
    bool isCovered() const { return coveredBy.has_value() && paths.empty() && calls.empty(); }
    bool isExecutable() const { return action.isExecutable(); }
    // The paths are moved to the Trash through the file manager.
    bool movesThroughFinder() const { return method.kind() == RemovalMethod::Kind::finderTrash; }
    // The preconditions whose recorded verdict is false, in order.
    std::vector<Precondition> unmetPreconditions() const;
    // Nothing comes back: reversibility none, or the removal reaches the cloud.
    bool isIrreversible() const {
        return reversibility == Reversibility::none || reversibility == Reversibility::propagatesToCloud;
    }
    std::optional<std::int64_t> displayedEstimateBytes() const { return estimatedBytes; }

    friend bool operator==(const PlannedRemoval&, const PlannedRemoval&) = default;
};

} // namespace duruzivoza
