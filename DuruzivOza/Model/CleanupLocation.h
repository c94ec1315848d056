#pragma once

#include "Model/CleanupRowTerms.h"
#include "Model/LocationSizing.h"

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// A candidate row from a module's catalogue, not yet measured and not yet
// known to exist. The location measurer turns it into a CleanupItem, or into
// nothing when the place is missing and `showsWhenMissing` is false.
// No equality of its own: the row it becomes is identified by `id`. The row
// takes its terms (CleanupRowTerms) whole.
struct CleanupLocation : CleanupRowTerms {
    std::string groupID{};
    // Absent when the row is defined only by its removal paths.
    std::optional<std::filesystem::path> url{};
    LocationSizing sizing{};
    // A missing `url` still yields a row (a measured one left unsized).
    bool showsWhenMissing = false;
};

} // namespace duruzivoza
