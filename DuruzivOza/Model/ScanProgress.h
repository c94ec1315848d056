#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace duruzivoza {

// A progress report during a scan: what the module is looking at now (a
// display text) and a running count of the rows found so far.
struct ScanProgress {
    std::string subject{};
    std::int64_t itemsFound = 0;

    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

// Receives progress reports; may be called from any thread.
using ScanProgressHandler = std::function<void(const ScanProgress&)>;

} // namespace duruzivoza
