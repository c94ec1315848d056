#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duruzivoza {

// Bytes a row frees only when other rows of the same scan are removed in the
// same plan: its own figure leaves them out, and a plan counts them for it
// only when all those rows are in the plan too. (An engine image held by a
// stopped container frees its bytes only together with that container; one
// whose layers the build cache also holds, only together with the build
// cache.)
struct FreedWithRow {
    // The other rows' ids.
    std::vector<std::string> itemIDs{};
    std::int64_t bytes = 0;

    friend bool operator==(const FreedWithRow&, const FreedWithRow&) = default;
};

} // namespace duruzivoza
