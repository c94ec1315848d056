#pragma once

#include <chrono>
#include <string>
#include <variant>

namespace deruzev {

// What the modules of one tab are doing.
struct TabActivity {
    struct Scanning {
        std::string moduleTitle;
        friend bool operator==(const Scanning&, const Scanning&) = default;
    };
    struct Measured {
        std::chrono::system_clock::time_point at;
        friend bool operator==(const Measured&, const Measured&) = default;
    };
    struct NotScannedYet {
        friend bool operator==(const NotScannedYet&, const NotScannedYet&) = default;
    };
    struct Queued {
        friend bool operator==(const Queued&, const Queued&) = default;
    };

    std::variant<Scanning, Measured, NotScannedYet, Queued> value = NotScannedYet{};

    friend bool operator==(const TabActivity&, const TabActivity&) = default;
};

} // namespace deruzev
