#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza {

// One TCP connection of a process and the bytes it carried so far.
struct TrafficFlow {
    // The local port; 0 when the local endpoint could not be read.
    std::uint16_t localPort = 0;
    // The remote IPv4 or IPv6 address as text; an IPv6 address may carry a
    // zone after a percent sign ("fe80::1%eth0").
    std::string remoteAddress;
    std::uint16_t remotePort = 0;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;

    friend bool operator==(const TrafficFlow&, const TrafficFlow&) = default;
};

} // namespace duruzivoza
