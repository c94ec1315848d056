#pragma once

#include <cstdint>

namespace duruzivoza {

// Bytes carried between two counter readings.
struct NetworkVolume {
    std::int64_t receivedBytes = 0;
    std::int64_t sentBytes = 0;

    friend bool operator==(const NetworkVolume&, const NetworkVolume&) = default;
};

} // namespace duruzivoza
