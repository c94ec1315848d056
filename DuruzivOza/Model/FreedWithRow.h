#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza {

// Bytes a row frees only when another row of the same scan is removed in the
// same plan: its own figure leaves them out, and a plan counts them for it
// only when the other row is in the plan too. (An engine image whose layers
// the build cache also holds frees them only together with the build cache.)
struct FreedWithRow {
    // The other row's id.
    std::string itemID{};
    std::int64_t bytes = 0;

    friend bool operator==(const FreedWithRow&, const FreedWithRow&) = default;
};

} // namespace duruzivoza
