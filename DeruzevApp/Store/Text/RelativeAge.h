#pragma once

#include <chrono>
#include <string>

namespace deruzev::RelativeAge {

// How long ago `date` was, in words ("5 minutes ago", "yesterday"), in the
// locale of the engine's texts; a date after `now` reads as `now`.
std::string text(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now);

} // namespace deruzev::RelativeAge
