#include "Store/Text/RelativeAge.h"

#include "Support/CurrentLocale.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>

namespace deruzev::RelativeAge {

std::string text(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now) {
    if (now < date) {
        date = now;
    }
    const double seconds = std::chrono::duration<double>(now - date).count();
    struct Step {
        double size;
        URelativeDateTimeUnit unit;
    };
    // The largest unit the age fills at least once.
    static constexpr Step steps[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                     {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                                     {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
    double amount = std::floor(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& step : steps) {
        if (seconds >= step.size) {
            amount = std::floor(seconds / step.size);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(duruzivoza::currentLocaleIdentifier().c_str()), nullptr,
                                             UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString result;
    formatter.format(-amount, unit, result, status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

} // namespace deruzev::RelativeAge
