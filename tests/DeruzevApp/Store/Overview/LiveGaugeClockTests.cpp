#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Store/Overview/LiveGaugeClock.h"

#include <gtest/gtest.h>

#include <deque>

using namespace deruzev;
using namespace std::chrono_literals;
using duruzivoza::BatteryReading;
using duruzivoza::DiskReading;
using duruzivoza::LiveReading;
using duruzivoza::LiveReadings;
using duruzivoza::MemoryPressure;
using duruzivoza::MemoryReading;
using duruzivoza::NetworkThroughput;
using GaugeKind = MenuGauge::Kind;

namespace {

// Sources that move on by the same step at every call, so that every sample
// after the second equals the one before unless a test changes something.
struct Sources {
    std::uint64_t busyStep = 25;
    std::uint64_t idleStep = 75;
    std::int64_t usedBytes = 100;
    duruzivoza::ProcessorTicks ticks{1000, 1000};
};

std::unique_ptr<duruzivoza::LiveReadingSampler> fakeSampler(const std::shared_ptr<Sources>& s) {
    duruzivoza::LiveReadingProbe probe;
    probe.processorTicks = [s] {
        s->ticks.busy += s->busyStep;
        s->ticks.idle += s->idleStep;
        return s->ticks;
    };
    probe.memory = [s] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = s->usedBytes;
        snapshot.freeBytes = 1000 - s->usedBytes;
        snapshot.pressure = MemoryPressure::normal;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{1000}; };
    probe.networkCounters = [] { return duruzivoza::NetworkCounters{}; };
    probe.disk = [] { return DiskReading{250, 1000}; };
    probe.graphics = [] { return 0.5; };
    probe.battery = [] { return std::optional<BatteryReading>(); };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

// Jobs handed to the worker wait until the test runs them.
struct HeldWorker {
    std::deque<std::function<void()>> jobs;

    LiveGaugeClock::Worker worker() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // Runs every job handed over so far, then lets their results land.
    void runAll() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        test::settle();
    }
};

// Timers whose cancel does nothing: a pause that goes on after the stop.
class UncancellableTimers final : public Timers {
public:
    explicit UncancellableTimers(Timers& inner) : inner_(inner) {}
    Clock::time_point now() const override { return inner_.now(); }
    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override {
        return inner_.after(delay, std::move(action));
    }
    void cancel(Handle) override {}

private:
    Timers& inner_;
};

struct GaugeClockRun : ::testing::Test {
    std::shared_ptr<Sources> sources = std::make_shared<Sources>();
    test::FakeTimers timers;
    HeldWorker worker;
    std::unique_ptr<LiveGaugeClock> clock = make(timers);
    int readingsSignals = 0;
    int historySignals = 0;

    std::unique_ptr<LiveGaugeClock> make(Timers& using_) {
        auto made = std::make_unique<LiveGaugeClock>(fakeSampler(sources), 1000ms, 250ms, using_, worker.worker());
        QObject::connect(made.get(), &LiveGaugeClock::readingsChanged, [this] { ++readingsSignals; });
        QObject::connect(made.get(), &LiveGaugeClock::historyChanged, [this] { ++historySignals; });
        return made;
    }
    // Moves the fake time on and takes whatever sample falls due.
    void advanceTo(std::chrono::milliseconds at) {
        timers.advanceTo(at);
        worker.runAll();
    }
};

} // namespace

TEST_F(GaugeClockRun, FirstSampleAtOnceThenThePrimingPauseThenEverySecond) {
    EXPECT_FALSE(clock->isRunning());
    EXPECT_EQ(clock->readings(), LiveReadings::pending());

    clock->startWatching();
    EXPECT_TRUE(clock->isRunning());
    ASSERT_EQ(worker.jobs.size(), 1u); // no pause before the first sample
    worker.runAll();
    EXPECT_TRUE(clock->readings().processor.isPending());
    EXPECT_TRUE(clock->readings().network.isPending());
    EXPECT_TRUE(clock->readings().memory.isMeasured());

    const struct {
        std::chrono::milliseconds at;
        bool sampled;
    } steps[] = {{249ms, false}, {250ms, true}, {1249ms, false}, {1250ms, true}, {2249ms, false}, {2250ms, true}};
    for (const auto& step : steps) {
        timers.advanceTo(step.at);
        EXPECT_EQ(worker.jobs.size(), step.sampled ? 1u : 0u) << step.at.count();
        worker.runAll();
        if (step.at == 250ms) {
            EXPECT_EQ(clock->readings().processor, LiveReading<double>::measured(0.25));
            EXPECT_EQ(clock->readings().network, LiveReading<NetworkThroughput>::measured({0, 0}));
        }
    }
}

TEST_F(GaugeClockRun, TheLastOfTwoWatchersStopsAndResets) {
    clock->startWatching();
    clock->startWatching();
    EXPECT_EQ(worker.jobs.size(), 1u); // the second watcher starts nothing new
    advanceTo(0ms);
    advanceTo(250ms);
    const LiveReadings sampled = clock->readings();
    const auto history = clock->history();
    ASSERT_FALSE(history.empty());

    clock->stopWatching();
    EXPECT_TRUE(clock->isRunning());
    EXPECT_EQ(clock->readings(), sampled);
    EXPECT_EQ(clock->history(), history);

    clock->stopWatching();
    EXPECT_FALSE(clock->isRunning());
    EXPECT_EQ(clock->watchers(), 0);
    EXPECT_EQ(clock->readings(), LiveReadings::pending());
    EXPECT_TRUE(clock->history().empty());
    EXPECT_EQ(timers.pendingCount(), 0u);

    // A stop without a watcher changes nothing and the count stays at 0.
    worker.runAll();
    const int notified = readingsSignals + historySignals;
    clock->stopWatching();
    EXPECT_EQ(clock->watchers(), 0);
    EXPECT_EQ(readingsSignals + historySignals, notified);
    EXPECT_TRUE(worker.jobs.empty());
    clock->startWatching();
    EXPECT_EQ(clock->watchers(), 1);
    EXPECT_TRUE(clock->isRunning());
}

TEST_F(GaugeClockRun, ANewStartBeginsWithoutTheOldMarks) {
    clock->startWatching();
    advanceTo(0ms);
    advanceTo(250ms);
    ASSERT_TRUE(clock->readings().processor.isMeasured());
    clock->stopWatching();
    worker.runAll(); // the marks are forgotten on the worker

    clock->startWatching();
    worker.runAll();
    EXPECT_TRUE(clock->readings().processor.isPending());
    EXPECT_TRUE(clock->readings().network.isPending());
}

TEST_F(GaugeClockRun, HistoryKeepsTheLastFortyValuesPerKind) {
    clock->startWatching();
    worker.runAll();
    for (int sample = 1; sample <= 40; ++sample) { // 41 samples in all
        sources->usedBytes = 100 + sample;
        advanceTo(250ms + (sample - 1) * 1000ms);
    }
    const auto& history = clock->history();
    ASSERT_EQ(history.at(GaugeKind::memory).size(), 40u);
    EXPECT_DOUBLE_EQ(history.at(GaugeKind::memory).front(), 0.101); // the first value was dropped
    EXPECT_DOUBLE_EQ(history.at(GaugeKind::memory).back(), 0.140);
    EXPECT_EQ(history.at(GaugeKind::processor).size(), 40u); // the first sample had no processor value
    EXPECT_EQ(history.count(GaugeKind::battery), 0u);        // no battery in this machine

    clock->stopWatching();
    clock->startWatching();
    worker.runAll();
    EXPECT_EQ(clock->history().at(GaugeKind::memory).size(), 1u);
    EXPECT_EQ(clock->history().count(GaugeKind::processor), 0u);
}

TEST(LiveGaugeClockHistory, ValuesPerKind) {
    LiveReadings readings;
    EXPECT_TRUE(LiveGaugeClock::historyValues(readings).empty());
    readings.processor = LiveReading<double>::unreadable();
    readings.battery = LiveReading<std::optional<BatteryReading>>::measured(std::nullopt);
    EXPECT_TRUE(LiveGaugeClock::historyValues(readings).empty());

    const struct {
        MemoryReading memory;
        DiskReading disk;
        double memoryValue;
        double diskValue;
    } cases[] = {
        {{50, 200, MemoryPressure::normal, 0}, {150, 200}, 0.25, 0.25},
        {{50, 0, MemoryPressure::normal, 0}, {150, 0}, 0, 0}, // no total
        {{300, 200, MemoryPressure::normal, 0}, {-100, 200}, 1, 1},
        {{-5, 200, MemoryPressure::normal, 0}, {300, 200}, 0, 0},
    };
    for (const auto& c : cases) {
        readings.memory = LiveReading<MemoryReading>::measured(c.memory);
        readings.disk = LiveReading<DiskReading>::measured(c.disk);
        const auto values = LiveGaugeClock::historyValues(readings);
        EXPECT_DOUBLE_EQ(values.at(GaugeKind::memory), c.memoryValue) << c.memory.usedBytes;
        EXPECT_DOUBLE_EQ(values.at(GaugeKind::disk), c.diskValue) << c.disk.freeBytes;
    }

    readings.processor = LiveReading<double>::measured(1.5); // kept as read
    readings.graphics = LiveReading<double>::measured(0.3);
    readings.network = LiveReading<NetworkThroughput>::measured({3'000'000, 500});
    BatteryReading battery;
    battery.chargeFraction = 0.8;
    readings.battery = LiveReading<std::optional<BatteryReading>>::measured(battery);
    const auto values = LiveGaugeClock::historyValues(readings);
    EXPECT_DOUBLE_EQ(values.at(GaugeKind::processor), 1.5);
    EXPECT_DOUBLE_EQ(values.at(GaugeKind::graphics), 0.3);
    EXPECT_DOUBLE_EQ(values.at(GaugeKind::network), 3'000'500);
    EXPECT_DOUBLE_EQ(values.at(GaugeKind::battery), 0.8);
}

TEST_F(GaugeClockRun, AnEqualSampleNotifiesOnce) {
    clock->startWatching();
    advanceTo(0ms);
    advanceTo(250ms); // the first full sample
    const int afterSecond = readingsSignals;
    EXPECT_EQ(afterSecond, 2);
    advanceTo(1250ms); // the same ticks step and no traffic: an equal sample
    advanceTo(2250ms);
    EXPECT_EQ(readingsSignals, afterSecond);
    EXPECT_EQ(clock->history().at(GaugeKind::memory).size(), 4u); // history still records

    sources->usedBytes = 500;
    advanceTo(3250ms);
    EXPECT_EQ(readingsSignals, afterSecond + 1);
}

// The pause after the last stop fires anyway, or the sample under way comes
// back after it: neither takes or shows a sample.
TEST_F(GaugeClockRun, NoSampleAfterTheLastStop) {
    UncancellableTimers stubborn(timers);
    clock = make(stubborn);
    clock->startWatching();
    worker.runAll();
    clock->stopWatching();
    worker.runAll();
    advanceTo(5000ms);
    EXPECT_TRUE(worker.jobs.empty());
    EXPECT_EQ(clock->readings(), LiveReadings::pending());
    EXPECT_TRUE(clock->history().empty());

    // A sample under way when the last watcher leaves is dropped on landing.
    clock->startWatching();
    ASSERT_EQ(worker.jobs.size(), 1u);
    clock->stopWatching();
    worker.runAll();
    EXPECT_EQ(clock->readings(), LiveReadings::pending());
    EXPECT_TRUE(clock->history().empty());
    EXPECT_FALSE(clock->isRunning());
    clock.reset(); // before the timers it was given, which end with this test
}

TEST_F(GaugeClockRun, ARestartWhileAnOldSampleIsUnderWayWaitsForItThenSamplesAfresh) {
    clock->startWatching();
    worker.runAll();
    advanceTo(250ms);
    ASSERT_TRUE(clock->readings().processor.isMeasured());
    timers.advanceTo(1250ms); // a sample is asked for and hangs on the worker
    ASSERT_EQ(worker.jobs.size(), 1u);
    clock->stopWatching();
    clock->startWatching();
    EXPECT_EQ(worker.jobs.size(), 2u); // the old sample and the forgetting; nothing more yet

    worker.runAll(); // the old sample lands and is dropped; the new first sample is asked for
    ASSERT_EQ(worker.jobs.size(), 1u);
    worker.runAll();
    EXPECT_TRUE(clock->readings().memory.isMeasured());
    EXPECT_TRUE(clock->readings().processor.isPending()); // taken after the marks were forgotten
    EXPECT_EQ(clock->history().at(GaugeKind::memory).size(), 1u);
}

// The application's clock: its own worker thread and the event loop's timers.
TEST(LiveGaugeClock, TheLiveClockSamplesOnItsWorkerAndLandsOnTheMainThread) {
    auto sources = std::make_shared<Sources>();
    auto clock = std::make_unique<LiveGaugeClock>(fakeSampler(sources), Timers::live());
    EXPECT_EQ(clock->interval(), 1000ms);
    EXPECT_EQ(clock->primingInterval(), 250ms);
    clock->startWatching();
    EXPECT_TRUE(test::runUntil([&] { return clock->readings().processor.isMeasured(); }));
    clock->stopWatching();
    EXPECT_EQ(clock->readings(), LiveReadings::pending());
    clock->startWatching();
    clock.reset(); // destroyed while sampling
}
