#pragma once

#include <chrono>
#include <string>

namespace duruzivoza::DateText {

// The day of a date in the current locale's medium date style, without the
// time (for example "Jan 2, 2024" in English), in the process's time zone.
std::string day(std::chrono::system_clock::time_point date);

// The day in the same style with the time of day in the short style ("Jan 2,
// 2024, 3:04 PM" in English), in the process's time zone.
std::string dayAndTime(std::chrono::system_clock::time_point date);

} // namespace duruzivoza::DateText
