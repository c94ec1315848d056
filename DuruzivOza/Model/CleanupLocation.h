#pragma once

#include "Model/EvidenceLevel.h"
#include "Model/FreedWithRow.h"
#include "Model/LocationSizing.h"
#include "Model/Precondition.h"
#include "Model/RemovalMethod.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// A candidate row from a module's catalogue, not yet measured and not yet
// known to exist. The location measurer turns it into a CleanupItem, or into
// nothing when the place is missing and `showsWhenMissing` is false.
// No equality of its own: the row it becomes is identified by `id`.
struct CleanupLocation {
    std::string id{};
    std::string groupID{};
    std::string title{};
    // Absent when the row is defined only by its removal paths.
    std::optional<std::filesystem::path> url{};
    LocationSizing sizing{};
    EvidenceLevel evidence = EvidenceLevel::nameOnly;
    RiskTier risk = RiskTier::info;
    RemovalMethod method{};
    Reversibility reversibility = Reversibility::none;
    // Copied to the row: see CleanupItem::removesLinkItself. The place counts
    // as present while the link is there, wherever it leads.
    bool removesLinkItself = false;
    // Copied to the row: see CleanupItem::removesLinksAsEntries.
    bool removesLinksAsEntries = false;
    std::optional<std::string> warning{};
    std::vector<Precondition> preconditions{};
    // Bytes left out of the row's own figure that it frees together with
    // other rows of the scan.
    std::vector<FreedWithRow> freedWith{};
    // When not empty, also the paths that are measured.
    std::vector<std::filesystem::path> removalPaths{};
    // A missing `url` still yields a row (a measured one left unsized).
    bool showsWhenMissing = false;
};

} // namespace duruzivoza
