#pragma once

#include <cstdint>
#include <string>

namespace deruzev {

// A byte rate ready to show: the number alone, the unit with its per-second
// suffix, and both in one text.
struct RateText {
    std::string figure;
    std::string unit;
    std::string text;

    RateText() = default;
    explicit RateText(std::int64_t bytesPerSecond);

    // Download and upload in one text ("network.row.rate"), inbound first.
    // The rates are cut to whole bytes per second toward zero; callers pass
    // finite, non-negative rates (anything else is clamped into range).
    static std::string pair(double inbound, double outbound);

    friend bool operator==(const RateText&, const RateText&) = default;
};

} // namespace deruzev
