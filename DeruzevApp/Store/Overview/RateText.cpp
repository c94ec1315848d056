#include "Store/Overview/RateText.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <cmath>

namespace deruzev {

using duruzivoza::L;

RateText::RateText(std::int64_t bytesPerSecond) {
    const auto parts = duruzivoza::ByteCountText::parts(bytesPerSecond);
    figure = parts.count;
    unit = L("gauge.rate", parts.unit);
    text = L("gauge.rate", duruzivoza::ByteCountText::numericFile(bytesPerSecond));
}

namespace {

// A rate that is not finite or lies outside Int64 says nothing true: 0.
std::int64_t wholeBytes(double rate) {
    // 2^63 is exactly representable; anything at or past it would overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(rate) || rate >= limit || rate < -limit) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(rate));
}

} // namespace

std::string RateText::pair(double inbound, double outbound) {
    return L("network.row.rate", RateText(wholeBytes(inbound)).text, RateText(wholeBytes(outbound)).text);
}

} // namespace deruzev
