/*
 * Checks how an engine's memory is read and what advice follows from it. The fixture answers
 * requests from a fake transport by path and records the endpoint of each client made. A reading
 * resolves the endpoint, pings, asks for the memory total, lists the containers and asks for the
 * statistics of the running ones. An error before the statistics ends the reading, while failed
 * statistics are logged and skipped. The advice tests build readings by hand, and the last test
 * takes the host's memory from meminfo text.
 */
#include "FakeDockerTransport.h"
#include "Modules/Docker/DockerMemory.h"
#include "Services/ContainerEngine/DockerAPIError.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace duruzivoza;

namespace {

// Held in 64 bits because products such as 64 * GiB do not fit in an int.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// The id goes in as given, so a caller must pass it already escaped, as with bad%20json.
std::string statsPath(std::string_view id) {
    return "/v1.45/containers/" + std::string(id) + "/stats?stream=false&one-shot=true";
}

using test::LogCapture;

class DockerMemoryTest : public ::testing::Test {
protected:
    // The version in the ping's header sets the /v1.45 prefix of the later paths. The memory total
    // is 8 GiB. Each test adds its own list of containers.
    DockerMemoryTest() {
        transport->answer("/_ping", 200, "OK", {{"api-version", "1.45"}});
        transport->answer("/v1.45/info", 200, R"({"MemTotal":8589934592})");
    }

    // The default host has 64 GiB against the engine's 8, so a reading is not native unless a test
    // passes another size. An empty value stands for a host whose memory is unknown.
    DockerMemory read(std::optional<std::int64_t> hostBytes = 64 * GiB) const {
        return DockerMemory::read(resolver, makeAPI(), [hostBytes] { return hostBytes; });
    }

    // The closure keeps a pointer to the fixture and adds to its list without a lock, so a
    // background reading has to be finished before the next one starts or the list is read.
    DockerMemory::MakeAPI makeAPI() const {
        return [this](const DockerEndpoint& endpoint) {
            seenEndpoints.push_back(endpoint);
            return DockerAPI(transport);
        };
    }

    // Declared before the resolver, which is initialised from this folder's path.
    test::TemporaryFolder home;
    DockerEndpointResolver resolver{home.path(), {{"DOCKER_HOST", "unix:///tmp/test-engine.sock"}}};
    std::shared_ptr<test::FakeDockerTransport> transport = std::make_shared<test::FakeDockerTransport>();
    mutable std::vector<DockerEndpoint> seenEndpoints;
};

TEST_F(DockerMemoryTest, NoRunningContainers) {
    transport->answer("/v1.45/containers/json", 200, "[]");

    auto reading = read();

    // The fields are the engine's memory, the bytes used by containers, the number of running
    // containers and whether the engine runs natively.
    EXPECT_EQ(reading, (DockerMemory{8 * GiB, 0, 0, false}));
    EXPECT_EQ(seenEndpoints, (std::vector<DockerEndpoint>{
                                 DockerEndpoint{"/tmp/test-engine.sock", DockerEndpoint::Source::environment()}}));
    // The exact list also shows that an empty container list leads to no statistics request.
    EXPECT_EQ(transport->requests(),
              (std::vector<std::string>{"GET /_ping", "GET /v1.45/info", "GET /v1.45/containers/json"}));
}

TEST_F(DockerMemoryTest, RestartingContainersCountAndFailedStatisticsAreSkippedWithALogLine) {
    transport->answer("/v1.45/containers/json", 200, R"([
        {"Id":"run1","State":"running"},
        {"Id":"again","State":"restarting"},
        {"Id":"gone","State":"exited"},
        {"Id":"broken","State":"running"},
        {"Id":"bad json","State":"running"}])");
    // The inactive file cache is taken off the usage: 300000000 - 100000000 leaves 200000000.
    transport->answer(statsPath("run1"), 200,
                      R"({"memory_stats":{"usage":300000000,"stats":{"inactive_file":100000000}}})");
    // Here the cache goes by its other name, total_inactive_file, as in version 1 of cgroups, and
    // is taken off too: 50000000 - 10000000.
    transport->answer(statsPath("again"), 200,
                      R"({"memory_stats":{"usage":50000000,"stats":{"total_inactive_file":10000000}}})");
    transport->answer(statsPath("broken"), 500, R"({"message":"cgroup gone"})");
    // The space in the id must be escaped in the request. The answer is valid JSON but lacks
    // memory_stats, so it fails in decoding and not in transport.
    transport->answer(statsPath("bad%20json"), 200, R"({"read":"2024"})");
    LogCapture log;

    auto reading = read();

    // The two containers with failed statistics still count as running; they only add nothing to
    // the bytes used. The exited one is left out.
    EXPECT_EQ(reading.runningContainers, 4);
    EXPECT_EQ(reading.containersUsedBytes, 200000000 + 40000000);
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.category == "measurement") {
            EXPECT_EQ(entry.level, LogLevel::notice);
            lines.push_back(entry.message);
        }
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "docker stats skipped broken: " + DockerTransportError::refused(500, "cgroup gone").description(),
                  "docker stats skipped bad json: " +
                      DockerAPIError::notJSON("/containers/bad%20json/stats?stream=false&one-shot=true",
                                              "memory_stats: the required member is missing")
                          .description(),
              }));
    // The exited container must not be asked for its statistics. The word also occurs in an error
    // message above, but that is an answer and not a request.
    for (const auto& request : transport->requests()) {
        EXPECT_EQ(request.find("gone"), std::string::npos) << request;
    }
}

// Each block breaks an earlier step than the one before: the list, the memory total, the ping,
// then the endpoint. The earlier error hides the later ones, so nothing has to be repaired in
// between.
TEST_F(DockerMemoryTest, FailuresBeforeTheStatisticsEndTheReading) {
    transport->answer("/v1.45/containers/json", 200, "{}");
    EXPECT_THROW(read(), DockerAPIError);

    transport->answer("/v1.45/info", 200, R"({"NCPU":2})");
    EXPECT_THROW(read(), DockerAPIError);

    transport->answer("/_ping", 503, "starting");
    EXPECT_THROW(read(), DockerTransportError);

    DockerEndpointResolver tcp(home.path(), {{"DOCKER_HOST", "tcp://127.0.0.1:2375"}});
    EXPECT_THROW(DockerMemory::read(tcp, makeAPI(), [] { return std::optional<std::int64_t>(); }), DockerEndpointError);
}

TEST_F(DockerMemoryTest, ReadsOnABackgroundThreadWithAResolverMadeForEachReading) {
    transport->answer("/v1.45/containers/json", 200, R"([{"Id":"a","State":"running"}])");
    transport->answer(statsPath("a"), 200, R"({"memory_stats":{"usage":5}})");
    // The resolver is made afresh for each reading: a changed DOCKER_HOST
    // counts at the next one.
    std::vector<std::string> hosts{"unix:///run/first.sock", "unix:///run/second.sock", "tcp://h:1"};
    // Atomic because the resolver maker may run on the background thread while the count is read
    // here.
    std::atomic<std::size_t> made = 0;
    DockerClientParts parts{[&] {
                                return DockerEndpointResolver(home.path(), {{"DOCKER_HOST", hosts.at(made++)}});
                            },
                            makeAPI(), [] { return std::optional<std::int64_t>(8 * GiB); }};

    // The usage of 5 comes without cache figures, so nothing is taken off. Host and engine both
    // have 8 GiB, which makes the reading native. Waiting on each future before the next call
    // keeps the hosts in order.
    EXPECT_EQ(DockerMemory::readInBackground(parts).get(), (DockerMemory{8 * GiB, 5, 1, true}));
    EXPECT_EQ(DockerMemory::readInBackground(parts).get().runningContainers, 1);
    auto failing = DockerMemory::readInBackground(parts);
    EXPECT_THROW(failing.get(), DockerEndpointError);

    EXPECT_EQ(made, 3u);
    // Three resolvers were made but only two clients, as the tcp address is turned down before a
    // client is needed.
    ASSERT_EQ(seenEndpoints.size(), 2u);
    EXPECT_EQ(seenEndpoints[0].socketPath, "/run/first.sock");
    EXPECT_EQ(seenEndpoints[1].socketPath, "/run/second.sock");
}

TEST_F(DockerMemoryTest, ABackgroundReadingWithoutResolverOrClientFailsThroughItsFuture) {
    transport->answer("/v1.45/containers/json", 200, "[]");
    auto resolve = [this] { return resolver; };
    const std::vector<std::pair<std::string, DockerClientParts>> lacking{
        {"resolver", {nullptr, makeAPI(), {}}},
        {"client maker", {resolve, nullptr, {}}},
    };
    for (const auto& [name, parts] : lacking) {
        // The call stands outside the check, so an exception thrown here and not through the
        // future would fail the test.
        auto pending = DockerMemory::readInBackground(parts);
        EXPECT_THROW(pending.get(), std::invalid_argument) << name;
    }
    // Without the host's memory the engine is never taken for a native one.
    EXPECT_EQ(DockerMemory::readInBackground({resolve, makeAPI(), {}}).get(), (DockerMemory{8 * GiB, 0, 0, false}));
}

// The sizes need not be equal: a host with 4096 bytes more than the engine still counts as the
// same machine, while 16 GiB against 8, or an unknown size, does not.
TEST_F(DockerMemoryTest, EngineWithTheHostsMemoryRunsNatively) {
    transport->answer("/v1.45/containers/json", 200, "[]");
    EXPECT_TRUE(read(8 * GiB).runsNatively);
    EXPECT_TRUE(read(8 * GiB + 4096).runsNatively);
    EXPECT_FALSE(read(16 * GiB).runsNatively);
    EXPECT_FALSE(read(std::nullopt).runsNatively);
}

TEST(DockerMemoryAdvice, Table) {
    using Advice = DockerMemoryAdvice;
    struct Case {
        std::int64_t allocated, used;
        std::optional<std::int64_t> held;
        std::vector<Advice> expected;
    };
    // Restart advice gives what is held beyond the use: 6 - 1 = 5 GiB. A gap of 2 is enough with 1
    // GiB used but not with 3. The limit advised follows twice the use, rounded up, and is 4 at
    // the least here: 2.6 GiB used gives 6. An engine of 7.5 GiB is advised like one of 8, one of
    // 7 is not. The last row holds the largest values, where doubling the use would overflow.
    const Case cases[] = {
        {16 * GiB, 1 * GiB, 6 * GiB, {Advice::restart(5 * GiB), Advice::lowerLimit(4)}},
        {12 * GiB, 3 * GiB, 5 * GiB, {Advice::lowerLimit(6)}},
        {12 * GiB, 3 * GiB / 2, 3 * GiB, {Advice::lowerLimit(4)}},
        {10 * GiB, 26 * GiB / 10, std::nullopt, {Advice::lowerLimit(6)}},
        {15 * GiB / 2, 0, std::nullopt, {Advice::lowerLimit(4)}},
        {7 * GiB, 0, std::nullopt, {}},
        {8 * GiB, 0, std::nullopt, {Advice::lowerLimit(4)}},
        {4 * GiB, 0, 6 * GiB, {Advice::restart(6 * GiB)}},
        {4 * GiB, 1 * GiB, 3 * GiB, {Advice::restart(2 * GiB)}},
        {4 * GiB, 1 * GiB, 2 * GiB, {}},
        {0, INT64_MAX, INT64_MAX, {}},
    };
    for (const auto& c : cases) {
        DockerMemory reading{c.allocated, c.used, 1, false};
        EXPECT_EQ(reading.advice(c.held), c.expected) << c.allocated << " " << c.used;
    }
}

// With 1 GiB used of 64, an engine that is not native would be told to lower its limit. The
// restart advice does not depend on this and still gives 8 - 1 = 7 GiB.
TEST(DockerMemoryAdvice, NativeEngineIsNeverToldToLowerItsLimit) {
    DockerMemory native{64 * GiB, 1 * GiB, 2, true};
    EXPECT_TRUE(native.advice(std::nullopt).empty());
    EXPECT_EQ(native.advice(8 * GiB), std::vector<DockerMemoryAdvice>{DockerMemoryAdvice::restart(7 * GiB)});
}

TEST(DockerMemory, ConfiguredGigabytesRoundUp) {
    EXPECT_EQ((DockerMemory{8 * GiB, 0, 0, false}).configuredGigabytes(), 8);
    EXPECT_EQ((DockerMemory{8 * GiB + 1, 0, 0, false}).configuredGigabytes(), 9);
    EXPECT_EQ((DockerMemory{0, 0, 0, false}).configuredGigabytes(), 0);
    // The largest value rounds up to 2^63 / 2^30 = 2^33. Adding GiB - 1 before the division would
    // overflow, so the rounding must be done another way.
    EXPECT_EQ((DockerMemory{INT64_MAX, 0, 0, false}).configuredGigabytes(), std::int64_t{1} << 33);
}

TEST(HostMemory, MeminfoTotal) {
    // The kB of meminfo is taken as 1024 bytes.
    EXPECT_EQ(HostMemory::totalBytes("MemTotal:       16318480 kB\nMemFree:  1 kB\n"), 16318480LL * 1024);
    // The line may stand anywhere in the text and needs no newline at its end.
    EXPECT_EQ(HostMemory::totalBytes("MemFree: 1 kB\nMemTotal: 2 kB"), 2048);
    EXPECT_EQ(HostMemory::totalBytes("MemFree: 1 kB\n"), std::nullopt);
    EXPECT_EQ(HostMemory::totalBytes("MemTotal: lots\n"), std::nullopt);
    // The number does not fit in 64 bits, so the result is empty instead of a wrapped value.
    EXPECT_EQ(HostMemory::totalBytes("MemTotal: 99999999999999999999 kB\n"), std::nullopt);

    test::TemporaryFolder folder;
    EXPECT_EQ(HostMemory::readTotalBytes(folder.write("meminfo", "MemTotal: 4 kB\n")), 4096);
    EXPECT_EQ(HostMemory::readTotalBytes(folder / "missing"), std::nullopt);
    // A folder is not a readable file, and this gives an empty result just as a missing file does.
    EXPECT_EQ(HostMemory::readTotalBytes(folder.path()), std::nullopt);
}

} // namespace
