#include "DeruzevHelper/ListenerDelegate.h"

#include <gtest/gtest.h>

using namespace deruzev::helper;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    ListenerDelegate::TimePoint now{};
    ListenerDelegate::Clock clock() {
        return [this] { return now; };
    }
    void at(std::chrono::milliseconds time) { now = ListenerDelegate::TimePoint{} + time; }
};

} // namespace

TEST(ListenerDelegate, OneOfTwoClosingSchedulesNoCheck) {
    FakeClock time;
    ListenerDelegate delegate(time.clock());
    delegate.connectionOpened();
    delegate.connectionOpened();
    time.at(10s);
    EXPECT_FALSE(delegate.runDueChecks()) << "the start-up check finds connections open";
    EXPECT_EQ(delegate.nextCheck(), std::nullopt);
    delegate.connectionEnded();
    EXPECT_EQ(delegate.openConnections(), 1);
    EXPECT_EQ(delegate.nextCheck(), std::nullopt);
    delegate.connectionEnded();
    ASSERT_TRUE(delegate.nextCheck());
    EXPECT_EQ(*delegate.nextCheck(), ListenerDelegate::TimePoint{} + 20s);
}

TEST(ListenerDelegate, TheFirstCheckThatFindsNoConnectionEndsTheProgram) {
    // Closed at 0, opened at 5, closed at 7: the check from 0 ends it at 10,
    // not at 17.
    FakeClock time;
    time.at(-20s);
    ListenerDelegate delegate(time.clock());
    delegate.connectionOpened();
    time.at(-10s);
    EXPECT_FALSE(delegate.runDueChecks()) << "the start-up check finds the connection open";
    time.at(0s);
    delegate.connectionEnded();
    time.at(5s);
    delegate.connectionOpened();
    time.at(7s);
    delegate.connectionEnded();
    time.at(9999ms);
    EXPECT_FALSE(delegate.runDueChecks());
    time.at(10s);
    EXPECT_TRUE(delegate.runDueChecks());
}

TEST(ListenerDelegate, AnOpenConnectionKeepsItRunning) {
    FakeClock time;
    ListenerDelegate delegate(time.clock());
    delegate.connectionOpened();
    time.at(1h);
    EXPECT_FALSE(delegate.runDueChecks());
    EXPECT_EQ(delegate.nextCheck(), std::nullopt);
    // A check that comes due while a connection is open does nothing, and
    // the next close schedules its own.
    delegate.connectionEnded();
    delegate.connectionOpened();
    time.at(1h + 10s);
    EXPECT_FALSE(delegate.runDueChecks());
    delegate.connectionEnded();
    time.at(1h + 20s);
    EXPECT_TRUE(delegate.runDueChecks());
}

TEST(ListenerDelegate, AHelperNobodyReachesEndsAfterTheIdleDelay) {
    FakeClock time;
    ListenerDelegate delegate(time.clock());
    time.at(9s);
    EXPECT_FALSE(delegate.runDueChecks());
    time.at(10s);
    EXPECT_TRUE(delegate.runDueChecks());
}
