#include "Removal/DayFormatter.h"

#include "Support/AsciiText.h"

#include <fmt/format.h>

namespace duruzivoza {

namespace {

std::optional<int> digits(std::string_view text) {
    int value = 0;
    for (char character : text) {
        if (!isAsciiDigit(character)) {
            return std::nullopt;
        }
        value = value * 10 + (character - '0');
    }
    return value;
}

} // namespace

const DayFormatter& DayFormatter::shared() {
    static const DayFormatter formatter(Calendar::current());
    return formatter;
}

std::string DayFormatter::string(TimePoint moment) const {
    auto fields = calendar_.fields(moment);
    return fmt::format("{:04}-{:02}-{:02}", fields.year, fields.month, fields.day);
}

std::optional<DayFormatter::TimePoint> DayFormatter::date(std::string_view text) const {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto year = digits(text.substr(0, 4));
    auto month = digits(text.substr(5, 2));
    auto day = digits(text.substr(8, 2));
    if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    auto start = calendar_.startOfDay(*year, *month, *day);
    if (!start || string(*start) != text) {
        return std::nullopt;
    }
    return start;
}

} // namespace duruzivoza
