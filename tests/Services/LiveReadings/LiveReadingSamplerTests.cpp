#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Services/LiveReadings/NetworkCountersError.h"
#include "Services/LiveReadings/ProcessorTicksError.h"
#include "Services/LiveReadings/SensorError.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using namespace duruzivoza;
using namespace std::chrono_literals;

namespace {

// What the fake sources answer next and how often each was asked.
struct FakeSources {
    ProcessorTicks ticks{100, 100};
    bool ticksFail = false;
    NetworkCounters counters;
    bool countersFail = false;
    DiskReading disk{50, 100};
    bool diskFail = false;
    double graphics = 0.25;
    bool graphicsFail = false;
    std::optional<BatteryReading> battery;
    bool batteryFail = false;
    int diskCalls = 0;
    int batteryCalls = 0;
};

LiveReadingProbe fakeProbe(const std::shared_ptr<FakeSources>& s) {
    LiveReadingProbe probe;
    probe.processorTicks = [s] {
        if (s->ticksFail) {
            throw ProcessorTicksError::hostStatisticsFailed(EIO);
        }
        return s->ticks;
    };
    probe.memory = [] {
        MemorySnapshot snapshot;
        snapshot.activeBytes = 10;
        snapshot.wiredBytes = 20;
        snapshot.compressedBytes = 5;
        snapshot.inactiveBytes = 1000;
        snapshot.freeBytes = 1000;
        snapshot.swapUsedBytes = 7;
        snapshot.pressure = MemoryPressure::warning;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{100}; };
    probe.networkCounters = [s] {
        if (s->countersFail) {
            throw NetworkCountersError::interfaceListFailed(ENOENT);
        }
        return s->counters;
    };
    probe.disk = [s] {
        ++s->diskCalls;
        if (s->diskFail) {
            throw SensorError("disk gone");
        }
        return s->disk;
    };
    probe.graphics = [s] {
        if (s->graphicsFail) {
            throw SensorError("no utilisation figure");
        }
        return s->graphics;
    };
    probe.battery = [s]() -> std::optional<BatteryReading> {
        ++s->batteryCalls;
        if (s->batteryFail) {
            throw SensorError("power sources unavailable");
        }
        return s->battery;
    };
    return probe;
}

const LiveReadingSampler::Instant t0{};

NetworkCounters eth(std::uint64_t received, std::uint64_t sent, int bits = 64) {
    return NetworkCounters{{{"eth0", InterfaceCounters{received, sent, bits}}}};
}

} // namespace

TEST(LiveReadingSampler, FirstSamplePendsTheRatesAndMeasuresTheRest) {
    auto sources = std::make_shared<FakeSources>();
    LiveReadingSampler sampler(fakeProbe(sources));
    for (int round = 0; round < 2; ++round) {
        auto first = sampler.sample(t0 + 10s * round);
        EXPECT_TRUE(first.processor.isPending());
        EXPECT_TRUE(first.network.isPending());
        EXPECT_EQ(first.memory, LiveReading<MemoryReading>::measured({35, 100, MemoryPressure::warning, 7}));
        EXPECT_EQ(first.disk, LiveReading<DiskReading>::measured({50, 100}));
        EXPECT_EQ(first.graphics, LiveReading<double>::measured(0.25));
        EXPECT_EQ(first.battery, LiveReading<std::optional<BatteryReading>>::measured(std::nullopt));
        sampler.forgetMarks(); // the next round starts afresh
    }
}

TEST(LiveReadingSampler, ProcessorMarksFollowTheTicks) {
    auto s = std::make_shared<FakeSources>();
    LiveReadingSampler sampler(fakeProbe(s));
    s->ticks = {100, 100};
    EXPECT_TRUE(sampler.sample(t0).processor.isPending());
    s->ticks = {130, 170}; // 30 busy of 100
    EXPECT_EQ(sampler.sample(t0 + 1s).processor, LiveReading<double>::measured(0.3));
    // Equal ticks hand out the last reading and keep the marks ...
    EXPECT_EQ(sampler.sample(t0 + 2s).processor, LiveReading<double>::measured(0.3));
    s->ticks = {230, 170}; // ... so the next rate spans both intervals
    EXPECT_EQ(sampler.sample(t0 + 3s).processor, LiveReading<double>::measured(1.0));
    // Ticks going down give pending and become the new marks.
    s->ticks = {10, 10};
    EXPECT_TRUE(sampler.sample(t0 + 4s).processor.isPending());
    s->ticks = {20, 40};
    EXPECT_EQ(sampler.sample(t0 + 5s).processor, LiveReading<double>::measured(0.25));
    // A failure leaves the marks alone.
    s->ticksFail = true;
    EXPECT_TRUE(sampler.sample(t0 + 6s).processor.isUnreadable());
    s->ticksFail = false;
    s->ticks = {30, 70};
    EXPECT_EQ(sampler.sample(t0 + 7s).processor, LiveReading<double>::measured(0.25));
}

TEST(LiveReadingSampler, BusyFractionRules) {
    struct Case {
        ProcessorTicks previous, now;
        std::optional<double> fraction;
    };
    for (const auto& c :
         {Case{{0, 0}, {1, 3}, 0.25}, Case{{5, 5}, {5, 5}, std::nullopt}, Case{{5, 5}, {4, 9}, std::nullopt},
          Case{{5, 5}, {9, 4}, std::nullopt}, Case{{0, 0}, {0, 8}, 0.0}}) {
        EXPECT_EQ(c.now.busyFraction(c.previous), c.fraction) << c.now.busy << "/" << c.now.idle;
    }
}

TEST(LiveReadingSampler, NetworkRatesOverTheInterval) {
    auto s = std::make_shared<FakeSources>();
    LiveReadingSampler sampler(fakeProbe(s));
    s->counters = eth(1000, 0);
    EXPECT_TRUE(sampler.sample(t0).network.isPending());
    s->counters = eth(2500, 5);
    EXPECT_EQ(sampler.sample(t0 + 2s).network, LiveReading<NetworkThroughput>::measured({750, 3}));
    // Same instant: pending, and the marks move.
    s->counters = eth(9000, 5);
    EXPECT_TRUE(sampler.sample(t0 + 2s).network.isPending());
    s->counters = eth(9100, 5);
    EXPECT_EQ(sampler.sample(t0 + 3s).network, LiveReading<NetworkThroughput>::measured({100, 0}));
    // A new interface adds nothing to the sample it appears in.
    s->counters = eth(9200, 5);
    s->counters.interfaces["wlan0"] = InterfaceCounters{1'000'000, 1'000'000, 64};
    EXPECT_EQ(sampler.sample(t0 + 4s).network, LiveReading<NetworkThroughput>::measured({100, 0}));
    // A failure is unreadable and keeps the marks.
    s->countersFail = true;
    EXPECT_TRUE(sampler.sample(t0 + 5s).network.isUnreadable());
    s->countersFail = false;
    s->counters.interfaces["eth0"].receivedBytes = 9400;
    EXPECT_EQ(sampler.sample(t0 + 6s).network, LiveReading<NetworkThroughput>::measured({100, 0}));
}

TEST(LiveReadingSampler, CounterWrapsAtThirtyTwoBitsAndResetsAtSixtyFour) {
    struct Case {
        std::uint64_t older, newer;
        int bits;
        std::int64_t carried;
    };
    for (auto [older, newer, bits, carried] : {
             Case{4'294'967'000, 200, 32, 496},
             Case{4'294'967'000, 200, 64, 0}, // a 64-bit counter that goes down was reset
             Case{5'000'000'000, 200, 32, 0}, // cannot have been a 32-bit value
             Case{100, 350, 64, 250},
         }) {
        EXPECT_EQ(eth(newer, 0, bits).bytesCarried(eth(older, 0, bits)).receivedBytes, carried)
            << older << " -> " << newer << " at " << bits;
    }
}

TEST(LiveReadingSampler, DiskAndBatteryAreReadOncePerStride) {
    auto s = std::make_shared<FakeSources>();
    LiveReadingSampler sampler(fakeProbe(s), 5s);
    sampler.sample(t0);
    s->disk = {10, 100};
    EXPECT_EQ(sampler.sample(t0 + 4900ms).disk, LiveReading<DiskReading>::measured({50, 100}));
    EXPECT_EQ(sampler.sample(t0 + 5s).disk, LiveReading<DiskReading>::measured({10, 100}));
    EXPECT_EQ(s->diskCalls, 2);
    EXPECT_EQ(s->batteryCalls, 2);
    // A failure is cached for the stride too.
    s->diskFail = true;
    EXPECT_TRUE(sampler.sample(t0 + 10s).disk.isUnreadable());
    s->diskFail = false;
    EXPECT_TRUE(sampler.sample(t0 + 14s).disk.isUnreadable());
    EXPECT_TRUE(sampler.sample(t0 + 15s).disk.isMeasured());
    // With a zero stride every sample reads.
    LiveReadingSampler everyTime(fakeProbe(s), 0s);
    int before = s->diskCalls;
    everyTime.sample(t0);
    everyTime.sample(t0);
    EXPECT_EQ(s->diskCalls, before + 2);
}

TEST(LiveReadingSampler, ARepeatedFailureIsLoggedOnce) {
    LiveReadingSampler::forgetLoggedFailures();
    auto s = std::make_shared<FakeSources>();
    s->graphicsFail = true;
    s->batteryFail = true;
    LiveReadingSampler sampler(fakeProbe(s), 5s);
    test::LogCapture log;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(sampler.sample(t0 + 1s * i).graphics.isUnreadable());
    }
    auto lines = log.entries("measurement");
    ASSERT_EQ(lines.size(), 2u); // graphics once, battery once (at 0 s; 5 s fails the same way)
    EXPECT_EQ(lines[0].message, "graphics load failed: <private>");
    EXPECT_EQ(lines[1].message, "battery reading failed: <private>");
    // After a success the same failure is news again.
    s->graphicsFail = false;
    sampler.sample(t0 + 20s);
    s->graphicsFail = true;
    sampler.sample(t0 + 21s);
    EXPECT_EQ(log.entries("measurement").size(), 3u);
}

// Cards that report no utilisation figure are the common case, not a fault:
// the line is information, and what really fails stays an error.
TEST(LiveReadingSampler, NewUserGraphicsWithoutAUtilisationFigureIsNoError) {
    struct Case {
        std::string thrown;
        LogLevel level;
    };
    const Case cases[] = {
        {"no utilisation figure", LogLevel::info},
        {"no accelerator service", LogLevel::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thrown);
        LiveReadingSampler::forgetLoggedFailures();
        LiveReadingProbe probe = fakeProbe(std::make_shared<FakeSources>());
        probe.graphics = [thrown = c.thrown]() -> double { throw SensorError(thrown); };
        LiveReadingSampler sampler(probe, 5s);
        test::LogCapture log;
        EXPECT_TRUE(sampler.sample(t0).graphics.isUnreadable());
        const auto lines = log.entries("measurement");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, "graphics load failed: <private>");
        EXPECT_EQ(lines[0].level, c.level);
    }
}

// A reading this machine does not have fails the same way in every sampler
// (each panel or tab opened makes one): it is logged once per run, in English.
TEST(LiveReadingSampler, AnExpectedAbsenceIsLoggedOncePerRunInEnglish) {
    LiveReadingSampler::forgetLoggedFailures();
    auto s = std::make_shared<FakeSources>();
    s->graphicsFail = true;
    test::LogCapture log;
    for (int opened = 0; opened < 3; ++opened) {
        LiveReadingSampler sampler(fakeProbe(s), 5s);
        EXPECT_TRUE(sampler.sample(t0 + 1s * opened).graphics.isUnreadable());
    }
    std::size_t graphicsLines = 0;
    for (const auto& line : log.entries("measurement")) {
        graphicsLines += line.message.rfind("graphics load failed", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(graphicsLines, 1u);
}
