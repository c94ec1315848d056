#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/Backdrop.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Network/NetworkFlowBandsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QWidget>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;

namespace {

using Band = NetworkFlowFrame::Band;

Band band(std::string key, double top, double thickness, float pulse = 0.2f) {
    Band made;
    made.key = std::move(key);
    made.fromTop = top;
    made.toTop = top;
    made.thickness = thickness;
    made.swell = 2;
    made.pulse = pulse;
    return made;
}

NetworkFlowBands inputs(std::vector<Band> bands, double width, std::vector<std::string> arrangement = {"a", "|", "X"},
                        std::optional<std::set<std::string>> lit = std::nullopt) {
    NetworkFlowBands made;
    made.frame.bands = std::move(bands);
    made.arrangement = std::move(arrangement);
    made.litKeys = std::move(lit);
    made.width = width;
    made.chartWidth = width;
    return made;
}

// The bands view in a window of its own, on a fake clock.
struct BandsStage {
    FakeTimers timers;
    QWidget window;
    NetworkFlowBandsView* view = new NetworkFlowBandsView(timers, &window);
    std::chrono::milliseconds at{0};

    explicit BandsStage(bool show = true) {
        window.resize(900, 300);
        view->setGeometry(0, 0, 900, 300);
        if (show) {
            window.show();
            settle();
        }
    }
    void advance(std::chrono::milliseconds by) {
        at += by;
        timers.advanceTo(at);
    }
    double thickness(const std::string& key) const { return view->look(key).value().thickness; }
};

TEST(NetworkFlowBandsView, NewBandsGrowFromAHairline) {
    BandsStage stage;
    stage.view->apply(inputs({band("a|X", 0, 40)}, 900));
    EXPECT_EQ(stage.view->drawnKeys(), std::vector<std::string>{"a|X"});
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 0);
    stage.advance(700ms);
    EXPECT_GT(stage.thickness("a|X"), 0);
    EXPECT_LT(stage.thickness("a|X"), 40);
    stage.advance(1000ms); // the 1.4 s spring has settled after 1.68 s
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 40);
    EXPECT_DOUBLE_EQ(stage.view->look("a|X")->swell, 2);

    // New traffic on the same nodes: the band jumps.
    stage.view->apply(inputs({band("a|X", 0, 60)}, 900));
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 60);
}

TEST(NetworkFlowBandsView, NarrowViewsDrawNothingAndRebuildOnceTheWidthSettles) {
    BandsStage stage;
    stage.view->apply(inputs({band("a|X", 0, 40)}, 330));
    EXPECT_TRUE(stage.view->drawnKeys().empty());
    EXPECT_FALSE(stage.view->isTicking());

    stage.view->apply(inputs({band("a|X", 0, 40)}, 500));
    EXPECT_TRUE(stage.view->isRebuildPending());
    stage.advance(150ms);
    // Another width before the first settled restarts the wait.
    stage.view->apply(inputs({band("a|X", 0, 40)}, 600));
    stage.advance(150ms);
    EXPECT_TRUE(stage.view->drawnKeys().empty());
    stage.advance(50ms);
    EXPECT_EQ(stage.view->drawnKeys(), std::vector<std::string>{"a|X"});
    EXPECT_DOUBLE_EQ(stage.view->builtWidth(), 600);
    // Rebuilt without animation.
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 40);
    EXPECT_TRUE(stage.view->isTicking());
}

TEST(NetworkFlowBandsView, AFirstWidthOfZeroBuildsLaterWithoutAnimation) {
    BandsStage stage;
    stage.view->apply(inputs({band("a|X", 0, 40)}, 0));
    EXPECT_TRUE(stage.view->drawnKeys().empty());
    stage.view->apply(inputs({band("a|X", 0, 40)}, 900));
    EXPECT_EQ(stage.view->drawnKeys(), std::vector<std::string>{"a|X"});
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 40);
    EXPECT_FALSE(stage.view->isRebuildPending());
}

TEST(NetworkFlowBandsView, ALitSetFadesTheOtherBandsToAGhost) {
    BandsStage stage;
    const std::vector<Band> two{band("a|X", 0, 20, 0.3f), band("a|Y", 20, 20, 0.3f)};
    const std::vector<std::string> arrangement{"a", "|", "X", "Y"};
    stage.view->apply(inputs(two, 900, arrangement));
    stage.advance(2s);
    EXPECT_DOUBLE_EQ(stage.view->look("a|X")->fillOpacity, NetworkFlowBands::fillOpacity);

    // An empty lit set ghosts every band; the shapes do not move.
    stage.view->apply(inputs(two, 900, arrangement, std::set<std::string>{}));
    stage.advance(300ms);
    EXPECT_GT(stage.view->look("a|X")->fillOpacity, NetworkFlowBands::ghostOpacity);
    EXPECT_DOUBLE_EQ(stage.thickness("a|X"), 20);
    stage.advance(400ms);
    for (const auto* key : {"a|X", "a|Y"}) {
        EXPECT_DOUBLE_EQ(stage.view->look(key)->fillOpacity, NetworkFlowBands::ghostOpacity);
        EXPECT_DOUBLE_EQ(stage.view->look(key)->lightOpacity, 0);
    }

    stage.view->apply(inputs(two, 900, arrangement, std::set<std::string>{"a|Y"}));
    stage.advance(700ms);
    EXPECT_DOUBLE_EQ(stage.view->look("a|X")->fillOpacity, NetworkFlowBands::ghostOpacity);
    EXPECT_DOUBLE_EQ(stage.view->look("a|Y")->fillOpacity, NetworkFlowBands::fillOpacity);
    EXPECT_FLOAT_EQ(static_cast<float>(stage.view->look("a|Y")->lightOpacity), 0.3f);
}

TEST(NetworkFlowBandsView, ALostBandFadesOutAndIsGone) {
    const std::vector<Band> two{band("a|X", 0, 20), band("a|Y", 20, 20)};
    const std::vector<std::string> arrangement{"a", "|", "X", "Y"};
    struct Case {
        const char* name;
        std::vector<std::string> arrangement;
        std::chrono::milliseconds settled;
    };
    // Springs run 1.2 times their response.
    for (const Case& c : {Case{"same nodes", arrangement, 660ms}, Case{"nodes changed", {"a", "|", "X"}, 1680ms}}) {
        SCOPED_TRACE(c.name);
        BandsStage stage;
        stage.view->apply(inputs(two, 900, arrangement));
        stage.advance(2s);
        stage.view->apply(inputs({band("a|X", 0, 20)}, 900, c.arrangement));
        EXPECT_EQ(stage.view->drawnKeys(), std::vector<std::string>{"a|X"});
        EXPECT_EQ(stage.view->fadingKeys(), std::vector<std::string>{"a|Y"});
        stage.advance(c.settled / 2);
        const double halfway = stage.view->look("a|Y")->opacity;
        EXPECT_GT(halfway, 0);
        EXPECT_LT(halfway, 1);
        stage.advance(c.settled / 2 + 40ms);
        EXPECT_TRUE(stage.view->fadingKeys().empty());
        EXPECT_FALSE(stage.view->look("a|Y"));
    }
}

TEST(NetworkFlowBandsView, ThePanelSqueezesTheStage) {
    BandsStage stage;
    stage.view->apply(inputs({band("a|X", 0, 40)}, 900));
    stage.advance(2s);
    auto open = inputs({band("a|X", 0, 40)}, 900);
    open.chartWidth = 592;
    stage.view->apply(open);
    stage.advance(300ms);
    const double target = (592.0 - 330) / (900 - 330);
    EXPECT_LT(stage.view->squeeze(), 1);
    EXPECT_GT(stage.view->squeeze(), target);
    stage.advance(400ms);
    EXPECT_DOUBLE_EQ(stage.view->squeeze(), target);
    // The bands were not rebuilt: their right end follows the company column.
    EXPECT_DOUBLE_EQ(stage.view->builtWidth(), 900);
    EXPECT_NEAR(stage.view->stageTransform().map(QPointF(775, 0)).x(), 592 - 125, 1e-9);
    EXPECT_NEAR(stage.view->stageTransform().map(QPointF(205, 0)).x(), 205, 1e-9);
}

TEST(NetworkFlowBandsView, RightToLeftClicksHitTheBandUnderThePointer) {
    BandsStage stage;
    const std::vector<Band> two{band("a|X", 0, 20), band("b|Y", 100, 20)};
    stage.view->apply(inputs(two, 900, {"a", "b", "|", "X", "Y"}));
    stage.advance(2s);
    EXPECT_EQ(stage.view->bandAt(QPointF(300, 110)), 1);
    EXPECT_EQ(stage.view->bandAt(QPointF(300, 60)), std::nullopt);
    EXPECT_EQ(stage.view->bandAt(QPointF(100, 10)), std::nullopt);

    stage.view->setLayoutDirection(Qt::RightToLeft);
    // Mirrored: the band area starts 205 points from the right edge.
    EXPECT_EQ(stage.view->bandAt(QPointF(600, 110)), 1);
    EXPECT_EQ(stage.view->bandAt(QPointF(600, 10)), 0);
    EXPECT_EQ(stage.view->bandAt(QPointF(800, 10)), std::nullopt);
    EXPECT_NEAR(stage.view->stageTransform().map(QPointF(205, 0)).x(), 900 - 205, 1e-9);

    // What is painted lies where the click lands.
    QImage image(stage.view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    stage.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qAlpha(image.pixel(600, 110)), 0);
    EXPECT_EQ(qAlpha(image.pixel(600, 60)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 10)), 0);
}

TEST(NetworkFlowBandsView, FramesRunOnlyWhileSeenWithBands) {
    BandsStage stage(false);
    // No bands: never ticks.
    stage.window.show();
    settle();
    stage.view->apply(inputs({}, 900, {"|"}));
    stage.advance(100ms);
    EXPECT_FALSE(stage.view->isTicking());
    EXPECT_EQ(stage.view->framesTicked(), 0);

    stage.view->apply(inputs({band("a|X", 0, 40)}, 900));
    EXPECT_TRUE(stage.view->isTicking());
    stage.advance(330ms);
    EXPECT_EQ(stage.view->framesTicked(), 10); // 30 frames a second

    stage.window.showMinimized();
    ASSERT_TRUE(runUntil([&] { return !stage.view->isTicking(); }));
    const int frames = stage.view->framesTicked();
    stage.advance(1s);
    EXPECT_EQ(stage.view->framesTicked(), frames);

    stage.window.showNormal();
    ASSERT_TRUE(runUntil([&] { return stage.view->isTicking(); }));
    stage.window.hide();
    ASSERT_TRUE(runUntil([&] { return !stage.view->isTicking(); }));
    stage.window.show();
    ASSERT_TRUE(runUntil([&] { return stage.view->isTicking(); }));
    // The view itself hidden inside a visible window.
    stage.view->hide();
    EXPECT_FALSE(stage.view->isTicking());
    stage.view->show();
    EXPECT_TRUE(stage.view->isTicking());

    // The bands gone (and faded out): the frames stop.
    stage.view->apply(inputs({}, 900, {"|"}));
    stage.advance(2s);
    EXPECT_FALSE(stage.view->isTicking());
}

TEST(NetworkFlowBandsView, FramesRepaintOnlyTheBandsBetweenTheNodeColumns) {
    BandsStage stage;
    // A node column over the bands view, as the diagram places them.
    QWidget column(&stage.window);
    column.setGeometry(0, 0, 205, 300);
    column.show();
    struct PaintLog : QObject {
        QRegion last;
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                last = static_cast<QPaintEvent*>(event)->region();
                ++count;
            }
            return false;
        }
    } viewPaints, columnPaints;
    stage.view->installEventFilter(&viewPaints);
    column.installEventFilter(&columnPaints);

    stage.view->apply(inputs({band("a|X", 20, 40), band("a|Y", 80, 10)}, 900, {"a", "|", "X", "Y"}));
    settle();
    // Growing in, the bands reshape: a frame repaints where they are and
    // where they will be a frame later, still not the node column.
    EXPECT_TRUE(stage.view->isReshaping());
    stage.advance(300ms);
    settle();
    ASSERT_TRUE(stage.view->isReshaping());
    const QRect now = stage.view->bandsRect();
    const QRect growing = stage.view->frameRect();
    EXPECT_TRUE(growing.contains(now));
    EXPECT_GE(growing.left(), 205);
    EXPECT_LE(growing.right(), 774);
    {
        const int viewBefore = viewPaints.count;
        const int columnBefore = columnPaints.count;
        stage.advance(NetworkFlowBandsView::frameInterval);
        ASSERT_TRUE(runUntil([&] { return viewPaints.count > viewBefore; }));
        EXPECT_TRUE(growing.contains(stage.view->bandsRect()));
        EXPECT_TRUE(viewPaints.last.contains(stage.view->bandsRect()));
        EXPECT_EQ(columnPaints.count, columnBefore);
    }
    stage.advance(2s);
    settle();
    EXPECT_FALSE(stage.view->isReshaping());

    // From the first band's crest (20 − 2) to the second's trough (80 + 10 + 2),
    // a pixel more above and below, between the columns (205 to 900 − 125).
    EXPECT_EQ(stage.view->bandsRect(), QRect(QPoint(205, 17), QPoint(774, 92)));
    const int viewBefore = viewPaints.count;
    const int columnBefore = columnPaints.count;
    stage.advance(NetworkFlowBandsView::frameInterval);
    ASSERT_TRUE(runUntil([&] { return viewPaints.count > viewBefore; }));
    EXPECT_EQ(viewPaints.last.boundingRect().left(), 205);
    EXPECT_EQ(viewPaints.last.boundingRect().right(), 774);
    EXPECT_TRUE(viewPaints.last.contains(stage.view->bandsRect()));
    EXPECT_LE(viewPaints.last.boundingRect().height(), stage.view->bandsRect().height() + 1);
    EXPECT_EQ(columnPaints.count, columnBefore);
}

// The bands view on a window painting a gradient of its own, shown, with
// frames played one after the other.
struct OnBackdrop {
    FakeTimers timers;
    Backdrop window;
    NetworkFlowBandsView* view = nullptr;
    std::chrono::milliseconds at{0};

    explicit OnBackdrop(bool downwards) {
        window.downwards = downwards;
        window.resize(960, 340);
        view = new NetworkFlowBandsView(timers, &window);
        view->setGeometry(30, 20, 900, 300);
        window.show();
        settle();
    }
    void frames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            at += NetworkFlowBandsView::frameInterval;
            timers.advanceTo(at);
            settle();
        }
    }
};

TEST(NetworkFlowBandsView, FramesLayBackWhatLiesUnderTheBandsWithoutRepaintingIt) {
    // Under a gradient across the window the copy is laid back; under one
    // from top to bottom the bands lay each row's colour down themselves.
    for (const bool downwards : {false, true}) {
        SCOPED_TRACE(downwards ? "rows of one colour" : "a gradient across");
        OnBackdrop stage(downwards);
        Band steep = band("a|Y", 10, 30, 0.3f);
        steep.toTop = 220;
        stage.view->apply(inputs({band("a|X", 40, 25), steep}, 900, {"a", "|", "X", "Y"}));
        stage.frames(60); // grown in, the light halfway along

        expectFramesLayBackTheBackdrop(
            stage.window, *stage.view, [&stage](int count) { stage.frames(count); },
            NetworkFlowBandsView::framesBetweenCopies);
    }
}

TEST(NetworkFlowBandsView, AWindowOfAnotherHeightIsPaintedUnderTheBandsAgain) {
    // The backdrop runs from the window's top to its bottom, so a window of
    // another height has other colours under the bands, though the bands
    // view keeps its place and size. The window's repaint comes in the same
    // paint as a frame.
    OnBackdrop stage(true);
    stage.view->apply(inputs({band("a|X", 40, 25)}, 900, {"a", "|", "X"}));
    stage.frames(60);
    for (const int height : {420, 340}) {
        SCOPED_TRACE(height);
        stage.at += NetworkFlowBandsView::frameInterval;
        stage.timers.advanceTo(stage.at);
        stage.window.resize(960, height);
        settle();
        stage.frames(3);
        EXPECT_LE(shownAgainstPainted(stage.window), 1);
    }
}

TEST(NetworkFlowBandsView, ReshapingFramesLeaveNothingWhereTheBandsWere) {
    OnBackdrop stage(true);
    stage.view->apply(inputs({band("a|X", 20, 25)}, 900, {"a", "|", "X"}));
    stage.frames(60);
    ASSERT_FALSE(stage.view->isReshaping());
    // A node joins: the band glides down, its rectangle moving with it.
    stage.view->apply(inputs({band("a|X", 220, 25)}, 900, {"a", "|", "W", "X"}));
    for (int step = 0; step < 4; ++step) {
        stage.frames(6);
        EXPECT_TRUE(stage.view->isReshaping());
        EXPECT_LE(shownAgainstPainted(stage.window), 1) << "after " << (step + 1) * 6 << " frames";
    }
}

TEST(NetworkFlowBandsView, NeverTakesTheMouse) {
    BandsStage stage;
    EXPECT_TRUE(stage.view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace

TEST(NetworkFlowBandsView, DrawsTheSameStraightIntoAnImageAsThroughOne) {
    BandsStage stage;
    Band steep = band("a|Y", 10, 30, 0.3f);
    steep.toTop = 220;
    stage.view->apply(inputs({band("a|X", 40, 25), steep}, 900, {"a", "|", "X", "Y"}));
    stage.advance(2s);
    stage.advance(1600ms); // the running light in the middle

    // Onto an image, at an offset, over what it holds: the bands go straight
    // into its pixels.
    const QColor under(240, 240, 240);
    QImage straight(1000, 400, QImage::Format_ARGB32_Premultiplied);
    straight.fill(under);
    stage.view->render(&straight, QPoint(60, 40), QRegion(), QWidget::DrawChildren);
    // Recorded as drawing commands, through an image of their own.
    QPicture picture;
    {
        QPainter recording(&picture);
        stage.view->render(&recording, QPoint(60, 40), QRegion(), QWidget::DrawChildren);
    }
    QImage other(straight.size(), QImage::Format_ARGB32_Premultiplied);
    other.fill(under);
    {
        QPainter replaying(&other);
        replaying.drawPicture(0, 0, picture);
    }

    int largest = 0;
    int changed = 0;
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb a = straight.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            const bool inside = QRect(60, 40, 900, 300).contains(x, y);
            if (a != under.rgb()) {
                ++changed;
                EXPECT_TRUE(inside) << x << "," << y;
            }
        }
    }
    EXPECT_LE(largest, 2);
    EXPECT_GT(changed, 10000);
    // The first band's middle lies 60 and 40 further on.
    EXPECT_NE(straight.pixel(60 + 490, 40 + 52), under.rgb());
    EXPECT_EQ(straight.pixel(60 + 490, 40 + 5), under.rgb());
}
