#include "Screens/ScreenTraffic.h"

namespace deruzev::screens {

std::optional<duruzivoza::NetworkOwners> shippedOwners() {
    static const auto table = duruzivoza::NetworkOwners::loadShipped();
    return table;
}

duruzivoza::TrafficFlow screenFlow(std::string address, std::uint16_t port, std::int64_t in, std::int64_t out) {
    duruzivoza::TrafficFlow made;
    made.localPort = 50000;
    made.remoteAddress = std::move(address);
    made.remotePort = port;
    made.bytesIn = in;
    made.bytesOut = out;
    return made;
}

} // namespace deruzev::screens
