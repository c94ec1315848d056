#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza::CacheRows {

// The shared shapes of the cache module's rows.

// A measured row whose method follows the removal preference, which the
// planner applies: the Trash (reversible through it) until then.
CleanupLocation byPreference();

// A note in the notes group: certain, risk info, not removable, no way back,
// not sized unless the caller says otherwise.
CleanupLocation note(std::string id, std::string title, std::string reason, std::string warning);

// A folder's immediate entries in name order (by code point, so upper-case
// before lower-case), hidden ones only when asked; empty when the folder
// cannot be listed. Nothing is followed or examined.
std::vector<std::filesystem::path> listing(const std::filesystem::path& folder, bool includesHidden);

} // namespace duruzivoza::CacheRows
