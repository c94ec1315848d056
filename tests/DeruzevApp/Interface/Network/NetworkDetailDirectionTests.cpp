// The detail panel's rows follow the direction of the window they are shown
// in, while the list itself (and its scroller) stays left to right.
#include "Interface/Network/NetworkDetailList.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWidget>

using namespace deruzev;

TEST(NetworkDetailList, RowsFollowTheDirectionOfTheWidgetTheyAreIn) {
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto* list = new NetworkDetailList([](const NetworkSelection&) {}, Timers::live());
    EXPECT_EQ(list->rowDelegate().direction(), Qt::LeftToRight) << "no parent yet: the application's";
    auto* column = new QVBoxLayout(&page);
    column->addWidget(list);
    EXPECT_EQ(list->rowDelegate().direction(), Qt::RightToLeft);
    EXPECT_EQ(list->layoutDirection(), Qt::LeftToRight) << "the scroller stays on the right";

    // The window's direction changes: the rows follow.
    page.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(list->rowDelegate().direction(), Qt::LeftToRight);

    // Moved into another widget: its direction.
    QWidget other;
    other.setLayoutDirection(Qt::RightToLeft);
    list->setParent(&other);
    EXPECT_EQ(list->rowDelegate().direction(), Qt::RightToLeft);
    page.setLayoutDirection(Qt::RightToLeft);
    other.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(list->rowDelegate().direction(), Qt::LeftToRight) << "only the widget it is in counts";
}
