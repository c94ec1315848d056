#pragma once

#include <cstdint>
#include <limits>

namespace duruzivoza {

// Byte totals of the removal log: a day file written by hand could hold
// figures whose sum no 64-bit count can hold; the sum then stops at the limit.
inline std::int64_t saturatingAdd(std::int64_t first, std::int64_t second) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(first, second, &sum)) {
        return second > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace duruzivoza
