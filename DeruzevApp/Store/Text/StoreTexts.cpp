#include "Store/Text/StoreTexts.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <cmath>
#include <cstdint>

namespace deruzev {

namespace ScanDuration {

std::string formatted(double seconds) {
    if (!(seconds > 0)) {
        return duruzivoza::L("ui.duration.seconds", std::int64_t{0});
    }
    double rounded = std::round(seconds);
    if (rounded < 1) {
        rounded = 1;
    }
    const auto whole = rounded < 9.2e18 ? static_cast<std::int64_t>(rounded) : INT64_MAX;
    if (whole < 60) {
        return duruzivoza::L("ui.duration.seconds", whole);
    }
    return duruzivoza::L("ui.duration.minutes", whole / 60, whole % 60);
}

} // namespace ScanDuration

std::string formatted(const duruzivoza::EstimateTotal& total) {
    const auto figure = duruzivoza::ByteCountText::file(total.bytes, duruzivoza::ByteCountText::Zero::digits);
    return total.isLowerBound ? duruzivoza::L("ui.at_least", figure) : figure;
}

} // namespace deruzev
