#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza {

// A named count a module reports besides its rows ("security.count.examined").
struct ScanCount {
    std::string id{};
    std::int64_t value = 0;

    friend bool operator==(const ScanCount&, const ScanCount&) = default;
};

} // namespace duruzivoza
