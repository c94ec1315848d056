#pragma once

#include "Modules/Network/NetworkOwners.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Network/TrafficSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace deruzev::screens {

// The shipped owner table, read once for every screen that watches traffic:
// inflating it again for each would take longer than drawing those screens.
std::optional<duruzivoza::NetworkOwners> shippedOwners();

// A source the screens feed by hand.
class ScreenTrafficSource : public TrafficSource {
public:
    ScreenTrafficSource(SampleHandler sampled, FailureHandler failed)
        : onSample(std::move(sampled)), onFailure(std::move(failed)) {}
    void start() override {}
    void stop() override {}
    SampleHandler onSample;
    FailureHandler onFailure;
};

// A network model the screens feed by hand: `source` is set to its source
// once it starts watching (and must outlive it), `programs` names the program
// of each process id, owners come from the shipped table and every job runs
// at once.
std::unique_ptr<NetworkModel> fedNetworkModel(std::shared_ptr<ScreenTrafficSource>& source,
                                              std::map<std::int32_t, std::string> programs);

// A flow from a local port to `address`:`port` with these byte counts.
duruzivoza::TrafficFlow screenFlow(std::string address, std::uint16_t port, std::int64_t in, std::int64_t out);

} // namespace deruzev::screens
