/*
 * Turns byte rates into localized text, both as a separate figure and unit and as one string.
 * Fractional rates are first brought into the 64-bit range, then formatted like any other count.
 */
#include "Overview/RateText.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <cmath>
#include <limits>

namespace deruzev {

using duruzivoza::L;

RateText::RateText(std::int64_t bytesPerSecond) {
    const auto parts = duruzivoza::ByteCountText::parts(bytesPerSecond);
    figure = parts.count;
    unit = L("gauge.rate", parts.unit);
    text = L("gauge.rate", duruzivoza::ByteCountText::numericFile(bytesPerSecond));
}

namespace {

// Converting an out-of-range double to an integer is undefined, so NaN becomes 0 and the extremes
// are clamped. The rest lose their fraction towards zero: 1536.9 gives 1536.
std::int64_t wholeBytes(double rate) {
    if (std::isnan(rate)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or past it would overflow.
    constexpr double limit = 9223372036854775808.0;
    if (rate >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rate <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(rate));
}

} // namespace

std::string RateText::pair(double inbound, double outbound) {
    return L("network.row.rate", RateText(wholeBytes(inbound)).text, RateText(wholeBytes(outbound)).text);
}

} // namespace deruzev
