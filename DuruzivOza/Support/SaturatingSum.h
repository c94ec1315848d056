#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace duruzivoza {

// Sums of byte figures read from outside (a removal log's day file written by
// hand, a sparse file's length, an interface's counter, a container engine's
// answer) can exceed what a 64-bit count holds.

// The sum, stopped at the limit it ran over instead of wrapping round.
constexpr std::int64_t saturatingAdd(std::int64_t first, std::int64_t second) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(first, second, &sum)) {
        return second > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The sum, or nothing when it does not fit: for figures that are wrong, not
// merely large, when their sum runs over.
constexpr std::optional<std::int64_t> checkedAdd(std::int64_t first, std::int64_t second) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(first, second, &sum)) {
        return std::nullopt;
    }
    return sum;
}

} // namespace duruzivoza
