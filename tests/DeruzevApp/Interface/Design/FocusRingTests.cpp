#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/FocusRing.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Onboarding/PermissionSummaryRow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace deruzev;

// Every control reached by Tab, the shared components and plain toolkit
// controls alike, gets the one ring of the design around it; a mouse press
// takes it away.
TEST(FocusRing, EveryControlReachedByTheKeyboardShowsTheRing) {
    FocusRing::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* capsule = new CapsuleButton(QStringLiteral("Clean"), CapsuleStyle::primary);
    capsule->setFocusPolicy(Qt::StrongFocus);
    auto* push = new QPushButton(QStringLiteral("Show in Trash"));
    auto* field = new QLineEdit;
    auto* check = new QCheckBox(QStringLiteral("Daily"));
    const std::vector<QWidget*> controls{capsule, push, field, check};
    for (auto* control : controls) {
        layout->addWidget(control);
    }
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    capsule->setFocus(Qt::OtherFocusReason);
    test::settle();
    EXPECT_EQ(FocusRing::shown(), nullptr) << "focus not given by the keyboard shows no ring";

    for (std::size_t step = 1; step <= controls.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        test::settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const auto* ring = FocusRing::shown();
        ASSERT_NE(ring, nullptr) << "step " << step;
        EXPECT_EQ(ring->target(), focused);
        const QRect control(focused->mapTo(&window, QPoint(0, 0)), focused->size());
        EXPECT_TRUE(ring->geometry().contains(control)) << "step " << step;
        EXPECT_EQ(ring->geometry(),
                  control.adjusted(-FocusRing::outset, -FocusRing::outset, FocusRing::outset, FocusRing::outset));
    }
    QTest::mouseClick(push, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(FocusRing::shown(), nullptr);
}

// The ring stays on its control when the control moves without a move of its
// own: a banner above grows (a Quit under way), the page holding it scrolls.
// Scrolled out of its page, the control shows no ring over what covers it.
TEST(FocusRing, NewUserTheRingFollowsItsControlWhenWhatHoldsItMoves) {
    FocusRing::install();
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* banner = new QWidget;
    banner->setFixedHeight(20);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    holder->setMinimumHeight(900);
    auto* inner = new QVBoxLayout(holder);
    auto* first = new QPushButton(QStringLiteral("Quit"));
    auto* caches = new QPushButton(QStringLiteral("Open Caches"));
    inner->addWidget(first);
    inner->addWidget(caches);
    inner->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(banner);
    outer->addWidget(scroll, 1);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), caches);
    auto ringAround = [&] {
        const QRect control(caches->mapTo(&window, QPoint(0, 0)), caches->size());
        return control.adjusted(-FocusRing::outset, -FocusRing::outset, FocusRing::outset, FocusRing::outset);
    };
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->geometry(), ringAround());

    // The banner above grows: the page moves, the control within it not.
    const QPoint before = caches->mapTo(&window, QPoint(0, 0));
    banner->setFixedHeight(90);
    test::settle();
    ASSERT_NE(caches->mapTo(&window, QPoint(0, 0)), before);
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->geometry(), ringAround());

    // Scrolled out of sight: no ring; back in sight: the ring again, around it.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    test::settle();
    EXPECT_EQ(FocusRing::shown(), nullptr);
    scroll->verticalScrollBar()->setValue(0);
    test::settle();
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->geometry(), ringAround());
}

// A click that hides the control it pressed (a tab segment showing another
// pane) makes the toolkit hand the focus on as if by Tab: no ring follows it,
// while a real Tab afterwards still shows one.
TEST(FocusRing, FocusHandedOnFromAControlAClickHidShowsNoRing) {
    FocusRing::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* sidebar = new QPushButton(QStringLiteral("Overview"));
    auto* segment = new QPushButton(QStringLiteral("Applications"));
    layout->addWidget(sidebar);
    layout->addWidget(segment);
    QObject::connect(segment, &QPushButton::pressed, segment, &QWidget::hide);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));

    QTest::mouseClick(segment, Qt::LeftButton);
    test::settle();
    ASSERT_FALSE(segment->isVisible());
    EXPECT_EQ(FocusRing::shown(), nullptr) << "a click hid the control, yet the ring shows around another";

    segment->show();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sidebar, Qt::Key_Tab);
    test::settle();
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->target(), QApplication::focusWidget());
}

// The ring is the keyboard's alone: a control of our own that takes focus
// otherwise (a click) looks as it did before, with no outline of its own.
TEST(FocusRing, AControlFocusedOtherwiseThanByTheKeyboardDrawsNoOutlineOfItsOwn) {
    test::FakeTimers timers;
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const Case cases[] = {
        {"the notes toggle",
         [](QWidget* parent) {
             auto* toggle = new NotesToggle(parent);
             toggle->setCount(2);
             return toggle;
         }},
        {"the access footnote",
         [](QWidget* parent) {
             return new ScanFootnoteAccessLine(QStringLiteral("3 places"), QStringLiteral("Open"), parent);
         }},
        {"a permission summary row",
         [&timers](QWidget* parent) {
             return new PermissionSummaryRow(OnboardingPermission::finder, duruzivoza::PermissionStatus::notAsked, true,
                                             false, timers, parent);
         }},
    };
    for (const auto& row : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"));
        layout->addWidget(before);
        QWidget* control = row.make(&window);
        layout->addWidget(control);
        window.resize(360, 200);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000)) << row.name;
        before->setFocus(Qt::OtherFocusReason);
        test::settle();
        const QImage unfocused = control->grab().toImage();

        control->setFocus(Qt::MouseFocusReason);
        test::settle();
        ASSERT_TRUE(control->hasFocus()) << row.name;
        EXPECT_EQ(control->grab().toImage(), unfocused) << row.name;
        EXPECT_EQ(FocusRing::shown(), nullptr) << row.name;
    }
}
