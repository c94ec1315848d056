/*
 * Checks how successive samples of processes and their flows are folded into listed applications,
 * rates and smoothed totals. A fixture delivers samples with times in seconds, and the model is
 * read after each delivery of interest. State carries over between samples: counters, the last
 * date, the order of the list and the rate history, so the sequence within a test matters. The
 * fixture must be watching before a sample counts, and each test starts with a fresh one.
 */
#include "DeruzevApp/Store/Network/NetworkModelFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace deruzev {
namespace {

using test::flow;
using test::NetworkModelFixture;
using test::process;

std::vector<std::string> foldedIds(const std::vector<NetworkModel::Application>& applications) {
    std::vector<std::string> listed;
    for (const auto& application : applications) {
        listed.push_back(application.id);
    }
    return listed;
}

// A rate is the growth of each flow's counter divided by the seconds between samples, then added
// up. The first sample merely sets the reference, so it brings bytes and connections but neither
// rates nor history.
TEST(NetworkFolding, RatesFollowTheCountersOverTheInterval) {
    NetworkModelFixture fixture;
    fixture.watch();
    auto& model = fixture.model;
    fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 1000, 50), flow("192.0.2.2", 443, 5000)})}, 100);
    ASSERT_EQ(model.applications().size(), 1u);
    const auto& first = model.applications()[0];
    EXPECT_EQ(first.rateIn, 0) << "the first sample has no rates";
    EXPECT_EQ(first.bytesIn, 6050);
    // Two addresses, one destination: without a table of owners both count as the same unknown
    // one.
    EXPECT_EQ(first.destinations.at(0).connections, 2);
    EXPECT_FALSE(model.hasSample());
    EXPECT_TRUE(model.inHistory().empty());

    // 1,000 -> 3,000 bytes in 5 s is 400 B/s; a counter falling from 5,000 to 1,000 gives 0.
    fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 3000, 50), flow("192.0.2.2", 443, 1000)})}, 105);
    const auto& second = model.applications()[0];
    EXPECT_DOUBLE_EQ(second.rateIn, 400);
    EXPECT_EQ(second.rateOut, 0);
    EXPECT_TRUE(model.hasSample());
    EXPECT_DOUBLE_EQ(model.rateIn(), 400);

    // 1,000 is the new reference; a new connection counts whole.
    fixture.deliver({process(1, "a",
                             {flow("192.0.2.1", 443, 3000, 50), flow("192.0.2.2", 443, 2000),
                              flow("192.0.2.3", 80, 500, 0, 40000)})},
                    110);
    // Nothing from the first flow, 1,000 from the second and 500 from the new one make 1,500 bytes
    // in 5 s, or 300 B/s. Had the fallen counter kept 5,000 as its reference, the second flow
    // would add nothing.
    EXPECT_DOUBLE_EQ(model.applications()[0].rateIn, 300);
}

// Covers a repeated time, 100 after 100, and a clock going back, 99 after 100. No rate can be
// worked out for either, so the application shows 0 while the model's total and history stay as
// they were.
TEST(NetworkFolding, AnIntervalNotAboveZeroLeavesTheTotals) {
    for (double later : {100.0, 99.0}) {
        NetworkModelFixture fixture;
        fixture.watch();
        auto& model = fixture.model;
        fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 1000)})}, 95);
        fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 2000)})}, 100);
        ASSERT_DOUBLE_EQ(model.rateIn(), 200);
        fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 9000)})}, later);
        EXPECT_EQ(model.applications()[0].rateIn, 0) << later;
        EXPECT_EQ(model.applications()[0].bytesIn, 9000);
        EXPECT_DOUBLE_EQ(model.rateIn(), 200);
        EXPECT_EQ(model.inHistory().size(), 1u);
        // The date and the counters still advanced.
        fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, 9100)})}, later + 1);
        // 9,100 - 9,000 over 1 s is 100. For the step back to 99 this sample comes at 100, so a
        // reference date left at 100 would give another interval of zero.
        EXPECT_DOUBLE_EQ(model.applications()[0].rateIn, 100) << later;
    }
}

// Size orders newcomers among themselves, but once listed an application keeps its place. R
// therefore joins last with 99 bytes, ahead of neither Q with 50 nor P with 10, so the rows do not
// jump as traffic changes.
TEST(NetworkFolding, KeepsTheOrderOfListedApplications) {
    NetworkModelFixture fixture;
    fixture.watch();
    auto& model = fixture.model;
    auto p = [](std::int64_t bytes) { return process(1, "P", {flow("192.0.2.1", 443, bytes)}); };
    auto q = [](std::int64_t bytes) { return process(2, "Q", {flow("192.0.2.2", 443, bytes)}); };
    auto r = [](std::int64_t bytes) { return process(3, "R", {flow("192.0.2.3", 443, bytes)}); };
    fixture.deliver({p(10), q(50)}, 0);
    EXPECT_EQ(foldedIds(model.applications()), (std::vector<std::string>{"name:Q", "name:P"}));
    fixture.deliver({p(10), q(50), r(99)}, 5);
    EXPECT_EQ(foldedIds(model.applications()), (std::vector<std::string>{"name:Q", "name:P", "name:R"}));
    fixture.deliver({q(50), r(99)}, 10);
    EXPECT_EQ(foldedIds(model.applications()), (std::vector<std::string>{"name:Q", "name:R"}));
    // P returns with by far the most bytes, which shows that its former place was forgotten when
    // it left the list.
    fixture.deliver({p(1000), q(50), r(99)}, 15);
    EXPECT_EQ(foldedIds(model.applications()), (std::vector<std::string>{"name:Q", "name:R", "name:P"}))
        << "a returning application is a newcomer again";

    // Equal newcomers go by id, whatever the sample's order.
    NetworkModelFixture other;
    other.watch();
    // The sample order and the process numbers both put zeta first, so only sorting by id can give
    // the expected result.
    other.deliver({process(5, "zeta", {flow("192.0.2.1", 443, 7)}), process(6, "alpha", {flow("192.0.2.1", 443, 7)})},
                  0);
    EXPECT_EQ(foldedIds(other.model.applications()), (std::vector<std::string>{"name:alpha", "name:zeta"}));
}

TEST(NetworkFolding, SortsDestinationsAndEndpointsStablyByBytes) {
    NetworkModelFixture fixture;
    fixture.watch();
    // Without a table every owner is "unknown": one destination; endpoints sort by bytes, ties in order met.
    fixture.deliver({process(1, "a",
                             {flow("192.0.2.9", 443, 5), flow("192.0.2.1", 443, 50), flow("192.0.2.8", 443, 5),
                              flow("192.0.2.1", 443, 10, 0, 40001)}),
                     process(2, "a", {flow("192.0.2.7", 22, 5)})},
                    0);
    const auto& applications = fixture.model.applications();
    ASSERT_EQ(applications.size(), 1u);
    ASSERT_EQ(applications[0].destinations.size(), 1u);
    const auto& destination = applications[0].destinations[0];
    EXPECT_EQ(destination.connections, 5);
    std::vector<std::string> endpoints;
    for (const auto& endpoint : destination.endpoints) {
        endpoints.push_back(endpoint.id() + "=" + std::to_string(endpoint.bytesIn) + "/" +
                            std::to_string(endpoint.connections));
    }
    // The three endpoints with 5 bytes stay in the order 9, 8, 7; sorting ties by address would
    // reverse them.
    EXPECT_EQ(endpoints, (std::vector<std::string>{"192.0.2.1|443=60/2", "192.0.2.9|443=5/1", "192.0.2.8|443=5/1",
                                                   "192.0.2.7|22=5/1"}));
}

// What lists a process is its bytes, not its flows: one with a flow but zero bytes is dropped, and
// one with 700 bytes and no flow stays, with an empty destination list.
TEST(NetworkFolding, SkipsSilentProcessesAndKeepsProcessesWithoutFlows) {
    NetworkModelFixture fixture;
    fixture.watch();
    fixture.deliver({process(1, "quiet", {flow("192.0.2.1", 443, 0)}, 0, 0), process(2, "noflows", {}, 700, 20)}, 0);
    const auto& applications = fixture.model.applications();
    ASSERT_EQ(foldedIds(applications), (std::vector<std::string>{"name:noflows"}));
    EXPECT_EQ(applications[0].bytesIn, 700);
    EXPECT_EQ(applications[0].bytesOut, 20);
    EXPECT_TRUE(applications[0].destinations.empty());
}

TEST(NetworkFolding, SmoothsTheTotalsAndKeepsFortyValues) {
    NetworkModelFixture fixture;
    fixture.watch();
    auto& model = fixture.model;
    std::int64_t counter = 0;
    double seconds = 0;
    // Samples are 1 s apart and the counter accumulates, so the argument is directly the rate in
    // both directions.
    auto step = [&](std::int64_t perSecond) {
        counter += perSecond;
        seconds += 1;
        fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, counter, counter)})}, seconds);
    };
    // Sets the reference and adds nothing to the history, which starts with the next step.
    step(0);
    step(100);
    step(200);
    step(200);
    // The first value is taken as it is, then each new one moves the total by 0.4 of the
    // difference: 100 + 0.4 * 100 = 140, and 140 + 0.4 * 60 = 164.
    EXPECT_EQ(model.inHistory(), (std::vector<double>{100, 140, 164}));
    EXPECT_EQ(model.outHistory(), (std::vector<double>{100, 140, 164}));
    EXPECT_DOUBLE_EQ(model.rateIn(), 164);
    for (int index = 0; index < 38; ++index) {
        // Repeating the current total leaves it unchanged, so these steps just fill the history.
        step(164);
    }
    ASSERT_EQ(model.inHistory().size(), 40u) << "41 qualifying samples keep the last 40";
    // 3 + 38 values are one too many, so the oldest, 100, has gone and 140 is now in front.
    EXPECT_DOUBLE_EQ(model.inHistory().front(), 140);
}

// The source is kept from before the stop so that a late sample can still be sent through its
// callback.
TEST(NetworkFolding, IgnoresSamplesAfterTheLastStop) {
    NetworkModelFixture fixture;
    auto& source = fixture.watch();
    auto& model = fixture.model;
    model.stopWatching();
    source.onSample({process(1, "a", {flow("192.0.2.1", 443, 10)})}, std::chrono::system_clock::now());
    test::settle();
    EXPECT_TRUE(model.applications().empty());
}

// Two processes of one application each report the largest 64-bit value. Adding them plainly would
// overflow a signed integer, which is undefined in C++, so the sum has to stop at the maximum,
// both for the application and for the destination the two flows share.
TEST(NetworkFolding, HugeCountersDoNotOverflow) {
    NetworkModelFixture fixture;
    fixture.watch();
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    fixture.deliver({process(1, "a", {flow("192.0.2.1", 443, most, most)}, most, most),
                     process(2, "a", {flow("192.0.2.2", 443, most)}, most, most)},
                    0);
    const auto& application = fixture.model.applications().at(0);
    EXPECT_EQ(application.bytesIn, most);
    EXPECT_EQ(application.destinations.at(0).bytesIn, most);
}

} // namespace
} // namespace deruzev
