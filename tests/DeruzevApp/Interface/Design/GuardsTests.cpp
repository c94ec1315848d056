// The two guards on a fake clock: each case is a time table of events and
// what must have happened after each.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Design/WatchesWhileVisible.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

using namespace deruzev;
using deruzev::test::FakeTimers;
using std::chrono::milliseconds;

namespace {

// Passed to the buttons explicitly, so the time tables do not depend on the platform's
// double-click interval, which is what a button takes when given none.
constexpr milliseconds guardSettle{500};

enum class Face { rest, armed };

struct Step {
    // Measured from the start of the case, not from the step before, so the steps of a case are
    // listed in rising order.
    milliseconds at;
    bool press;  // false: only let the time pass
    Face face;   // the face afterwards
    int actions; // how many times the action has run by then
};

struct ButtonCase {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

// Two spans run side by side. The confirming window opens 500 ms after the arming press and early
// presses do not move it: armed at 0 and pressed at 100, the button still confirms at 510, where a
// restarted window would open only at 600. The 3 s countdown does restart with an early press:
// pressed at 0 and 100, it disarms at 3100 and not at 3000.
TEST(ConfirmingButton, TimeTables) {
    const ButtonCase cases[] = {
        {"a double-click only arms",
         {{milliseconds(0), true, Face::armed, 0}, {milliseconds(120), true, Face::armed, 0}}},
        {"exactly settle after arming confirms",
         {{milliseconds(0), true, Face::armed, 0}, {guardSettle, true, Face::rest, 1}}},
        {"just before settle does not",
         {{milliseconds(0), true, Face::armed, 0}, {guardSettle - milliseconds(1), true, Face::armed, 0}}},
        {"an early press keeps the window's start at the arming press",
         {{milliseconds(0), true, Face::armed, 0},
          {milliseconds(100), true, Face::armed, 0},
          {milliseconds(510), true, Face::rest, 1}}},
        {"unconfirmed, it disarms 3 s after arming",
         {{milliseconds(0), true, Face::armed, 0},
          {milliseconds(2999), false, Face::armed, 0},
          {milliseconds(3000), false, Face::rest, 0}}},
        {"an early press restarts the 3 s",
         {{milliseconds(0), true, Face::armed, 0},
          {milliseconds(100), true, Face::armed, 0},
          {milliseconds(3050), false, Face::armed, 0},
          {milliseconds(3099), false, Face::armed, 0},
          {milliseconds(3100), false, Face::rest, 0}}},
        {"confirming runs the action once and rests; a further press arms again",
         {{milliseconds(0), true, Face::armed, 0},
          {milliseconds(600), true, Face::rest, 1},
          {milliseconds(700), true, Face::armed, 1},
          {milliseconds(3700), false, Face::rest, 1}}},
        {"a press after the disarm arms afresh",
         {{milliseconds(0), true, Face::armed, 0},
          {milliseconds(3000), false, Face::rest, 0},
          {milliseconds(3200), true, Face::armed, 0},
          {milliseconds(3600), true, Face::armed, 0},
          {milliseconds(3700), true, Face::rest, 1}}},
    };
    for (const auto& c : cases) {
        // A new clock for every case, so times start at 0 and no countdown is left over from the
        // row before.
        FakeTimers timers;
        int actions = 0;
        auto* label = new QLabel("rest");
        auto* armed = new QLabel("armed");
        ConfirmingButton button([&] { ++actions; }, label, armed, nullptr, timers, guardSettle);
        for (const auto& step : c.steps) {
            // Time moves before the press, so a disarm due at this very moment has already
            // happened when the press or the checks come. That is why a step at 3000 finds the
            // button at rest.
            timers.advanceTo(step.at);
            if (step.press) {
                button.press();
            }
            const auto where = std::string(c.name) + " at " + std::to_string(step.at.count()) + " ms";
            EXPECT_EQ(button.isArmed(), step.face == Face::armed) << where;
            // The face is compared by pointer: it has to be the very label handed in for that
            // state.
            EXPECT_EQ(button.face(), step.face == Face::armed ? static_cast<QWidget*>(armed) : label) << where;
            EXPECT_EQ(actions, step.actions) << where;
        }
    }
}

// With a settle of 4 s and a disarm after 3 s, a single press can never be confirmed in time, so
// an early press has to extend the armed state without moving the confirming window.
TEST(ConfirmingButton, ASettleLongerThanTheDisarmNeedsEarlyPressesToStayArmed) {
    FakeTimers timers;
    int actions = 0;
    ConfirmingButton button([&] { ++actions; }, new QLabel("rest"), new QLabel("armed"), nullptr, timers,
                            milliseconds(4000));
    button.press();
    timers.advanceTo(milliseconds(3000));
    EXPECT_FALSE(button.isArmed()); // disarmed before its window opened
    button.press();                 // arms at 3000
    // Armed at 3000, the button would disarm at 6000, before its window opens at 7000. The early
    // press at 5500 moves the disarm to 8500, so the press at 7000, exactly 4000 after arming,
    // confirms.
    timers.advanceTo(milliseconds(5500));
    button.press(); // too early: restarts the countdown
    timers.advanceTo(milliseconds(7000));
    button.press();
    EXPECT_EQ(actions, 1);
}

TEST(ConfirmingButton, LeavingTheScreenDisarmsAndThePendingDisarmNeverFires) {
    FakeTimers timers;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new ConfirmingButton([] {}, new QLabel("rest"), new QLabel("armed"), nullptr, timers, guardSettle);
    layout->addWidget(button);
    // Shown first, so that the hide() below is a real change from visible to hidden.
    window.show();
    button->press();
    ASSERT_TRUE(button->isArmed());
    ASSERT_EQ(timers.pendingCount(), 1U);
    button->hide();
    EXPECT_FALSE(button->isArmed());
    // Hiding has to cancel the countdown and not only reset the face. Otherwise the old timer
    // could later disarm a button that had been shown and armed again.
    EXPECT_EQ(timers.pendingCount(), 0U);
    button->show();
    EXPECT_FALSE(button->isArmed());
}

// A button keeps the interval of its making; one made after the setting
// changed takes the new one.
TEST(ConfirmingButton, SettleIsTheDoubleClickIntervalWhenMade) {
    FakeTimers timers;
    auto* hints = QGuiApplication::styleHints();
    const int original = hints->mouseDoubleClickInterval();
    ConfirmingButton before([] {}, new QLabel("rest"), new QLabel("armed"), nullptr, timers);
    hints->setMouseDoubleClickInterval(original + 300);
    ConfirmingButton after([] {}, new QLabel("rest"), new QLabel("armed"), nullptr, timers);
    // Put back before the checks because the hint is shared by the whole application. It also
    // sharpens the second check: the later button still reports original + 300 although the hint
    // no longer does, so the interval is stored when the button is made.
    hints->setMouseDoubleClickInterval(original);
    EXPECT_EQ(before.presses().settle.count(), original);
    EXPECT_EQ(after.presses().settle.count(), original + 300);
}

TEST(ConfirmingButton, ClicksArePresses) {
    FakeTimers timers;
    int actions = 0;
    ConfirmingButton button([&] { ++actions; }, new QLabel("rest"), new QLabel("armed"), nullptr, timers, guardSettle);
    button.click();
    EXPECT_TRUE(button.isArmed());
    // The earliest moment at which a second click confirms.
    timers.advanceTo(guardSettle);
    button.click();
    EXPECT_EQ(actions, 1);
}

namespace {

// The first two values concern the view, the next two its window. They are separate inputs to the
// gate, which watches only once the view is on screen and the window is not known to be hidden.
enum class Event { appear, disappear, hidden, shown, none };

struct GateStep {
    milliseconds at;
    Event event;
    // Running totals for the whole case, so an extra start or stop shows even when a matching call
    // has evened it out.
    int starts; // totals after the step
    int stops;
};

struct GateCase {
    const char* name;
    std::vector<GateStep> steps;
};

void apply(VisibilityGate& gate, Event event) {
    switch (event) {
    case Event::appear:
        gate.appeared();
        break;
    case Event::disappear:
        gate.disappeared();
        break;
    case Event::hidden:
        gate.windowVisibilityChanged(false);
        break;
    case Event::shown:
        gate.windowVisibilityChanged(true);
        break;
    case Event::none:
        break;
    }
}

} // namespace

TEST(VisibilityGate, TimeTables) {
    using namespace std::chrono_literals;
    // A hidden window is given a grace of 30 s: hidden at 1000, the watch stops at 31000, and
    // being shown before then cancels the stop. A new hiding at 25000 counts afresh and stops at
    // 55000, while a repeated hidden report at 20000 leaves the stop at 31000. A view that leaves
    // the screen gets no grace: it stops at 5000 although its window's grace would run to 31000.
    const GateCase cases[] = {
        {"appearing starts once; a second appear does nothing",
         {{0ms, Event::appear, 1, 0}, {5ms, Event::appear, 1, 0}}},
        {"hidden for 10 s keeps watching",
         {{0ms, Event::appear, 1, 0},
          {1000ms, Event::hidden, 1, 0},
          {11000ms, Event::shown, 1, 0},
          {100000ms, Event::none, 1, 0}}},
        {"hidden over 30 s stops once, 30 s after the report; shown later starts once",
         {{0ms, Event::appear, 1, 0},
          {1000ms, Event::hidden, 1, 0},
          {30999ms, Event::none, 1, 0},
          {31000ms, Event::none, 1, 1},
          {200000ms, Event::none, 1, 1},
          {210000ms, Event::shown, 2, 1}}},
        {"hidden, shown, hidden: the grace counts from the second hiding",
         {{0ms, Event::appear, 1, 0},
          {1000ms, Event::hidden, 1, 0},
          {20000ms, Event::shown, 1, 0},
          {25000ms, Event::hidden, 1, 0},
          {54999ms, Event::none, 1, 0},
          {55000ms, Event::none, 1, 1}}},
        {"leaving during the grace stops at once, and the cancelled stop does nothing",
         {{0ms, Event::appear, 1, 0},
          {1000ms, Event::hidden, 1, 0},
          {5000ms, Event::disappear, 1, 1},
          {60000ms, Event::none, 1, 1}}},
        {"leaving while watching stops at once", {{0ms, Event::appear, 1, 0}, {10ms, Event::disappear, 1, 1}}},
        {"leaving while idle calls nothing", {{0ms, Event::disappear, 0, 0}}},
        {"on screen before any report counts as visible; hidden then stops after 30 s",
         {{0ms, Event::appear, 1, 0}, {10ms, Event::hidden, 1, 0}, {30010ms, Event::none, 1, 1}}},
        {"coming on screen in a hidden window waits for it to show",
         {{0ms, Event::hidden, 0, 0},
          {10ms, Event::appear, 0, 0},
          {40000ms, Event::none, 0, 0},
          {50000ms, Event::shown, 1, 0}}},
        {"a repeated report changes nothing",
         {{0ms, Event::appear, 1, 0},
          {1000ms, Event::hidden, 1, 0},
          {20000ms, Event::hidden, 1, 0},
          {31000ms, Event::none, 1, 1}}},
    };
    for (const auto& c : cases) {
        FakeTimers timers;
        int starts = 0;
        int stops = 0;
        // Declared after the timers and both counters, so it is destroyed before the things it
        // refers to.
        VisibilityGate gate([&] { ++starts; }, [&] { ++stops; }, timers);
        for (const auto& step : c.steps) {
            // A stop that falls due at the step's own time runs before the step's event is
            // applied.
            timers.advanceTo(step.at);
            apply(gate, step.event);
            const auto where = std::string(c.name) + " at " + std::to_string(step.at.count()) + " ms";
            EXPECT_EQ(starts, step.starts) << where;
            EXPECT_EQ(stops, step.stops) << where;
        }
    }
}

// Each gate has to pair its own starts and stops, because the shared count cannot tell who called.
// One gate ends through the grace and the other by leaving, and both then start again.
TEST(VisibilityGate, TwoWatchersOfOneCountingModelStayBalanced) {
    using namespace std::chrono_literals;
    FakeTimers timers;
    int watchers = 0;
    int starts = 0;
    int stops = 0;
    auto start = [&] {
        ++watchers;
        ++starts;
    };
    auto stop = [&] {
        --watchers;
        ++stops;
        // Checked inside the callback, since a stop too many could be hidden by a later start
        // before the totals are read.
        EXPECT_GE(watchers, 0);
    };
    VisibilityGate gauges(start, stop, timers);
    VisibilityGate traffic(start, stop, timers);
    gauges.appeared();
    traffic.appeared();
    EXPECT_EQ(watchers, 2);
    timers.advanceTo(1000ms);
    gauges.windowVisibilityChanged(false);
    traffic.disappeared();
    EXPECT_EQ(watchers, 1);
    // Only the gauges gate still watches here. Its window was hidden at 1000, so its grace ends
    // now and the count goes from 1 to 0.
    timers.advanceTo(31000ms);
    EXPECT_EQ(watchers, 0);
    // This gate never had a window report, so it counts as visible and starts at once. The other
    // one never left the screen, so its window being shown again is enough to restart it. That
    // makes four starts, matched by the two stops so far and the two below.
    traffic.appeared();
    gauges.windowVisibilityChanged(true);
    gauges.disappeared();
    traffic.disappeared();
    EXPECT_EQ(watchers, 0);
    EXPECT_EQ(starts, 4);
    EXPECT_EQ(stops, 4);
}

// The widget side: shown in a visible window starts; hiding the view stops at
// once; minimising the window is a hidden window (the grace runs).
TEST(WatchesWhileVisible, FollowsTheWidgetAndItsWindow) {
    FakeTimers timers;
    int starts = 0;
    int stops = 0;
    QWidget window;
    window.resize(200, 100);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QLabel("live");
    layout->addWidget(view);
    auto* watch = new WatchesWhileVisible(
        view, [&] { ++starts; }, [&] { ++stops; }, timers);
    // Attaching to a view that is not shown yet must not start anything.
    EXPECT_EQ(starts, 0);
    window.show();
    ASSERT_TRUE(deruzev::test::runUntil([&] { return starts == 1; }));
    deruzev::test::settle();
    EXPECT_TRUE(watch->gate().isWatching());

    window.showMinimized();
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !watch->gate().isWindowVisible(); }));
    // The fake clock is never advanced in this test, so the grace begun by minimising cannot run
    // out and no stop may be seen.
    EXPECT_EQ(stops, 0);
    // Minimising changes only the window's side; the view still counts as on screen, and so the
    // watch goes on when the window returns.
    EXPECT_TRUE(watch->gate().isOnScreen());
    window.showNormal();
    ASSERT_TRUE(deruzev::test::runUntil([&] { return watch->gate().isWindowVisible(); }));
    deruzev::test::settle();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);

    view->hide();
    // Checked without running the event loop: hiding the view has to stop the watch within the
    // hide() call itself.
    EXPECT_EQ(stops, 1);
    view->show();
    ASSERT_TRUE(deruzev::test::runUntil([&] { return starts == 2; }));
    window.close();
    // Closing counts as the view leaving the screen, not as a hidden window. With the clock
    // standing still, a stop that waited for the grace would not have come.
    EXPECT_EQ(stops, 2);
}
