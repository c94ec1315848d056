// The disk ring's moving parts on a fake clock: the reading's rest, orbit,
// landing and lay-down, and the legend under the ring.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/Backdrop.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Readings/RingLegend.h"
#include "Interface/Readings/RingReading.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <array>
#include <cmath>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;

namespace {

constexpr double mark = RingReading::markLength;

// Where a number of turns lies on the ring: its fractional part.
double place(double turns) { return turns - std::floor(turns); }

struct Reading {
    FakeTimers timers;
    RingReading ring{120, 12, timers};
    std::chrono::milliseconds at{0};

    explicit Reading(double head, bool travelling = false) {
        ring.setHead(head);
        ring.setTravelling(travelling);
        ring.show();
    }
    void advance(std::chrono::milliseconds by) {
        at += by;
        timers.advanceTo(at);
    }
    // Long enough for every movement to come to rest.
    void rest() { advance(10s); }
};

TEST(RingReading, FirstTimeOnScreenEverythingIsInPlaceAtOnce) {
    Reading resting(0.5);
    EXPECT_EQ(resting.ring.drawnArc(), (RingReading::Arc{0, 0.5, true}));
    EXPECT_DOUBLE_EQ(resting.ring.drawnTurns(), 0.5 - mark);
    EXPECT_DOUBLE_EQ(resting.ring.drawnSweep(), mark);
    EXPECT_FALSE(resting.ring.isTicking()) << "nothing moves at rest";

    Reading scanning(0.5, true);
    EXPECT_TRUE(scanning.ring.isOrbiting());
    EXPECT_FALSE(scanning.ring.drawnArc().isOnRing) << "no measured arc while the first scan runs";
    EXPECT_DOUBLE_EQ(scanning.ring.drawnTurns(), 0) << "the orbit starts at 12 o'clock";
    scanning.advance(900ms);
    EXPECT_NEAR(scanning.ring.drawnTurns(), 0.5, 1e-9) << "one turn every 1.8 s";
    EXPECT_TRUE(scanning.ring.isTicking());
}

TEST(RingReading, ANewReadingAtRestGlidesTheShorterWayRound) {
    struct Case {
        const char* name;
        double from, to;
        double turns, sweep;
    };
    const std::vector<Case> cases{
        {"0: no mark, no arc", 0.5, 0, 0, 0},
        {"below the mark's length: the mark covers the arc", 0.5, 0.01, 0, 0.01},
        {"full", 0.5, 1, 1 - mark, mark},
        {"0.1 to 0.9 goes backwards", 0.1, 0.9, 0.08 - 0.2, mark},
        {"exactly half a turn goes forward", 0.1, 0.6, 0.08 + 0.5, mark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading(c.from);
        reading.ring.setHead(c.to);
        EXPECT_TRUE(reading.ring.isTicking());
        reading.rest();
        EXPECT_NEAR(reading.ring.drawnTurns(), c.turns, 1e-9);
        EXPECT_NEAR(reading.ring.drawnSweep(), c.sweep, 1e-9);
        const auto arc = reading.ring.drawnArc();
        EXPECT_TRUE(arc.isOnRing);
        EXPECT_NEAR(arc.start, 0, 1e-9);
        EXPECT_NEAR(arc.end, c.to, 1e-9);
        EXPECT_FALSE(reading.ring.isTicking());
    }
}

TEST(RingReading, AScanShrinksTheArcOrbitsAndLaysTheArcDownOnTheReading) {
    Reading reading(0.3);
    reading.ring.setTravelling(true);
    reading.advance(400ms);
    EXPECT_FALSE(reading.ring.isOrbiting()) << "the arc shrinks first";
    EXPECT_TRUE(reading.ring.drawnArc().isOnRing);
    EXPECT_GT(reading.ring.drawnArc().start, 0) << "both ends move onto the head point";
    reading.advance(20ms);
    ASSERT_TRUE(reading.ring.isOrbiting());
    EXPECT_FALSE(reading.ring.drawnArc().isOnRing);
    // The orbit leaves from where the mark rested.
    EXPECT_NEAR(reading.ring.drawnTurns(), 0.3 - mark, 1e-9);

    // A reading during the scan waits for its end.
    reading.ring.setHead(0.7);
    EXPECT_TRUE(reading.ring.isOrbiting());

    reading.advance(450ms); // a quarter turn on: 0.53
    const double current = reading.ring.drawnTurns();
    reading.ring.setTravelling(false);
    ASSERT_TRUE(reading.ring.isLayingDown());
    const double step = place(0.7 - mark - current);
    const double duration = 2 * step * RingReading::turnSeconds;
    // Half way: the arc is drawn to the eased share of the reading.
    reading.advance(std::chrono::milliseconds(std::lround(duration * 500)));
    EXPECT_NEAR(reading.ring.drawnArc().end, 0.7 * RingReading::eased(0.5), 0.01);
    EXPECT_GT(reading.ring.drawnTurns(), current) << "forward only";
    reading.rest();
    EXPECT_FALSE(reading.ring.isLayingDown());
    EXPECT_EQ(reading.ring.drawnArc(), (RingReading::Arc{0, 0.7, true}));
    EXPECT_NEAR(place(reading.ring.drawnTurns()), 0.7 - mark, 1e-9);
    EXPECT_FALSE(reading.ring.isTicking());
}

TEST(RingReading, AScanEndingJustPastTheTargetLandsForwardAlmostAFullTurn) {
    Reading reading(0.5, true);
    // The orbit starts at 0; 0.5 - mark + 0.01 lies just past the target.
    reading.advance(std::chrono::milliseconds(std::lround((0.5 - mark + 0.01) * 1800)));
    const double current = reading.ring.drawnTurns();
    reading.ring.setTravelling(false);
    reading.advance(3500ms);
    EXPECT_TRUE(reading.ring.isLayingDown()) << "almost 3.6 s for almost a full turn";
    reading.advance(100ms);
    EXPECT_FALSE(reading.ring.isLayingDown());
    EXPECT_NEAR(reading.ring.drawnTurns(), current + 0.99, 0.002);
}

TEST(RingReading, ScanSwitchedOnAndOffWithinTheShrinkNeverOrbits) {
    Reading reading(0.4);
    reading.ring.setTravelling(true);
    reading.advance(200ms);
    reading.ring.setTravelling(false);
    reading.rest();
    EXPECT_FALSE(reading.ring.isOrbiting());
    EXPECT_FALSE(reading.ring.isLayingDown());
    EXPECT_EQ(reading.ring.drawnArc(), (RingReading::Arc{0, 0.4, true}));
}

TEST(RingReading, ANewReadingMidLayDownEndsWithTheArcOnIt) {
    Reading reading(0.2, true);
    reading.advance(400ms); // just past the target: a long landing
    reading.ring.setTravelling(false);
    ASSERT_TRUE(reading.ring.isLayingDown());
    reading.advance(50ms);
    reading.ring.setHead(0.8);
    EXPECT_FALSE(reading.ring.isLayingDown()) << "the lay-down ends where it stands";
    // The old lay-down's wait passes: the arc stays on the new reading.
    reading.rest();
    EXPECT_EQ(reading.ring.drawnArc(), (RingReading::Arc{0, 0.8, true}));
    EXPECT_NEAR(place(reading.ring.drawnTurns()), 0.8 - mark, 1e-9);
    EXPECT_FALSE(reading.ring.isTicking());
}

TEST(RingReading, OffScreenNothingTicksAndTheNextShowPlacesTheNewReading) {
    Reading reading(0.3);
    reading.ring.hide();
    reading.ring.setHead(0.6);
    reading.ring.setTravelling(true);
    EXPECT_FALSE(reading.ring.isTicking());
    EXPECT_EQ(reading.timers.pendingCount(), 0u);
    reading.ring.setTravelling(false);
    reading.ring.show();
    reading.rest();
    EXPECT_EQ(reading.ring.drawnArc(), (RingReading::Arc{0, 0.6, true}));
}

// A frame repaints the part of the ring the arc and the mark cover, with the
// pen's width around them: while the mark orbits that is a small square.
TEST(RingReading, AFrameRepaintsWhatTheArcAndTheMarkCoverAndLittleElse) {
    const QRectF circle(6, 6, 108, 108); // the 120-point ring's 12-point track
    const auto covers = [&](const QRect& drawn, double from, double to) {
        const QPainterPath path = RingReading::arcPath(circle, from, to);
        for (int step = 0; step <= 20; ++step) {
            const QPointF point = path.pointAtPercent(step / 20.0);
            // The pen's half width in every direction, the round cap included.
            for (const QPointF reach : {QPointF(6, 0), QPointF(-6, 0), QPointF(0, 6), QPointF(0, -6)}) {
                if (!QRectF(drawn).contains(point + reach)) {
                    return false;
                }
            }
        }
        return true;
    };
    Reading reading(0.3);
    reading.rest();
    EXPECT_TRUE(covers(reading.ring.drawnRect(), 0, 0.3));

    reading.ring.setTravelling(true);
    reading.advance(500ms);
    ASSERT_TRUE(reading.ring.isOrbiting());
    for (int frame = 0; frame < 60; ++frame) {
        reading.advance(37ms);
        const double from = place(reading.ring.drawnTurns());
        const QRect drawn = reading.ring.drawnRect();
        ASSERT_TRUE(covers(drawn, from, from + mark)) << "frame " << frame;
        EXPECT_LT(drawn.width() * drawn.height(), 120 * 120 / 10) << "frame " << frame;
    }
}

// The box a frame repaints is worked out without tracing the arc: where the
// arc passes 12, 3, 6 or 9 o'clock it reaches the circle's edge.
TEST(RingReading, AnArcsBoxIsTheBoxOfItsOutline) {
    const QRectF circle(6, 6, 108, 108);
    struct Case {
        double from;
        double to;
    };
    for (const auto [from, to] : {Case{0, 0.1}, Case{0.2, 0.3}, Case{0.45, 0.55}, Case{0.7, 0.8}, Case{0.95, 1.05},
                                  Case{0.1, 0.9}, Case{0.25, 0.5}, Case{0.3, 1.3}, Case{0.6, 0.60001}}) {
        const auto box = RingReading::arcBounds(circle, from, to);
        ASSERT_TRUE(box.has_value()) << from << " to " << to;
        const QRectF traced = RingReading::arcPath(circle, from, to).boundingRect();
        EXPECT_NEAR(box->left(), traced.left(), 0.05) << from << " to " << to;
        EXPECT_NEAR(box->top(), traced.top(), 0.05) << from << " to " << to;
        EXPECT_NEAR(box->right(), traced.right(), 0.05) << from << " to " << to;
        EXPECT_NEAR(box->bottom(), traced.bottom(), 0.05) << from << " to " << to;
    }
    EXPECT_FALSE(RingReading::arcBounds(circle, 0.3, 0.3).has_value());
    EXPECT_FALSE(RingReading::arcBounds(circle, 0.4, 0.3).has_value());
}

// While the mark circles, a frame lays back what the window painted under
// the ring instead of having it paint again; the screen still shows what
// painting everything afresh gives.
TEST(RingReading, OrbitFramesLayBackWhatLiesUnderTheRingWithoutRepaintingIt) {
    FakeTimers timers;
    Backdrop window;
    window.resize(200, 170);
    auto* ring = new RingReading(120, 12, timers, &window);
    ring->move(40, 25);
    ring->setHead(0.3);
    window.show();
    settle();
    std::chrono::milliseconds at{0};
    const auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame) {
            at += RingReading::frameInterval;
            timers.advanceTo(at);
            settle();
        }
    };
    ring->setTravelling(true);
    frames(40); // the arc has shrunk into the mark, which circles
    ASSERT_TRUE(ring->isOrbiting());

    expectFramesLayBackTheBackdrop(window, *ring, frames, UnderlayCopy::usualFramesBetweenCopies);
}

TEST(RingReading, RightToLeftDrawsTheSameClockwiseRing) {
    const auto drawn = [](Qt::LayoutDirection direction) {
        FakeTimers timers;
        QWidget host;
        host.setLayoutDirection(direction);
        auto* ring = new RingReading(120, 12, timers, &host);
        ring->setHead(0.3);
        host.resize(120, 120);
        host.show();
        return ring->grab().toImage();
    };
    const QImage leftToRight = drawn(Qt::LeftToRight);
    EXPECT_EQ(leftToRight, drawn(Qt::RightToLeft));
    // The arc starts at 12 o'clock and runs clockwise: its first stretch is right of the top.
    const QRectF circle(6, 6, 108, 108);
    const QPointF start = RingReading::arcPath(circle, 0, 0.1).pointAtPercent(0);
    const QPointF later = RingReading::arcPath(circle, 0, 0.1).pointAtPercent(1);
    EXPECT_NEAR(start.x(), 60, 1e-6);
    EXPECT_NEAR(start.y(), 6, 1e-6);
    EXPECT_GT(later.x(), start.x());
}

QString readingBytes(std::int64_t count) {
    return QString::fromStdString(duruzivoza::ByteCountText::file(count, duruzivoza::ByteCountText::Zero::digits));
}

TEST(RingLegend, RowsStateOnlyWhatIsKnown) {
    using Layer = RingLegend::Layer;
    struct Case {
        const char* name;
        std::optional<std::int64_t> used, total;
        bool scanning;
        std::array<bool, 3> stated;
        int percent;
        std::int64_t free, shownUsed, shownTotal;
    };
    const std::vector<Case> cases{
        {"both absent", std::nullopt, std::nullopt, false, {false, false, false}, 0, 0, 0, 0},
        {"only used", 40, std::nullopt, false, {false, false, false}, 0, 0, 40, 0},
        {"only total", std::nullopt, 80, false, {false, false, false}, 0, 80, 0, 80},
        {"known", 60, 80, false, {true, true, true}, 75, 20, 60, 80},
        {"scanning", 60, 80, true, {true, true, false}, 75, 20, 60, 80},
        {"total 0", 0, 0, false, {true, true, true}, 0, 0, 0, 0},
        {"used over total", 90, 80, false, {true, true, true}, 100, 0, 90, 80},
        {"1 of 8 rounds half away from zero", 1, 8, false, {true, true, true}, 13, 7, 1, 8},
        {"equal", 80, 80, false, {true, true, true}, 100, 0, 80, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = RingLegend::rows(c.used, c.total, c.scanning);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].id, Layer::free);
        EXPECT_EQ(rows[1].id, Layer::used);
        EXPECT_EQ(rows[2].id, Layer::tessel);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].isStated, c.stated[i]) << i;
        }
        EXPECT_EQ(RingLegend::fillPercentage(c.used.value_or(0), c.total.value_or(0)), c.percent);
        EXPECT_EQ(rows[0].text,
                  QString::fromStdString(duruzivoza::L("ui.free_of_total", readingBytes(c.free).toStdString(),
                                                       readingBytes(c.shownTotal).toStdString())));
        EXPECT_EQ(rows[1].text,
                  QString::fromStdString(duruzivoza::L("ring.used_bytes", readingBytes(c.shownUsed).toStdString())));
        EXPECT_EQ(rows[2].text, QString::fromStdString(duruzivoza::L("ring.tessel_at", c.percent)));
    }
    // Zero in digits, never in words.
    EXPECT_TRUE(RingLegend::rows(0, 0, false)[1].text.contains(readingBytes(0)));
    EXPECT_FALSE(readingBytes(0).contains(QStringLiteral("Zero")));
}

// No screen shows the legend yet (the panel's ring is too small, the reclaim
// card's asks for none): this harness draws it at the size the ring would.
TEST(RingLegend, UnstatedRowsKeepTheirPlaceButShowNothing) {
    const auto known = RingLegend::rows(60, 80, false);
    auto unknown = known;
    for (auto& row : unknown) {
        row.isStated = false;
    }
    RingLegend shown(known);
    RingLegend hidden(unknown);
    for (auto* legend : {&shown, &hidden}) {
        legend->setFixedWidth(120);
        legend->resize(120, legend->heightForWidth(120));
    }
    EXPECT_EQ(shown.heightForWidth(120), hidden.heightForWidth(120)) << "same height whatever is stated";
    EXPECT_GT(hidden.heightForWidth(120), 0);
    EXPECT_TRUE(hidden.accessibleName().isEmpty()) << "unstated rows are not read out";
    EXPECT_EQ(shown.accessibleName(), known[0].text + "; " + known[1].text + "; " + known[2].text);

    QImage empty(hidden.size(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    hidden.setAttribute(Qt::WA_TranslucentBackground);
    hidden.setAutoFillBackground(false);
    QImage drawn(hidden.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    hidden.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(drawn, empty);

    // Swatches: bars of 16 by 6 for the track and the arc, a 6 by 6 dot for
    // the mark, all in a 16-point frame; every text starts 25 points in.
    EXPECT_EQ(RingLegend::swatchRect(RingLegend::Layer::free, 0, 10).size(), QSizeF(16, 6));
    EXPECT_EQ(RingLegend::swatchRect(RingLegend::Layer::used, 0, 10).size(), QSizeF(16, 6));
    EXPECT_EQ(RingLegend::swatchRect(RingLegend::Layer::tessel, 0, 10).size(), QSizeF(6, 6));
    EXPECT_DOUBLE_EQ(RingLegend::swatchRect(RingLegend::Layer::tessel, 0, 10).center().y(), 7);
    EXPECT_DOUBLE_EQ(shown.textLeading(), 25);
    EXPECT_GT(shown.rowTop(1), shown.rowTop(0));
}

} // namespace
