#pragma once

#include "Model/CleanupItem.h"

#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// How a security finding is presented.
struct SecurityFinding {
    // The reason two or more rows all give for not being removable, when it
    // is the very same text for each; absent for fewer than two rows, for a
    // row that is removable or gives no reason, and for differing reasons
    // (letter case counts). A list states such a reason once instead of on
    // every row.
    static std::optional<std::string> sharedLimitation(const std::vector<duruzivoza::CleanupItem>& items);
};

} // namespace deruzev
