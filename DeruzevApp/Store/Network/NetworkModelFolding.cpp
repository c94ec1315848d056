// Folding one traffic sample into the network model's published state.
#include "Store/Network/NetworkModel.h"
#include "Support/SaturatingSum.h"

#include <algorithm>
#include <limits>
#include <set>

namespace deruzev {

namespace {

using duruzivoza::saturatingAdd;

template <class Record>
std::int64_t total(const Record& record) {
    return saturatingAdd(record.bytesIn, record.bytesOut);
}

// Bytes per second between two readings of a counter; a counter that went
// down (a connection replaced under the same key) gives 0.
double rate(std::int64_t current, std::int64_t previous, double elapsed) {
    if (!(elapsed > 0) || current <= previous) {
        return 0;
    }
    return (static_cast<double>(current) - static_cast<double>(previous)) / elapsed;
}

} // namespace

void NetworkModel::apply(const std::vector<duruzivoza::ProcessTraffic>& sample,
                         std::chrono::system_clock::time_point date) {
    if (!monitor_) {
        return;
    }
    std::optional<double> elapsed;
    if (previousDate_) {
        elapsed = std::chrono::duration<double>(date - *previousDate_).count();
    }
    // The applications behind the processes not named yet, asked once.
    std::vector<std::int32_t> unnamed;
    for (const auto& process : sample) {
        if ((process.bytesIn > 0 || process.bytesOut > 0) && !identities_.contains(identityKey(process))) {
            unnamed.push_back(process.pid);
        }
    }
    const auto applicationOf =
        unnamed.empty() ? std::map<std::int32_t, ProcessApplication>() : applicationsOf_(unnamed);
    std::map<std::string, Application> records;
    std::map<std::string, Counters> recording;
    for (const auto& process : sample) {
        if (process.bytesIn <= 0 && process.bytesOut <= 0) {
            continue;
        }
        const Identity& who = identity(process, applicationOf);
        auto found = records.find(who.id);
        if (found == records.end()) {
            Application made;
            made.id = who.id;
            made.name = who.name;
            made.bundlePath = who.bundlePath;
            made.aiTool = who.aiTool;
            made.isSystem = who.isSystem;
            found = records.emplace(who.id, std::move(made)).first;
        }
        add(process, found->second, elapsed, recording);
    }
    previousFlows_ = std::move(recording);
    previousDate_ = date;

    std::set<std::string> addresses;
    std::set<std::string> keys;
    for (const auto& process : sample) {
        keys.insert(std::to_string(process.pid) + "|" + process.shortName);
        for (const auto& flow : process.flows) {
            addresses.insert(flow.remoteAddress);
        }
    }
    std::erase_if(ownerNames_, [&](const auto& entry) { return !addresses.contains(entry.first); });
    std::erase_if(identities_, [&](const auto& entry) { return !keys.contains(entry.first); });

    applications_ = keepingOrder(std::move(records));
    emit applicationsChanged();
    if (elapsed && *elapsed > 0) {
        updateTotals();
        setHasSample(true);
    }
}

void NetworkModel::add(const duruzivoza::ProcessTraffic& process, Application& application,
                       std::optional<double> elapsed, std::map<std::string, Counters>& recording) {
    application.bytesIn = saturatingAdd(application.bytesIn, process.bytesIn);
    application.bytesOut = saturatingAdd(application.bytesOut, process.bytesOut);
    for (const auto& flow : process.flows) {
        const std::string key = std::to_string(process.pid) + "|" + std::to_string(flow.localPort) + "|" +
                                flow.remoteAddress + "|" + std::to_string(flow.remotePort);
        recording[key] = {flow.bytesIn, flow.bytesOut};
        add(flow, key, application, elapsed);
    }
    application.rateIn = 0;
    application.rateOut = 0;
    for (const auto& destination : application.destinations) {
        application.rateIn += destination.rateIn;
        application.rateOut += destination.rateOut;
    }
}

void NetworkModel::add(const duruzivoza::TrafficFlow& flow, const std::string& key, Application& application,
                       std::optional<double> elapsed) {
    const std::string owner = ownerName(flow.remoteAddress);
    auto destination = std::find_if(application.destinations.begin(), application.destinations.end(),
                                    [&](const Destination& each) { return each.id == owner; });
    if (destination == application.destinations.end()) {
        Destination made;
        made.id = owner;
        application.destinations.push_back(std::move(made));
        destination = std::prev(application.destinations.end());
    }
    destination->bytesIn = saturatingAdd(destination->bytesIn, flow.bytesIn);
    destination->bytesOut = saturatingAdd(destination->bytesOut, flow.bytesOut);
    destination->connections += 1;

    auto endpoint =
        std::find_if(destination->endpoints.begin(), destination->endpoints.end(), [&](const Endpoint& each) {
            return each.address == flow.remoteAddress && each.port == flow.remotePort;
        });
    if (endpoint == destination->endpoints.end()) {
        Endpoint made;
        made.address = flow.remoteAddress;
        made.port = flow.remotePort;
        destination->endpoints.push_back(std::move(made));
        endpoint = std::prev(destination->endpoints.end());
    }
    endpoint->bytesIn = saturatingAdd(endpoint->bytesIn, flow.bytesIn);
    endpoint->bytesOut = saturatingAdd(endpoint->bytesOut, flow.bytesOut);
    endpoint->connections += 1;

    if (!elapsed) {
        return;
    }
    Counters previous{0, 0};
    if (auto found = previousFlows_.find(key); found != previousFlows_.end()) {
        previous = found->second;
    }
    destination->rateIn += rate(flow.bytesIn, previous.first, *elapsed);
    destination->rateOut += rate(flow.bytesOut, previous.second, *elapsed);
}

std::vector<NetworkModel::Application> NetworkModel::keepingOrder(std::map<std::string, Application> records) {
    std::vector<const Application*> newcomers;
    for (const auto& [id, record] : records) {
        if (std::find(order_.begin(), order_.end(), id) == order_.end()) {
            newcomers.push_back(&record);
        }
    }
    // Equal totals go by id (the map's order), so the order never flips.
    std::stable_sort(newcomers.begin(), newcomers.end(),
                     [](const Application* a, const Application* b) { return total(*a) > total(*b); });
    std::erase_if(order_, [&](const std::string& id) { return !records.contains(id); });
    for (const auto* newcomer : newcomers) {
        order_.push_back(newcomer->id);
    }
    std::vector<Application> listed;
    listed.reserve(order_.size());
    for (const auto& id : order_) {
        Application record = std::move(records.at(id));
        std::stable_sort(record.destinations.begin(), record.destinations.end(),
                         [](const Destination& a, const Destination& b) { return total(a) > total(b); });
        for (auto& destination : record.destinations) {
            std::stable_sort(destination.endpoints.begin(), destination.endpoints.end(),
                             [](const Endpoint& a, const Endpoint& b) { return total(a) > total(b); });
        }
        listed.push_back(std::move(record));
    }
    return listed;
}

void NetworkModel::updateTotals() {
    double sumIn = 0;
    double sumOut = 0;
    for (const auto& application : applications_) {
        sumIn += application.rateIn;
        sumOut += application.rateOut;
    }
    const double newIn = inHistory_.empty() ? sumIn : rateIn_ + 0.4 * (sumIn - rateIn_);
    const double newOut = outHistory_.empty() ? sumOut : rateOut_ + 0.4 * (sumOut - rateOut_);
    if (newIn != rateIn_) {
        rateIn_ = newIn;
        emit rateInChanged();
    }
    if (newOut != rateOut_) {
        rateOut_ = newOut;
        emit rateOutChanged();
    }
    inHistory_.push_back(rateIn_);
    if (inHistory_.size() > historyLength) {
        inHistory_.erase(inHistory_.begin(), inHistory_.end() - historyLength);
    }
    emit inHistoryChanged();
    outHistory_.push_back(rateOut_);
    if (outHistory_.size() > historyLength) {
        outHistory_.erase(outHistory_.begin(), outHistory_.end() - historyLength);
    }
    emit outHistoryChanged();
}

} // namespace deruzev
