/*
 * Drives a strip of gauge cells in a real window while a fixture supplies the clock, window state
 * and timers. The tests build the fixture first, then the strip in its window, and show the window
 * only when they need layout, painting or sampling. The strip becomes a watcher of the clock on
 * show, fills its gauges once fake time is advanced, and drops back to pending figures on hide.
 * Opening a cell is seen from outside, through the fixture's count of shows and the selection and
 * focus left in the window state.
 */
#include "DeruzevApp/Interface/PanelFixture.h"
#include "Interface/Readings/MenuGaugeStrip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <cmath>
#include <limits>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using Kind = MenuGauge::Kind;

namespace {

// The order matters: the row test expects these kinds in reading order, two by two. Most other
// tests look a cell up by kind through indexOf instead.
const std::vector<Kind> panelKinds{Kind::processor, Kind::memory, Kind::disk, Kind::network};

// The strip in a window of its own, 330 wide.
struct ShownStrip {
    QWidget window;
    // Owned by the window, which becomes its parent when the layout takes it in. Make the fixture
    // before this struct, so that the strip is gone before the clock and timers it was given.
    MenuGaugeStrip* strip;

    // Leaves the window hidden, so a test can look at the strip before the first sample. Without
    // margins the strip gets the full 330, and the stretch below takes the spare height, so the
    // strip keeps its own.
    ShownStrip(PanelFixture& f, std::vector<Kind> kinds = panelKinds) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        strip = new MenuGaugeStrip(f.clock, f.windowState, 2, std::move(kinds), f.show(), f.timers);
        layout->addWidget(strip);
        layout->addStretch();
        window.resize(330, 300);
    }
};

std::size_t indexOf(const MenuGaugeStrip& strip, Kind kind) {
    for (std::size_t index = 0; index < strip.gauges().size(); ++index) {
        if (strip.gauges()[index].id == kind) {
            return index;
        }
    }
    // ADD_FAILURE records the failure but does not stop the test, so an index must still come
    // back.
    ADD_FAILURE() << "no such gauge";
    return 0;
}

} // namespace

TEST(MenuGaugeStrip, LaysThePanelsGaugesOutTwoToARow) {
    PanelFixture f;
    ShownStrip shown(f);
    EXPECT_EQ(shown.strip->rows(),
              (std::vector<std::vector<Kind>>{{Kind::processor, Kind::memory}, {Kind::disk, Kind::network}}));
    // An odd count leaves the last row short instead of padding it.
    ShownStrip three(f, {Kind::processor, Kind::memory, Kind::disk});
    EXPECT_EQ(three.strip->rows(), (std::vector<std::vector<Kind>>{{Kind::processor, Kind::memory}, {Kind::disk}}));

    // Cells 8 points apart, each half of the width less the gap.
    shown.window.show();
    // Cell places are read only after the window is shown and its events have run, since they
    // depend on the laid-out width.
    settle();
    const auto first = shown.strip->cellRect(0);
    const auto second = shown.strip->cellRect(1);
    const auto third = shown.strip->cellRect(2);
    // (330 - 8) / 2 gives cells 161 wide.
    EXPECT_DOUBLE_EQ(first.width(), (330 - 8) / 2.0);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), 8);
    EXPECT_DOUBLE_EQ(third.top() - first.bottom(), 8);
    // Two rows and one gap, rounded up, because a widget's height is a whole number and a fraction
    // of a cell must not be cut off.
    EXPECT_EQ(shown.strip->height(), static_cast<int>(std::ceil(2 * first.height() + 8)));
}

TEST(MenuGaugeStrip, MemoryAndDiskCellsAreButtonsThatOpenTheMainWindow) {
    PanelFixture f;
    ShownStrip shown(f);
    auto& strip = *shown.strip;
    EXPECT_FALSE(strip.isButton(indexOf(strip, Kind::processor)));
    EXPECT_FALSE(strip.isButton(indexOf(strip, Kind::network)));
    ASSERT_TRUE(strip.isButton(indexOf(strip, Kind::memory)));
    ASSERT_TRUE(strip.isButton(indexOf(strip, Kind::disk)));

    // Activating a plain cell directly must be harmless too, not just clicking it.
    strip.activate(indexOf(strip, Kind::processor));
    EXPECT_EQ(f.shows, 0);

    strip.activate(indexOf(strip, Kind::memory));
    EXPECT_EQ(f.shows, 1);
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    ASSERT_TRUE(f.windowState.focus());
    EXPECT_EQ(f.windowState.focus()->moduleID, "memory");

    strip.activate(indexOf(strip, Kind::disk));
    EXPECT_EQ(f.shows, 2);
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::overview));
    // An empty focus: the overview scrolls to its top.
    EXPECT_EQ(f.windowState.focus(), ScreenFocus{});
}

TEST(MenuGaugeStrip, AClickOrTheKeyboardOpensAButtonCell) {
    PanelFixture f;
    ShownStrip shown(f);
    // Gives Tab somewhere to go once the strip has no further button cell.
    auto* other = new QWidget(&shown.window);
    other->setFocusPolicy(Qt::StrongFocus);
    shown.window.layout()->addWidget(other);
    shown.window.show();
    // Qt gives keyboard focus only inside the active window; the focus checks below depend on
    // this.
    QApplication::setActiveWindow(&shown.window);
    settle();
    auto& strip = *shown.strip;

    // A click on a plain cell does nothing; on the disk cell it opens.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellRect(indexOf(strip, Kind::processor)).center().toPoint());
    EXPECT_EQ(f.shows, 0);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellRect(indexOf(strip, Kind::disk)).center().toPoint());
    EXPECT_EQ(f.shows, 1);

    // Tab reaches the memory cell, then the disk cell, then leaves the strip.
    strip.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(strip.focusedCell(), indexOf(strip, Kind::memory));
    EXPECT_FALSE(strip.accessibleName().isEmpty());
    // The click above left the overview selected, so finding the memory tab here proves that Space
    // opened it.
    QTest::keyClick(&strip, Qt::Key_Space);
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    // The strip handles this Tab itself, moving between its own cells; the next one finds only the
    // network cell, no button, and goes on to the other widget.
    QTest::keyClick(&strip, Qt::Key_Tab);
    EXPECT_EQ(strip.focusedCell(), indexOf(strip, Kind::disk));
    QTest::keyClick(&strip, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
}

TEST(MenuGaugeStrip, SamplesOnlyWhileOnScreenAndStopsAtOnceWhenThePanelCloses) {
    PanelFixture f;
    ShownStrip shown(f);
    // Being built is not enough to start sampling.
    EXPECT_EQ(f.clock.watchers(), 0);
    shown.window.show();
    settle();
    EXPECT_EQ(f.clock.watchers(), 1);
    EXPECT_TRUE(f.clock.isRunning());
    f.advanceTo(250ms);
    EXPECT_EQ(shown.strip->gauges()[indexOf(*shown.strip, Kind::processor)].figure.kind, GaugeFigure::Case::stated);

    // Closing the panel is leaving the screen: no grace period.
    shown.window.hide();
    // Checked before any events run, so the strip must let go within hide itself.
    EXPECT_EQ(f.clock.watchers(), 0);
    EXPECT_FALSE(f.clock.isRunning());
    settle();
    for (const auto& gauge : shown.strip->gauges()) {
        EXPECT_EQ(gauge.figure.kind, GaugeFigure::Case::pending);
    }
}

TEST(MenuGaugeStrip, APendingFigureKeepsTheCellsHeight) {
    PanelFixture f;
    ShownStrip shown(f);
    // Both heights are taken before the first show, while the figures are still pending.
    const int pendingHeight = shown.strip->heightForWidth(330);
    const double cell = shown.strip->cellHeight();
    shown.window.show();
    settle();
    f.advanceTo(250ms);
    // Without this the height checks could pass simply because no figure had arrived.
    EXPECT_NE(shown.strip->gauges()[0].figure.kind, GaugeFigure::Case::pending);
    EXPECT_EQ(shown.strip->heightForWidth(330), pendingHeight);
    EXPECT_DOUBLE_EQ(shown.strip->cellHeight(), cell);
}

TEST(MenuGaugeStrip, TheNetworkCellShowsTwoRatesAndNoBar) {
    PanelFixture f;
    ShownStrip shown(f);
    shown.window.show();
    settle();
    f.advanceTo(250ms);
    const auto& network = shown.strip->gauges()[indexOf(*shown.strip, Kind::network)];
    EXPECT_FALSE(network.meter);
    EXPECT_EQ(network.figure.kind, GaugeFigure::Case::rates);
    const QString text = shown.strip->accessibleText(indexOf(*shown.strip, Kind::network));
    EXPECT_TRUE(text.contains(QString::fromStdString(network.figure.received.text)));
    EXPECT_TRUE(text.contains(QString::fromStdString(network.figure.sent.text)));
}

TEST(MenuGaugeStrip, MeterFillIsAtLeastThreePointsAndNothingAtZero) {
    struct Case {
        double fraction;
        double fill;
    };
    // Of a width of 100, 0.001 would give 0.1 and is raised to 3, while 1.5 is held at 100. Zero,
    // negative and not-a-number fractions draw nothing, so the minimum applies only above zero.
    const Case cases[] = {
        {0.001, 3}, {0.5, 50}, {1, 100}, {1.5, 100}, {0, 0}, {-0.2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MenuGaugeStrip::fillWidth(c.fraction, 100), c.fill) << c.fraction;
    }
    EXPECT_EQ(MenuGaugeStrip::tint(Kind::processor), Brand::labelTeal());
    EXPECT_EQ(MenuGaugeStrip::tint(Kind::memory), Brand::accent());
    EXPECT_EQ(MenuGaugeStrip::tint(Kind::disk), Brand::labelBlue());
    EXPECT_EQ(MenuGaugeStrip::tint(Kind::network), Brand::labelViolet());
}

TEST(MenuGaugeStrip, AMemoryMeterUnderPressureIsFilledWithTheAttentionColour) {
    for (const auto pressure : {duruzivoza::MemoryPressure::normal, duruzivoza::MemoryPressure::critical}) {
        PanelFixture f;
        // The pixel read below lies 4 points into the bar, past the 3-point minimum, so the use
        // must be high enough for a longer fill.
        f.sources->usedMemory = 900;
        f.sources->pressure = pressure;
        ShownStrip shown(f);
        shown.window.show();
        settle();
        f.advanceTo(250ms);
        auto& strip = *shown.strip;
        const auto memory = indexOf(strip, Kind::memory);
        ASSERT_TRUE(strip.gauges()[memory].meter);
        const QImage image = strip.grab().toImage();
        const QRectF cell = strip.cellRect(memory);
        // A point inside the fill, in the middle of the 4-point bar.
        const QPoint inFill(static_cast<int>(cell.left() + MenuGaugeStrip::cellPadding + 4),
                            static_cast<int>(cell.bottom() - MenuGaugeStrip::cellPadding - 2));
        const QColor expected =
            pressure == duruzivoza::MemoryPressure::normal ? Brand::accent().current() : Brand::attention().current();
        // The grabbed image is in device pixels, so the point is scaled before it is looked up.
        EXPECT_EQ(image.pixelColor(inFill * image.devicePixelRatio()).rgb(), expected.rgb());
    }
}

TEST(MenuGaugeStrip, ACellWithoutADetailHasAnEmptyHelpText) {
    PanelFixture f;
    ShownStrip shown(f);
    shown.window.show();
    settle();
    f.advanceTo(250ms);
    auto& strip = *shown.strip;
    for (std::size_t index = 0; index < strip.gauges().size(); ++index) {
        const auto& detail = strip.gauges()[index].detail;
        EXPECT_EQ(strip.helpText(index), detail ? QString::fromStdString(*detail) : QString());
    }
    // These two make sure the loop above met both a gauge without a detail and one with it.
    EXPECT_TRUE(strip.helpText(indexOf(strip, Kind::network)).isEmpty());
    EXPECT_FALSE(strip.helpText(indexOf(strip, Kind::disk)).isEmpty());
}
