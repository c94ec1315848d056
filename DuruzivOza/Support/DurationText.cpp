#include "Support/DurationText.h"

#include "Support/CurrentLocale.h"

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace duruzivoza::DurationText {
namespace {

constexpr double secondsPerMinute = 60;
constexpr double secondsPerHour = 60 * secondsPerMinute;
constexpr double secondsPerDay = 24 * secondsPerHour;

std::string wholeUnits(double seconds, double unitSeconds, const icu::MeasureUnit& unit) {
    if (!std::isfinite(seconds)) {
        return {};
    }
    double units = std::trunc(seconds / unitSeconds);
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    if (std::fabs(units) > limit) {
        return {};
    }
    auto count = static_cast<std::int64_t>(units);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icu::Locale(currentLocaleIdentifier().c_str()))
                                  .unit(unit)
                                  .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                                  .formatInt(count, status)
                                  .toString(status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string days(double seconds) { return wholeUnits(seconds, secondsPerDay, icu::MeasureUnit::getDay()); }

std::string hours(double seconds) { return wholeUnits(seconds, secondsPerHour, icu::MeasureUnit::getHour()); }

std::string interval(double seconds) {
    double magnitude = std::fabs(seconds);
    if (magnitude >= secondsPerDay) {
        return days(seconds);
    }
    if (magnitude >= secondsPerHour) {
        return hours(seconds);
    }
    if (magnitude >= secondsPerMinute) {
        return wholeUnits(seconds, secondsPerMinute, icu::MeasureUnit::getMinute());
    }
    return wholeUnits(seconds, 1, icu::MeasureUnit::getSecond());
}

} // namespace duruzivoza::DurationText
