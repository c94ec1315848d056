#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Motion/MotionPreference.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using Stage = SideDetailLayout::Stage;

namespace {

constexpr double detailPanel = 300;

// A layout 1000 wide with a 300-point panel, on a fake animation clock, with motion on
// (the test program's default is reduced motion, under which the panel lands at once).
struct Detail {
    MotionPreferenceScope motion{false};
    FakeTimers timers;
    int built = 0;
    int closes = 0;
    QWidget* main = new QWidget;
    std::unique_ptr<SideDetailLayout> layout;

    explicit Detail(bool isOpen, double inset = 24, QSize size = {1000, 600}) {
        layout = std::make_unique<SideDetailLayout>(
            isOpen, [](double) { return detailPanel; }, inset, [this] { ++closes; }, main,
            [this] {
                ++built;
                return new QLabel(QStringLiteral("detail %1").arg(built));
            },
            timers);
        layout->resize(size);
        layout->show();
    }

    // Runs the clock in frames until the condition holds (or two seconds pass).
    bool runUntil(const std::function<bool()>& condition) {
        for (int frame = 0; frame < 125; ++frame) {
            if (condition()) {
                return true;
            }
            at += SideDetailLayout::frameInterval;
            timers.advanceTo(at);
        }
        return condition();
    }
    void advance(std::chrono::milliseconds by) {
        at += by;
        timers.advanceTo(at);
    }

    std::chrono::milliseconds at{0};
};

void click(QWidget* widget, QPoint position) {
    QMouseEvent press(QEvent::MouseButtonPress, position, widget->mapToGlobal(position), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, position, widget->mapToGlobal(position), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

TEST(SideDetailLayout, OpenOnAppearShowsTheDetailAtOnce) {
    Detail d(true);
    EXPECT_EQ(d.layout->stage(), Stage::open);
    EXPECT_EQ(d.layout->arrivalBar(), nullptr);
    ASSERT_NE(d.layout->detailContent(), nullptr);
    EXPECT_EQ(d.built, 1);
    EXPECT_DOUBLE_EQ(d.layout->mainWidth(), 1000 - detailPanel - 12);
    EXPECT_DOUBLE_EQ(d.layout->shownMainWidth(), 1000 - detailPanel - 12);
    EXPECT_EQ(d.layout->panelMove(), 0);
    EXPECT_EQ(d.timers.pendingCount(), 0u); // nothing moves
}

TEST(SideDetailLayout, OpeningShowsTheBarUntilTheMovementIsLogicallyComplete) {
    Detail d(false);
    EXPECT_EQ(d.layout->stage(), Stage::closed);
    EXPECT_DOUBLE_EQ(d.layout->shownMainWidth(), 1000);
    d.layout->setOpen(true);
    EXPECT_EQ(d.layout->stage(), Stage::arriving);
    EXPECT_NE(d.layout->arrivalBar(), nullptr);
    EXPECT_EQ(d.layout->detailContent(), nullptr);
    EXPECT_DOUBLE_EQ(d.layout->mainWidth(), 1000 - detailPanel - 12);

    d.advance(100ms);
    EXPECT_EQ(d.layout->stage(), Stage::arriving);
    EXPECT_LT(d.layout->shownMainWidth(), 1000);
    EXPECT_GT(d.layout->shownMainWidth(), 1000 - detailPanel - 12);

    ASSERT_TRUE(d.runUntil([&] { return d.layout->hasPanelArrived(); }));
    // Revealed within 1 % of the way, before the spring's tail has died out.
    EXPECT_LE(d.layout->shownMainWidth() - (1000 - detailPanel - 12), 0.01 * (detailPanel + 12) + 1e-9);
    EXPECT_LT(d.at.count(), Brand::slide().durationMilliseconds);
    EXPECT_EQ(d.layout->stage(), Stage::open);
    EXPECT_EQ(d.layout->arrivalBar(), nullptr);
    EXPECT_NE(d.layout->detailContent(), nullptr);
    EXPECT_NE(d.layout->closeButton(), nullptr);
    EXPECT_EQ(d.built, 1);
}

TEST(SideDetailLayout, ClosingBeforeArrivalNeverRevealsTheDetail) {
    Detail d(false);
    d.layout->setOpen(true);
    d.advance(100ms);
    d.layout->setOpen(false);
    EXPECT_EQ(d.layout->stage(), Stage::closing);
    EXPECT_EQ(d.layout->arrivalBar(), nullptr);
    d.advance(2s);
    EXPECT_EQ(d.built, 0);
    EXPECT_EQ(d.layout->stage(), Stage::closed);
    EXPECT_DOUBLE_EQ(d.layout->shownMainWidth(), 1000);
    // A later opening shows the bar again.
    d.layout->setOpen(true);
    EXPECT_NE(d.layout->arrivalBar(), nullptr);
    ASSERT_TRUE(d.runUntil([&] { return d.layout->stage() == Stage::open; }));
    EXPECT_EQ(d.built, 1);
}

TEST(SideDetailLayout, CloseThenReopenRevealsOnlyThroughTheReopening) {
    Detail d(true);
    d.layout->setOpen(false);
    EXPECT_EQ(d.layout->detailContent(), nullptr); // emptied at once
    d.advance(48ms);
    d.layout->setOpen(true);
    EXPECT_EQ(d.layout->stage(), Stage::arriving);
    EXPECT_EQ(d.layout->panelMove(), 2);
    ASSERT_TRUE(d.runUntil([&] { return d.layout->stage() == Stage::open; }));
    EXPECT_EQ(d.built, 2);
    EXPECT_DOUBLE_EQ(d.layout->mainWidth(), 1000 - detailPanel - 12);
    d.advance(2s);
    EXPECT_EQ(d.built, 2);
}

TEST(SideDetailLayout, ReselectionRebuildsTheDetailInPlace) {
    Detail d(true);
    const auto move = d.layout->panelMove();
    const double width = d.layout->shownMainWidth();
    d.layout->reloadDetail();
    EXPECT_EQ(d.layout->stage(), Stage::open);
    EXPECT_EQ(d.layout->arrivalBar(), nullptr);
    EXPECT_EQ(d.layout->panelMove(), move);
    EXPECT_DOUBLE_EQ(d.layout->shownMainWidth(), width);
    EXPECT_EQ(d.built, 2);
    EXPECT_EQ(d.timers.pendingCount(), 0u);
}

TEST(SideDetailLayout, ANarrowPageLeavesTheMainContentNoWidth) {
    Detail d(true, 24, {250, 400});
    EXPECT_DOUBLE_EQ(d.layout->mainWidth(), 0);
    EXPECT_EQ(d.main->width(), 0);
    EXPECT_EQ(d.layout->panelLayer()->width(), static_cast<int>(detailPanel));
}

TEST(SideDetailLayout, WhileClosingClicksPassToTheMainContent) {
    Detail d(true);
    const QPoint inPanel(1000 - 150, 300);
    EXPECT_NE(d.layout->childAt(inPanel), d.main);
    d.layout->setOpen(false);
    d.advance(300ms);
    ASSERT_EQ(d.layout->stage(), Stage::closing);
    ASSERT_GT(d.main->width(), inPanel.x()); // the main content has grown under the panel's area
    EXPECT_EQ(d.layout->childAt(inPanel), d.main);
}

TEST(SideDetailLayout, InsetZeroPutsContentAndCloseButtonInTheCorner) {
    struct Case {
        double inset;
        Qt::LayoutDirection direction;
    };
    for (const auto& c : {Case{0, Qt::LeftToRight}, Case{24, Qt::LeftToRight}, Case{0, Qt::RightToLeft}}) {
        Detail d(true, c.inset);
        d.layout->setLayoutDirection(c.direction);
        d.layout->resize(1001, 600);
        d.layout->resize(1000, 600);
        QWidget* detail = d.layout->detailContent();
        ASSERT_NE(detail, nullptr);
        const QRect inPanel(detail->mapTo(d.layout->panelLayer(), QPoint(0, 0)), detail->size());
        const QRect close(d.layout->closeButton()->mapTo(d.layout->panelLayer(), QPoint(0, 0)),
                          d.layout->closeButton()->size());
        const int inset = static_cast<int>(c.inset);
        EXPECT_EQ(inPanel.top(), inset);
        EXPECT_EQ(close.top(), inset);
        EXPECT_EQ(close.size(), QSize(22, 22));
        if (c.direction == Qt::LeftToRight) {
            EXPECT_EQ(inPanel.left(), 16);
            EXPECT_EQ(inPanel.right() + 1, static_cast<int>(detailPanel) - inset);
            EXPECT_EQ(close.right() + 1, static_cast<int>(detailPanel) - inset);
            EXPECT_EQ(d.layout->panelLayer()->x(), 1000 - static_cast<int>(detailPanel));
        } else {
            EXPECT_EQ(inPanel.left(), inset);
            EXPECT_EQ(inPanel.right() + 1, static_cast<int>(detailPanel) - 16);
            EXPECT_EQ(close.left(), inset);
            EXPECT_EQ(d.layout->panelLayer()->x(), 0);
        }
    }
}

TEST(SideDetailLayout, TheCloseButtonRunsOnClose) {
    Detail d(true);
    d.layout->closeButton()->click();
    EXPECT_EQ(d.closes, 1);
    // The caller closes in answer; the button goes without harm.
    d.layout->setOpen(false);
    settle();
    EXPECT_EQ(d.layout->closeButton(), nullptr);
}

TEST(SideDetailHeader, ALongTitleIsCutAfterTheSecondLine) {
    const QString long_ = QStringLiteral("A rather long title that goes on and on across many words and more words");
    SideDetailHeader header(long_, nullptr, new QLabel(QStringLiteral("below")));
    header.resize(200, 200);
    header.show();
    const QStringList lines = header.shownTitleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // 30 points stay clear at the trailing edge.
    EXPECT_LE(header.titleView()->geometry().right() + 1, 200 - 30);

    SideDetailHeader shortOne(QStringLiteral("Caches"), nullptr, nullptr);
    shortOne.resize(300, 100);
    shortOne.show();
    EXPECT_EQ(shortOne.shownTitleLines(), QStringList{QStringLiteral("Caches")});
}

TEST(DetailScroll, RightToLeftContentKeepsTheIndicatorOnTheRight) {
    auto* content = new QWidget;
    content->setMinimumHeight(2000);
    DetailScroll scroll(content, Qt::RightToLeft);
    scroll.resize(300, 200);
    scroll.show();
    EXPECT_EQ(scroll.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(content->layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(scroll.verticalScrollBar()->isVisible());
    EXPECT_GT(scroll.verticalScrollBar()->mapTo(&scroll, QPoint(0, 0)).x(), 150);
}

TEST(BackgroundTap, OnlyClicksNoChildTakes) {
    QWidget view;
    auto* column = new QVBoxLayout(&view);
    auto* label = new QLabel(QStringLiteral("text"));
    auto* button = new QPushButton(QStringLiteral("button"));
    column->addWidget(label);
    column->addWidget(button);
    column->addStretch(1);
    view.resize(300, 300);
    view.show();
    int taps = 0;
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    onBackgroundTap(&view, [&] { ++taps; });

    click(&view, QPoint(150, 280)); // empty space
    EXPECT_EQ(taps, 1);
    click(label, QPoint(5, 5)); // text: the label ignores it, but it is not empty space
    EXPECT_EQ(taps, 1);
    click(button, QPoint(5, 5));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(taps, 1);
}
