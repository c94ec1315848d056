#include "Screens/ScreenTraffic.h"

namespace deruzev::screens {

std::optional<duruzivoza::NetworkOwners> shippedOwners() {
    static const auto table = duruzivoza::NetworkOwners::loadShipped();
    return table;
}

std::unique_ptr<NetworkModel> fedNetworkModel(std::shared_ptr<ScreenTrafficSource>& source,
                                              std::map<std::int32_t, std::string> programs) {
    return std::make_unique<NetworkModel>(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [programs = std::move(programs)](std::int32_t pid) {
            const auto found = programs.find(pid);
            return found == programs.end() ? std::string() : found->second;
        },
        shippedOwners, [](std::function<void()> job) { job(); });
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
