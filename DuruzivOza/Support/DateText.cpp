#include "Support/DateText.h"

#include "Support/CurrentLocale.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace duruzivoza::DateText {

std::string day(std::chrono::system_clock::time_point date) {
    // A new formatter every call: the locale may have changed since the last one.
    icu::Locale locale(currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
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

} // namespace duruzivoza::DateText
