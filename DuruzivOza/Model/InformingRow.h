#pragma once

#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"
#include "Model/ResourceDimension.h"
#include "Model/Reversibility.h"

#include <optional>
#include <string>

namespace duruzivoza {

// A row that only informs: certain, of the `info` tier, never removable (the
// reason says why), never sized. Every module makes its notes and its
// "found, but it stays" rows from this one record, as a scan row (`item`) or
// as a catalogue location (`location`, shown even when its place is missing
// only where the caller says so).
struct InformingRow {
    std::string id{};
    std::string groupID{};
    std::string title{};
    // Why the row can never be removed.
    std::string reason{};
    std::optional<std::string> warning{};
    ResourceDimension dimension = ResourceDimension::disk;
    Reversibility reversibility = Reversibility::none;
    // A "found, but it stays" row whose reason is the rule that spared it:
    // the reason is shown under its title (a note's is not).
    bool showsReason = false;

    CleanupItem item() const;
    CleanupLocation location() const;
};

} // namespace duruzivoza
