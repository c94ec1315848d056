#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/FocusRing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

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
