#pragma once

#include "Support/Calendar.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// Names the removal log's day files: "yyyy-MM-dd" in one fixed time zone, in
// Gregorian dates with ASCII digits whatever the user's locale.
class DayFormatter {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit DayFormatter(Calendar calendar) : calendar_(std::move(calendar)) {}

    // The process-wide formatter: the system time zone as it was when first
    // asked for, kept for the life of the process (a later change of the
    // system zone is not followed, so a day never changes its file).
    static const DayFormatter& shared();

    // The local day of a moment, "2024-03-01".
    std::string string(TimePoint moment) const;

    // The start of the named day. Strict: four digits, "-", two digits, "-",
    // two digits, naming a real date, and the day's name formats back to the
    // very same text; anything else ("2024-1-015", "2024-02-30", a day too
    // far from now for a TimePoint such as "9999-12-31") is nothing.
    std::optional<TimePoint> date(std::string_view text) const;

    const Calendar& calendar() const { return calendar_; }

private:
    Calendar calendar_;
};

} // namespace duruzivoza
