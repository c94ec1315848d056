#pragma once

#include "DeruzevApp/Support/EventLoop.h"
#include "Store/Network/NetworkModel.h"

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

// A traffic source the test drives by hand.
class FakeTrafficSource : public TrafficSource {
public:
    FakeTrafficSource(SampleHandler sampled, FailureHandler failed)
        : onSample(std::move(sampled)), onFailure(std::move(failed)) {}
    void start() override { ++starts; }
    void stop() override { ++stops; }

    SampleHandler onSample;
    FailureHandler onFailure;
    int starts = 0;
    int stops = 0;
};

// A network model on fake sources, a fake process table, fake installed
// applications behind processes and a background that runs only when the
// test says so.
class NetworkModelFixture {
public:
    explicit NetworkModelFixture(std::optional<duruzivoza::NetworkOwners> owners = std::nullopt)
        : owners_(std::move(owners)),
          model(
              [this](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
                  auto source = std::make_shared<FakeTrafficSource>(std::move(onSample), std::move(onFailure));
                  sources.push_back(source);
                  return source;
              },
              [this](std::int32_t pid) {
                  auto found = paths.find(pid);
                  return found == paths.end() ? std::string() : found->second;
              },
              [this] {
                  ++loads;
                  return owners_;
              },
              [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
              [this](const std::vector<std::int32_t>& pids) {
                  askedApplications.push_back(pids);
                  std::map<std::int32_t, NetworkModel::ProcessApplication> found;
                  for (const auto pid : pids) {
                      if (auto known = applications.find(pid); known != applications.end()) {
                          found.insert(*known);
                      }
                  }
                  return found;
              }) {}

    // Runs every background job handed over so far and lets their results land.
    void finishLoads() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) {
            job();
        }
        settle();
    }

    // Starts watching and lets the owner table arrive.
    FakeTrafficSource& watch() {
        model.startWatching();
        finishLoads();
        return *sources.back();
    }

    // Delivers one sample from the newest source, `seconds` after the epoch.
    void deliver(const std::vector<duruzivoza::ProcessTraffic>& sample, double seconds) {
        sources.back()->onSample(sample, std::chrono::system_clock::time_point(
                                             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                 std::chrono::duration<double>(seconds))));
        settle();
    }

    std::optional<duruzivoza::NetworkOwners> owners_;
    std::vector<std::shared_ptr<FakeTrafficSource>> sources;
    std::map<std::int32_t, std::string> paths;
    // The installed applications behind processes, and the pids asked about, call by call.
    std::map<std::int32_t, NetworkModel::ProcessApplication> applications;
    std::vector<std::vector<std::int32_t>> askedApplications;
    std::vector<std::function<void()>> jobs;
    int loads = 0;
    NetworkModel model;
};

// A table with one organisation, AS 64500 "EXAMPLE Example Networks", owning 203.0.113.0/24.
inline duruzivoza::NetworkOwners exampleOwners() {
    std::string bytes = "SNO2";
    auto little = [&bytes](std::uint64_t value, int count) {
        for (int index = 0; index < count; ++index) {
            bytes.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
        }
    };
    little(2, 4);
    little(0, 4);
    little(1, 4);
    little(0xCB007100, 4);
    little(0, 4);
    little(0xCB007200, 4);
    little(duruzivoza::NetworkOwners::noOwner, 4);
    const std::string name = "EXAMPLE Example Networks";
    little(64500, 4);
    little(name.size(), 2);
    bytes += name;
    return duruzivoza::NetworkOwners::fromInflated(bytes);
}

inline duruzivoza::TrafficFlow flow(std::string address, std::uint16_t remotePort, std::int64_t in,
                                    std::int64_t out = 0, std::uint16_t localPort = 50000) {
    duruzivoza::TrafficFlow made;
    made.localPort = localPort;
    made.remoteAddress = std::move(address);
    made.remotePort = remotePort;
    made.bytesIn = in;
    made.bytesOut = out;
    return made;
}

inline duruzivoza::ProcessTraffic process(std::int32_t pid, std::string name,
                                          std::vector<duruzivoza::TrafficFlow> flows,
                                          std::optional<std::int64_t> in = std::nullopt, std::int64_t out = 0) {
    duruzivoza::ProcessTraffic made;
    made.pid = pid;
    made.shortName = std::move(name);
    // The flows' bytes, stopping at the largest count (tests feed huge ones).
    std::int64_t flowIn = 0;
    for (const auto& each : flows) {
        for (const std::int64_t bytes : {each.bytesIn, each.bytesOut}) {
            std::int64_t sum = 0;
            flowIn = __builtin_add_overflow(flowIn, bytes, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
        }
    }
    made.bytesIn = in.value_or(flowIn);
    made.bytesOut = out;
    made.flows = std::move(flows);
    return made;
}

} // namespace deruzev::test
