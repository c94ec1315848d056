#include "Support/DateText.h"

#include "Support/CurrentLocale.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace duruzivoza::DateText {

namespace {

std::string formatted(std::chrono::system_clock::time_point date, bool withTime) {
    // A new formatter every call: the locale may have changed since the last one.
    icu::Locale locale(currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::DateFormat> formatter(
        withTime ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale)
                 : icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!formatter) {
        return {};
    }
    auto milliseconds = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(date.time_since_epoch());
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(milliseconds.count()), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::string day(std::chrono::system_clock::time_point date) { return formatted(date, false); }

std::string dayAndTime(std::chrono::system_clock::time_point date) { return formatted(date, true); }

} // namespace duruzivoza::DateText
