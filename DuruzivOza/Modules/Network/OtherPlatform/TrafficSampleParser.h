#pragma once

#include "Modules/Network/ProcessTraffic.h"

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Reads the lines of one run of the network statistics tool (one logging
// sample, numeric addresses, exact byte figures, the columns bytes_in and
// bytes_out) into processes with their connections. Pure: a line it does not
// understand is skipped, nothing fails.
namespace TrafficSampleParser {

// The tool's column header line.
inline constexpr std::string_view header = ",bytes_in,bytes_out,";

// The processes in the order of their lines.
std::vector<ProcessTraffic> parse(const std::vector<std::string>& lines);

} // namespace TrafficSampleParser
} // namespace duruzivoza
