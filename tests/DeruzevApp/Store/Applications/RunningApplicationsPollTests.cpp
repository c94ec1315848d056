#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Store/Applications/RunningApplicationsPoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace deruzev {
namespace {

using duruzivoza::RunningProcess;
using namespace std::chrono_literals;

struct PollFixture {
    test::FakeTimers timers;
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> unreadable = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::size_t> heard;
    RunningApplicationsPoll poll{[reads = reads, unreadable = unreadable] {
                                     const int number = ++*reads;
                                     if (*unreadable) {
                                         throw std::runtime_error("no table");
                                     }
                                     return std::vector<RunningProcess>(static_cast<std::size_t>(number));
                                 },
                                 [this](std::vector<RunningProcess> processes) { heard.push_back(processes.size()); },
                                 timers};

    bool landed() {
        return test::runUntil([&] { return !poll.isReading(); });
    }
};

TEST(RunningApplicationsPoll, ReadsAtOnceThenTwoSecondsAfterEachReadingUntilStopped) {
    PollFixture f;
    EXPECT_EQ(f.reads->load(), 0);
    f.poll.start();
    ASSERT_TRUE(f.landed());
    EXPECT_EQ(f.heard, std::vector<std::size_t>{1});

    f.timers.advanceTo(1999ms);
    EXPECT_FALSE(f.poll.isReading());
    f.timers.advanceTo(2000ms);
    ASSERT_TRUE(f.landed());
    EXPECT_EQ(f.heard, (std::vector<std::size_t>{1, 2}));

    // A table that cannot be read is skipped; the next round reads again.
    *f.unreadable = true;
    f.timers.advanceTo(4000ms);
    ASSERT_TRUE(f.landed());
    EXPECT_EQ(f.heard.size(), 2u);
    *f.unreadable = false;
    f.timers.advanceTo(6000ms);
    ASSERT_TRUE(f.landed());
    EXPECT_EQ(f.heard, (std::vector<std::size_t>{1, 2, 4}));

    f.poll.stop();
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    f.timers.advanceTo(20000ms);
    EXPECT_EQ(f.reads->load(), 4);
}

TEST(RunningApplicationsPoll, AReadingOfAnEarlierRoundIsDropped) {
    PollFixture f;
    f.poll.start();
    // Stopped before the reading landed: it never reaches the listener.
    f.poll.stop();
    ASSERT_TRUE(f.landed());
    test::settle();
    EXPECT_TRUE(f.heard.empty());
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    // Started again while a stale reading is under way: a fresh one follows.
    f.poll.start();
    f.poll.stop();
    f.poll.start();
    ASSERT_TRUE(test::runUntil([&] { return !f.heard.empty() && !f.poll.isReading(); }));
    EXPECT_EQ(f.heard.size(), 1u);
    EXPECT_EQ(f.timers.pendingCount(), 1u);
}

} // namespace
} // namespace deruzev
