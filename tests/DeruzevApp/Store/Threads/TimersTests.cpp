#include "DeruzevApp/Support/EventLoop.h"
#include "Store/Threads/Timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace deruzev;
using namespace std::chrono_literals;

TEST(LiveTimers, RunInTimeOrderOnceAndACancelledOneNever) {
    auto& timers = Timers::live();
    std::vector<std::string> ran;
    // Set latest first, 100 ms apart, so that the order they run in is not
    // the order they were set in.
    const auto start = Timers::Clock::now();
    timers.after(300ms, [&] { ran.push_back("late"); });
    const auto cancelled = timers.after(200ms, [&] { ran.push_back("cancelled"); });
    timers.after(100ms, [&] { ran.push_back("early"); });
    // A time already past runs at the next turn of the loop, not never.
    timers.after(-5ms, [&] { ran.push_back("past"); });
    const bool setWithinAGap = Timers::Clock::now() - start < 100ms;
    EXPECT_NE(cancelled, 0u);
    timers.cancel(cancelled);
    timers.cancel(cancelled); // a second time, and a handle of none, are ignored
    timers.cancel(0);
    ASSERT_TRUE(test::runUntil([&] { return ran.size() >= 3; }));
    test::runUntil([] { return false; }, 50ms);
    if (setWithinAGap) {
        EXPECT_EQ(ran, (std::vector<std::string>{"past", "early", "late"}));
    } else {
        // A machine too slow to set them inside one gap moved their times:
        // each still runs once and the cancelled one never.
        std::ranges::sort(ran);
        EXPECT_EQ(ran, (std::vector<std::string>{"early", "late", "past"}));
    }
}

TEST(LiveTimers, AnActionMaySetTheNextAndCancelAnother) {
    auto& timers = Timers::live();
    int frames = 0;
    bool otherRan = false;
    const auto start = Timers::Clock::now();
    Timers::Handle other = timers.after(500ms, [&] { otherRan = true; });
    std::function<void()> frame = [&] {
        // Its own handle is spent already: cancelling it does nothing.
        if (++frames < 5) {
            timers.after(1ms, frame);
        } else {
            timers.cancel(other);
        }
    };
    const auto first = timers.after(1ms, frame);
    ASSERT_TRUE(test::runUntil([&] { return frames == 5; }));
    const bool cancelledInTime = Timers::Clock::now() - start < 500ms;
    timers.cancel(first);
    // Past the time the cancelled one was due.
    test::runUntil([&] { return Timers::Clock::now() - start > 600ms; });
    EXPECT_EQ(frames, 5);
    // A machine too slow for five frames in half a second ran the other one
    // before it was cancelled.
    if (cancelledInTime) {
        EXPECT_FALSE(otherRan);
    }
}
