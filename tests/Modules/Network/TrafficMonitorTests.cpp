#include "Modules/Network/OtherPlatform/NettopReading.h"
#include "Modules/Network/TrafficMonitor.h"
#include "Modules/Network/TrafficMonitorError.h"
#include "Services/Commands/CommandError.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace duruzivoza {
namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 10s;

// What the monitor handed out, and a way to wait for it.
class Recorder {
public:
    TrafficMonitor::SampleHandler onSample() {
        return [this](const std::vector<ProcessTraffic>& processes, std::chrono::system_clock::time_point) {
            std::lock_guard lock(mutex_);
            samples_.push_back(processes);
            changed_.notify_all();
        };
    }
    TrafficMonitor::FailureHandler onFailure() {
        return [this](const EngineError& error) {
            std::lock_guard lock(mutex_);
            failures_.push_back(error.description());
            if (auto* nettop = dynamic_cast<const TrafficMonitorError*>(&error)) {
                nettopFailures_.push_back(*nettop);
            }
            if (auto* command = dynamic_cast<const CommandError*>(&error)) {
                launchFailures_ += command->isLaunchFailure() ? 1 : 0;
            }
            changed_.notify_all();
        };
    }
    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, condition);
    }
    std::size_t sampleCount() const { return samples_.size(); }
    std::size_t failureCount() const { return failures_.size(); }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<ProcessTraffic>> samples_;
    std::vector<std::string> failures_;
    std::vector<TrafficMonitorError> nettopFailures_;
    int launchFailures_ = 0;
};

// A clock the readings move and a wait that only records, except that the
// wait numbered `blockingWait` (and every later one) waits for a real signal.
class FakeTime {
public:
    explicit FakeTime(std::size_t blockingWait) : blockingWait_(blockingWait) {}

    TrafficMonitor::Timing timing() {
        TrafficMonitor::Timing timing;
        timing.now = [this] {
            std::lock_guard lock(mutex_);
            return now_;
        };
        timing.wait = [this](TrafficMonitor::Wake& wake, std::chrono::duration<double> atMost) {
            bool blocks = false;
            {
                std::lock_guard lock(mutex_);
                waits_.push_back(atMost.count());
                blocks = waits_.size() >= blockingWait_;
                changed_.notify_all();
            }
            if (blocks) {
                wake.acquire();
            }
        };
        return timing;
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += std::chrono::duration_cast<TrafficMonitor::Clock::duration>(std::chrono::duration<double>(seconds));
    }
    bool waitForWaits(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return waits_.size() >= count; });
    }
    std::vector<double> waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    std::size_t blockingWait_;
    std::mutex mutex_;
    std::condition_variable changed_;
    TrafficMonitor::Clock::time_point now_{};
    std::vector<double> waits_;
};

// A reading whose n-th call takes the n-th script step's time.
class TimedReading final : public TrafficReading {
public:
    TimedReading(FakeTime& time, std::vector<double> durations) : time_(time), durations_(std::move(durations)) {}
    std::vector<ProcessTraffic> read(std::stop_token) const override {
        const std::size_t index = calls_++;
        time_.advance(index < durations_.size() ? durations_[index] : 0.1);
        return {ProcessTraffic{static_cast<std::int32_t>(index + 1), "p", 0, 0, {}}};
    }
    std::string_view failureLogLine() const override { return "reading failed: %{public}s"; }

private:
    FakeTime& time_;
    std::vector<double> durations_;
    mutable std::size_t calls_ = 0;
};

// A command runner answering from a script; an answer may hold the call
// until the test releases it, or until the stop token fires.
class ScriptedRunner final : public CommandRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };
    enum class Hold { none, untilReleased, untilStopped };
    struct Answer {
        CommandOutput output;
        Hold hold = Hold::none;
        bool launchFails = false;
    };

    explicit ScriptedRunner(std::vector<Answer> answers) : answers_(std::move(answers)) {}

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token stop) const override {
        std::unique_lock lock(mutex_);
        const std::size_t index = calls_.size();
        calls_.push_back({executable.string(), arguments});
        changed_.notify_all();
        const Answer answer = index < answers_.size() ? answers_[index] : Answer{};
        if (answer.launchFails) {
            throw CommandError::launchFailed(executable.string(), "No such file or directory");
        }
        if (answer.hold == Hold::untilReleased) {
            changed_.wait(lock, [&] { return released_ > index; });
        } else if (answer.hold == Hold::untilStopped) {
            std::condition_variable_any stopped;
            stopped.wait(lock, stop, [] { return false; });
            sawStop_ = true;
            changed_.notify_all();
            throw CommandError::failed(executable.string(), 137, "");
        }
        return answer.output;
    }
    bool waitForCalls(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return calls_.size() >= count; });
    }
    bool waitForStop() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return sawStop_; });
    }
    void release() const {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::vector<Answer> answers_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
    mutable std::size_t released_ = 0;
    mutable bool sawStop_ = false;
};

CommandOutput exited(std::int32_t status, std::string output) {
    CommandOutput result;
    result.exitCode = status;
    result.standardOutput = std::move(output);
    return result;
}

const std::string oneProcess = ",bytes_in,bytes_out,\nalpha.412,1024,2048,\n"
                               "tcp4 192.168.1.4:53000<->203.0.113.7:443,100,200,\n";

std::size_t errorLines(const test::LogCapture& log) {
    std::size_t count = 0;
    for (const auto& entry : log.entries()) {
        count += entry.level == LogLevel::error ? 1 : 0;
    }
    return count;
}

TEST(TrafficMonitorTest, WaitsOneSecondThenFiveLessEachReadAndNoneAfterAnOverrun) {
    Recorder recorder;
    FakeTime time(3);
    auto reading = std::make_shared<TimedReading>(time, std::vector<double>{0.25, 0.5, 6.0, 1.0});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), reading, time.timing());
        monitor.start();
        ASSERT_TRUE(time.waitForWaits(3));
        monitor.stop();
    }
    EXPECT_EQ(time.waits(), (std::vector<double>{0.75, 4.5, 4.0}));
    EXPECT_EQ(recorder.sampleCount(), 4u);
    EXPECT_EQ(recorder.failureCount(), 0u);
}

TEST(TrafficMonitorTest, NettopRouteRunsTheToolAndParsesItsOutput) {
    Recorder recorder;
    FakeTime time(1);
    auto runner = std::make_shared<ScriptedRunner>(std::vector<ScriptedRunner::Answer>{{exited(0, oneProcess)}});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(time.waitForWaits(1));
    }
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0],
              (ScriptedRunner::Call{"/usr/bin/nettop", {"-L", "1", "-n", "-x", "-J", "bytes_in,bytes_out"}}));
    ASSERT_EQ(recorder.samples_.size(), 1u);
    EXPECT_EQ(recorder.samples_[0],
              (std::vector<ProcessTraffic>{{412, "alpha", 1024, 2048, {{53000, "203.0.113.7", 443, 100, 200}}}}));
}

TEST(TrafficMonitorTest, StopDuringAReadEndsTheToolWithoutCallbacks) {
    Recorder recorder;
    FakeTime time(1);
    test::LogCapture log;
    auto runner = std::make_shared<ScriptedRunner>(
        std::vector<ScriptedRunner::Answer>{{exited(0, oneProcess), ScriptedRunner::Hold::untilStopped}});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(runner->waitForCalls(1));
        monitor.stop();
        EXPECT_TRUE(runner->waitForStop());
    }
    EXPECT_EQ(recorder.sampleCount(), 0u);
    EXPECT_EQ(recorder.failureCount(), 0u);
    EXPECT_EQ(errorLines(log), 0u);
    EXPECT_EQ(runner->calls().size(), 1u);
}

TEST(TrafficMonitorTest, TwoStartsLeaveOneLoopDelivering) {
    Recorder recorder;
    FakeTime time(1);
    auto runner = std::make_shared<ScriptedRunner>(std::vector<ScriptedRunner::Answer>{
        {exited(0, oneProcess), ScriptedRunner::Hold::untilReleased}, {exited(0, oneProcess)}});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(runner->waitForCalls(1));
        monitor.start();
        runner->release();
        ASSERT_TRUE(time.waitForWaits(1));
    }
    EXPECT_EQ(runner->calls().size(), 2u);
    EXPECT_EQ(recorder.sampleCount(), 1u);
    EXPECT_EQ(time.waits().size(), 1u);
}

TEST(TrafficMonitorTest, FailedToolReportsTheTailOnceAndReadsNoMore) {
    Recorder recorder;
    FakeTime time(1);
    test::LogCapture log;
    auto runner = std::make_shared<ScriptedRunner>(
        std::vector<ScriptedRunner::Answer>{{exited(1, std::string(300, 'a') + std::string(199, 'b') + "\xC3\xA7")}});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.failures_.size() == 1; }));
    }
    ASSERT_EQ(recorder.nettopFailures_.size(), 1u);
    EXPECT_EQ(recorder.nettopFailures_[0].status(), 1);
    EXPECT_EQ(recorder.nettopFailures_[0].output(), std::string(199, 'b') + "\xC3\xA7");
    EXPECT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(recorder.sampleCount(), 0u);
    EXPECT_TRUE(time.waits().empty());
    auto entries = log.entries();
    ASSERT_EQ(errorLines(log), 1u);
    EXPECT_TRUE(entries.back().message.starts_with("nettop failed: ")) << entries.back().message;
}

TEST(TrafficMonitorTest, MissingToolReportsTheLaunchError) {
    Recorder recorder;
    FakeTime time(1);
    ScriptedRunner::Answer launchFails;
    launchFails.launchFails = true;
    auto runner = std::make_shared<ScriptedRunner>(std::vector<ScriptedRunner::Answer>{launchFails});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.failures_.size() == 1; }));
    }
    EXPECT_EQ(recorder.launchFailures_, 1);
    EXPECT_EQ(recorder.failureCount(), 1u);
    EXPECT_EQ(runner->calls().size(), 1u);
}

TEST(TrafficMonitorTest, RetiredLoopsFailureIsNeitherLoggedNorReported) {
    Recorder recorder;
    FakeTime time(1);
    test::LogCapture log;
    auto runner = std::make_shared<ScriptedRunner>(std::vector<ScriptedRunner::Answer>{
        {exited(1, "broken"), ScriptedRunner::Hold::untilReleased}, {exited(0, oneProcess)}});
    {
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               time.timing());
        monitor.start();
        ASSERT_TRUE(runner->waitForCalls(1));
        monitor.start();
        runner->release();
        ASSERT_TRUE(time.waitForWaits(1));
    }
    EXPECT_EQ(recorder.failureCount(), 0u);
    EXPECT_EQ(recorder.sampleCount(), 1u);
    EXPECT_EQ(errorLines(log), 0u);
}

TEST(TrafficMonitorTest, ReleasingTheMonitorCutsItsWaitShort) {
    Recorder recorder;
    auto runner = std::make_shared<ScriptedRunner>(std::vector<ScriptedRunner::Answer>{{exited(0, oneProcess)}});
    {
        // The real wait, with an interval no test would sit out.
        TrafficMonitor::Timing timing;
        timing.firstInterval = 3600;
        TrafficMonitor monitor(recorder.onSample(), recorder.onFailure(), std::make_shared<NettopReading>(runner),
                               timing);
        monitor.start();
        ASSERT_TRUE(recorder.waitFor([&] { return recorder.samples_.size() == 1; }));
    }
    EXPECT_EQ(runner->calls().size(), 1u);
}

} // namespace
} // namespace duruzivoza
