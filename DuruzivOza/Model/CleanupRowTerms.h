#pragma once

#include "Model/EvidenceLevel.h"
#include "Model/FreedWithRow.h"
#include "Model/Precondition.h"
#include "Model/RemovalMethod.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What a module says of a row whether or not it has been measured: its name
// and the terms of its removal. A catalogue's location (CleanupLocation) and
// the row it becomes (CleanupItem) both are these, so the measurer hands every
// one of them on in one step and a field added here cannot be left behind.
//
// The defaults are the safe ones: `info` tier, not removable.
struct CleanupRowTerms {
    std::string id{};
    std::string title{};
    EvidenceLevel evidence = EvidenceLevel::nameOnly;
    RiskTier risk = RiskTier::info;
    RemovalMethod method{};
    Reversibility reversibility = Reversibility::none;
    // Every removal path is a symbolic link that is itself what the row
    // removes (a command linking into an application, a service's switch):
    // the link goes, what it leads to is never touched. Such a path is
    // offered only while the folder holding it lies inside the folder
    // searched for it. For a location, the place counts as present while the
    // link is there, wherever it leads.
    bool removesLinkItself = false;
    // A removal path that is a symbolic link is removed as the link itself,
    // like any other entry, never followed (the items of a Trash being
    // emptied): what it leads to is never touched. Unlike removesLinkItself,
    // the row's other paths need not be links. Such a link is offered only
    // while the folder holding it lies inside the folder searched for it.
    bool removesLinksAsEntries = false;
    std::optional<std::string> warning{};
    std::vector<Precondition> preconditions{};
    // Bytes left out of the row's own figure that it frees together with
    // other rows of the scan.
    std::vector<FreedWithRow> freedWith{};
    // The paths removal acts on when they differ from the row's own path;
    // empty means that path alone. A location's are also the paths measured.
    std::vector<std::filesystem::path> removalPaths{};
};

} // namespace duruzivoza
