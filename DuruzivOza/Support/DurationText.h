#pragma once

#include <string>

namespace duruzivoza::DurationText {

// Durations for display with the unit name written out in the user's
// language and one unit at most ("3 days", "1 minute"). A duration is cut to
// the whole units it holds, never rounded up. A value that is not a number
// gives the empty text.

// The duration in whole days.
std::string days(double seconds);

// The duration in whole hours.
std::string hours(double seconds);

// The largest unit of days, hours, minutes and seconds that fits, in whole units.
std::string interval(double seconds);

} // namespace duruzivoza::DurationText
