#pragma once

#include "Model/EstimateTotal.h"

#include <string>

namespace deruzev {

namespace ScanDuration {

// A scan's length: whole seconds below a minute (at least 1 for any positive
// length, 0 for none), else minutes and seconds; there is no hours form.
std::string formatted(double seconds);

} // namespace ScanDuration

// A byte estimate for display, zero written in digits; a lower bound reads
// "at least …".
std::string formatted(const duruzivoza::EstimateTotal& total);

} // namespace deruzev
