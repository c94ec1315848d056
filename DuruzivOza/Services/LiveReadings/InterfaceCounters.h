#pragma once

#include <cstdint>

namespace duruzivoza {

// The byte counters of one interface and how wide they are: a counter of
// `counterBits` bits that went down has wrapped (32 bits) or was reset (64).
struct InterfaceCounters {
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    int counterBits = 64;

    friend bool operator==(const InterfaceCounters&, const InterfaceCounters&) = default;
};

} // namespace duruzivoza
