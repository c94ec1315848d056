/*
 * Drives the keyboard handling of a painted list through a small widget whose controls are plain
 * numbers. The handler gets the widget and three callbacks, which list the controls, press one and
 * describe the one reached. The tests send key events to the widget and then look at the number
 * reached, the presses noted and the keys that got through to the widget's own handler. Tests
 * about Tab use a shown window with a focusable neighbour on either side.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/ListKeyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <string>
#include <vector>

using namespace deruzev;

namespace {

// A painted list as small as can be: its controls are numbers, pressing
// one writes it down, and the keys it gets itself are kept.
class NumberList : public QWidget {
public:
    explicit NumberList(std::vector<int> initial, QWidget* parent = nullptr)
        : QWidget(parent), numbers(std::move(initial)),
          keyboard(
              *this, [this] { return this->numbers; }, [this](int number) { pressed.push_back(number); },
              [this] { ++described; }) {
        setFocusPolicy(Qt::StrongFocus);
    }

    std::vector<int> numbers;
    std::vector<int> pressed;
    std::vector<int> ownKeys;
    int described = 0;
    // Declared last, so the vectors and the counter its callbacks use are made before it and
    // destroyed after it. The controls are read through a callback, so a change to numbers needs
    // no call to the handler.
    ListKeyboard<int> keyboard;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Notes only what the handler let through; the keys it uses itself must not show up here.
        ownKeys.push_back(event->key());
        QWidget::keyPressEvent(event);
    }
};

// The list between two other focusable widgets in a shown window.
struct ListWindow {
    explicit ListWindow(std::vector<int> numbers) {
        // Qt's Tab order follows the order of creation, so making the three in this order puts the
        // list between its neighbours.
        before = new QWidget(&window);
        before->setFocusPolicy(Qt::StrongFocus);
        list = new NumberList(std::move(numbers), &window);
        after = new QWidget(&window);
        after->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Deletes the three widgets below as their parent.
    QWidget window;
    QWidget* before;
    NumberList* list;
    QWidget* after;
};

} // namespace

TEST(ListKeyboard, UpAndDownStepAmongTheControlsAndHoldAtTheEnds) {
    NumberList list({10, 20, 30});
    // From none, Up reaches the last.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.keyboard.reached(), 30);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.keyboard.reached(), 30);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.keyboard.reached(), 10);
    // All five keys are described, including the two that held at an end: Up to 30, Down staying
    // at 30, Up to 20, Up to 10 and Up staying at 10.
    EXPECT_EQ(list.described, 5);
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Enter);
    // Space pressed 10; after Down moved to 20, Return and the keypad's Enter each pressed it
    // once.
    EXPECT_EQ(list.pressed, (std::vector<int>{10, 20, 20}));
    // Those keys stop here; any other goes on to the view.
    EXPECT_TRUE(list.ownKeys.empty());
    QTest::keyClick(&list, Qt::Key_A);
    EXPECT_EQ(list.ownKeys, std::vector<int>{Qt::Key_A});
}

TEST(ListKeyboard, AControlThatWentAwayStartsOverFromTheEnds) {
    for (const auto& [key, expected] : {std::pair{Qt::Key_Down, 10}, std::pair{Qt::Key_Up, 40}}) {
        NumberList list({10, 20, 30});
        list.keyboard.reach(30);
        // The reached 30 is gone now. The next key must not step from its old place: Down begins
        // at the first control, 10, and Up at the last, 40.
        list.numbers = {10, 40};
        QTest::keyClick(&list, key);
        EXPECT_EQ(list.keyboard.reached(), expected);
    }
}

TEST(ListKeyboard, WithoutControlsNothingIsReachedAndTabLeavesAtOnce) {
    ListWindow w({});
    w.before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::runUntil([&] { return w.before->hasFocus(); }));
    QTest::keyClick(w.before, Qt::Key_Tab);
    ASSERT_TRUE(w.list->hasFocus());
    EXPECT_EQ(w.list->keyboard.reached(), std::nullopt);
    QTest::keyClick(w.list, Qt::Key_Down);
    QTest::keyClick(w.list, Qt::Key_Space);
    EXPECT_EQ(w.list->keyboard.reached(), std::nullopt);
    EXPECT_TRUE(w.list->pressed.empty());
    // With no controls, neither taking the focus nor a key has anything to describe.
    EXPECT_EQ(w.list->described, 0);
    QTest::keyClick(w.list, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
}

TEST(ListKeyboard, TakingFocusReachesTheFirstOnceAndTabStillLeaves) {
    ListWindow w({10, 20, 30});
    // Coming back with Shift-Tab, the first is reached too: Up and Down step.
    w.after->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::runUntil([&] { return w.after->hasFocus(); }));
    QTest::keyClick(w.after, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(w.list->hasFocus());
    EXPECT_EQ(w.list->keyboard.reached(), 10);
    EXPECT_EQ(w.list->described, 1);
    EXPECT_TRUE(w.list->keyboard.showsFocus(10));
    QTest::keyClick(w.list, Qt::Key_Down);
    // Tab leaves from any control; coming back keeps the one reached.
    QTest::keyClick(w.list, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
    // Only the display of focus ends when Tab leaves; 20 stays the control reached, which the
    // return below relies on.
    EXPECT_FALSE(w.list->keyboard.showsFocus(20));
    QTest::keyClick(w.after, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(w.list->hasFocus());
    EXPECT_EQ(w.list->keyboard.reached(), 20);
    // One description came with the first focus and one with Down. Coming back to a control
    // already reached adds none.
    EXPECT_EQ(w.list->described, 2);
}

TEST(ListKeyboard, AClickReachesAndPressesWithoutDescribing) {
    NumberList list({10, 20});
    list.keyboard.click(20);
    EXPECT_EQ(list.keyboard.reached(), 20);
    EXPECT_EQ(list.pressed, std::vector<int>{20});
    EXPECT_EQ(list.described, 0);
    // A disabled view takes no keys.
    list.setEnabled(false);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Space);
    // An enabled list would have stepped from 20 up to 10 here.
    EXPECT_EQ(list.keyboard.reached(), 20);
    EXPECT_EQ(list.pressed, std::vector<int>{20});
}
