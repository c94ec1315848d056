// The status grid of the memory tab: where its charts put their marks, what
// its cards say, where the cells stand, and that it keeps the live gauge
// clock only while it can be seen.
#include "DeruzevApp/Interface/PanelFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Design/Components.h"
#include "Interface/Readings/GaugeCard.h"
#include "Interface/Readings/MachineCard.h"
#include "Interface/Readings/StatusGrid.h"
#include "Store/Overview/ChartGeometry.h"
#include "Store/Overview/MenuGauges.h"
#include "Store/Report/ProblemReportModel.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <cmath>
#include <limits>
#include <set>

using namespace deruzev;
using namespace deruzev::test;
using Kind = MenuGauge::Kind;
using namespace std::chrono_literals;

namespace {

// Every chart in one table: the values, the size, and what must come out.
TEST(ChartGeometry, MarksFollowTheValuesAndTheSize) {
    // The expected values below are written in terms of this size, 130 by 30, so they follow if it
    // changes.
    const QSizeF size(130, 30);
    const double W = size.width();
    const double H = size.height();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct LineCase {
        const char* name;
        std::vector<double> values;
        std::vector<QPointF> points;
    };
    // The scale is the largest value but at least 1, and a value at the scale reaches 90% of the
    // height, all lifted by 1 point. At a height of 30 that puts 0 at y 29, 0.5 at 15.5 and 1 at
    // 2. With 5000 as the largest, 2500 lands at 15.5 too.
    const std::vector<LineCase> lines{
        {"empty", {}, {}},
        {"one value: one point, nothing to see", {0.5}, {{0, H * (1 - 0.45) - 1}}},
        {"two values span the width", {0, 1}, {{0, H - 1}, {W, 0.1 * H - 1}}},
        {"all-zero network lies 1 point above the bottom", {0, 0, 0}, {{0, H - 1}, {W / 2, H - 1}, {W, H - 1}}},
        {"one burst reaches the top of the scale, the rest in proportion",
         {0, 5000, 2500},
         {{0, H - 1}, {W / 2, 0.1 * H - 1}, {W, H * (1 - 0.45) - 1}}},
        {"fractions keep a scale of 1", {0.5, 1}, {{0, H * (1 - 0.45) - 1}, {W, 0.1 * H - 1}}},
        {"not a number counts as 0", {nan, 1}, {{0, H - 1}, {W, 0.1 * H - 1}}},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.name);
        const auto points = ChartGeometry::linePoints(c.values, size);
        // Stops here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(points.size(), c.points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-9) << i;
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-9) << i;
        }
        const auto outline = ChartGeometry::fillOutline(c.values, size);
        if (c.points.empty()) {
            EXPECT_TRUE(outline.empty());
        } else {
            // The fill is the line plus one corner on the bottom edge under each end, so two
            // values give four points. An empty line has no outline at all, not two stray corners.
            ASSERT_EQ(outline.size(), c.points.size() + 2);
            EXPECT_EQ(outline.front(), QPointF(c.points.front().x(), H));
            EXPECT_EQ(outline.back(), QPointF(c.points.back().x(), H));
        }
    }
    // A scale below 0.0001 never divides by almost nothing.
    EXPECT_DOUBLE_EQ(ChartGeometry::lineScale({0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(ChartGeometry::lineScale({0.2, 1.5}), 1.5);

    struct BarCase {
        const char* name;
        std::vector<double> values;
        QSizeF size;
        double barWidth;
        std::vector<double> heights;
    };
    // Five bars stand in slots of 130 / 13 = 10 and are 8 wide, leaving a 2-point gap. Forty bars
    // in 200 have slots of 5 and are 3 wide; in 60 the slot is 1.5, where taking off 2 would go
    // negative, so the width is held at 1. Heights are the value times the height, kept between 2
    // points and the full 30.
    const std::vector<BarCase> bars{
        {"empty", {}, size, 0, {}},
        {"five bars of W/13 - 2", {0.5, 0.5, 0.5, 0.5, 1}, size, W / 13 - 2, {H / 2, H / 2, H / 2, H / 2, H}},
        {"forty bars of W/40", std::vector<double>(40, 0.5), QSizeF(200, H), 200.0 / 40 - 2,
         std::vector<double>(40, H / 2)},
        {"none under 1 point wide", std::vector<double>(40, 0.5), QSizeF(60, H), 1, std::vector<double>(40, H / 2)},
        {"0 stands 2 points tall, above 1 fills the height", {0, 3, -1, nan}, size, W / 13 - 2, {2, H, 2, 2}},
    };
    for (const auto& c : bars) {
        SCOPED_TRACE(c.name);
        const auto made = ChartGeometry::bars(c.values, c.size);
        ASSERT_EQ(made.size(), c.heights.size());
        const double slot = ChartGeometry::barSlot(c.values.size(), c.size.width());
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_NEAR(made[i].width(), c.barWidth, 1e-9) << i;
            EXPECT_NEAR(made[i].height(), c.heights[i], 1e-9) << i;
            EXPECT_NEAR(made[i].bottom(), c.size.height(), 1e-9) << i;
            // Centred in its slot; the newest slot ends at the right edge.
            const double slotRight = c.size.width() - static_cast<double>(made.size() - 1 - i) * slot;
            // With five bars and slots of 10, the last slot ends at 130 and the first at 90, so
            // the first bar is centred on 85. A short history therefore leaves its empty room on
            // the left.
            EXPECT_NEAR(made[i].center().x(), slotRight - slot / 2, 1e-9) << i;
        }
    }
}

// Builds a gauge by hand, without a clock or sampler. Detail and chip are absent unless given, and
// the title is never empty.
MenuGauge gauge(Kind kind, GaugeFigure figure, std::optional<std::string> detail = {},
                std::optional<std::string> chip = {}) {
    MenuGauge made;
    made.id = kind;
    made.title = "Title";
    made.symbolName = "cpu";
    made.figure = std::move(figure);
    made.detail = std::move(detail);
    made.chip = std::move(chip);
    return made;
}

TEST(GaugeCard, FigureFootAndHelpFollowTheGaugeFigure) {
    // The two rates differ, so swapping received and sent would show: received is the big figure,
    // sent goes to the foot behind an up arrow.
    const RateText down(1'000'000);
    const RateText up(2'000);
    struct Case {
        const char* name;
        MenuGauge gauge;
        QString figure, foot, help;
    };
    // A pending figure and its foot are a single space, not empty text; the grid tests below
    // recognise pending by that space. An unreadable figure shows a question mark and gives its
    // detail as the reason.
    const std::vector<Case> cases{
        {"pending", gauge(Kind::graphics, GaugeFigure::pending()), " ", " ", ""},
        {"unreadable", gauge(Kind::memory, GaugeFigure::unreadable(), "<b>could not</b>"), "?", "<b>could not</b>",
         "<b>could not</b>"},
        {"rates", gauge(Kind::network, GaugeFigure::rates(down, up)), qtText(down.text), "\u2191 " + qtText(up.text),
         ""},
        {"stated with detail", gauge(Kind::battery, GaugeFigure::stated("80%"), "On battery"), "80%", "On battery",
         "On battery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GaugeCard::figureText(c.gauge), c.figure);
        EXPECT_EQ(GaugeCard::footText(c.gauge), c.foot);
        EXPECT_EQ(GaugeCard::helpText(c.gauge), c.help);
        GaugeCard card(c.gauge, {0.1, 0.2});
        // Outside text never turns into markup in the tooltip.
        EXPECT_EQ(card.toolTip(), c.help.toHtmlEscaped());
        EXPECT_FALSE(card.accessibleName().isEmpty());
        EXPECT_EQ(card.focusPolicy(), Qt::NoFocus);
        // Painting every kind of chart with this figure does not trip.
        for (const auto kind : MenuGauge::allKinds) {
            // A copy, so that the case keeps its own kind for the next round.
            auto other = c.gauge;
            other.id = kind;
            // Zero, a middle value and one above 1 take the charts through their floor, their
            // normal range and their upper limit.
            card.setGauge(other, {0, 0.5, 2});
            card.resize(240, card.sizeHint().height());
            EXPECT_FALSE(card.grab().isNull());
        }
    }
}

// A clock whose machine has a battery or not, as the test says.
struct GridSources {
    std::mutex mutex;
    // Looked up at each battery reading, not copied when the sampler is made, so a test can change
    // it afterwards.
    bool hasBattery = true;
};

// Gives fixed readings for everything but the battery. The closures share ownership of what they
// read, so it lives as long as the sampler does.
std::unique_ptr<duruzivoza::LiveReadingSampler> gridSampler(const std::shared_ptr<GridSources>& s) {
    auto panel = std::make_shared<PanelSources>();
    duruzivoza::LiveReadingProbe probe;
    // The counters grow by 25 busy and 75 idle at each call, so any two readings in a row differ
    // by 25 busy parts in 100.
    probe.processorTicks = [panel] {
        panel->ticks.busy += 25;
        panel->ticks.idle += 75;
        return panel->ticks;
    };
    // 400 active and 600 free bytes add up to the 1000 installed bytes given below.
    probe.memory = [] {
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = 400;
        snapshot.freeBytes = 600;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{1000}; };
    probe.networkCounters = [] { return duruzivoza::NetworkCounters{}; };
    probe.disk = [] { return duruzivoza::DiskReading{250, 1000}; };
    probe.graphics = [] { return 0.5; };
    // No value stands for a machine without a battery; the grid then has no battery gauge at all,
    // rather than an unreadable one.
    probe.battery = [s] {
        std::lock_guard lock(s->mutex);
        return s->hasBattery ? std::optional(duruzivoza::BatteryReading{0.8, false, false, {}, {}, {}})
                             : std::optional<duruzivoza::BatteryReading>();
    };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

// The order of the members matters. The clock is built from the sources and the panel's timers, so
// both come before it; the grid comes last, so it is destroyed first, while the clock and store it
// uses still exist.
struct GridRun {
    PanelFixture panel;
    std::shared_ptr<GridSources> sources = std::make_shared<GridSources>();
    // Jobs run at once on the calling thread instead of in the background, so a sample is finished
    // when the timer that asked for it returns. The tests advance to 1250 ms, the sum of the two
    // durations given here.
    LiveGaugeClock clock{gridSampler(sources), 1s, 250ms, panel.timers, [](std::function<void()> job) { job(); }};
    std::optional<std::string> chip = "Test Chip";
    int reads = 0;
    std::unique_ptr<StatusGrid> grid;

    GridRun() {
        grid = std::make_unique<StatusGrid>(
            clock, *panel.store,
            [this] {
                // The chip is read at each call, so resetting the member changes what the next
                // read returns. The shift is done in 64 bits because 16 GiB does not fit in an
                // int.
                ++reads;
                return duruzivoza::SystemFacts{chip, 16LL << 30, "6.1", 3 * 3600 + 5, "Test OS"};
            },
            panel.timers);
        grid->resize(960, 400);
    }
    // Takes the time since the start, not a step. The timers fire first, then the events they
    // caused are run.
    void advanceTo(std::chrono::milliseconds at) {
        panel.timers.advanceTo(at);
        settle();
    }
};

// In the smallest window the grid folds into two columns, so that every
// card's title, figure and line show whole; wide again, it has four.
TEST(StatusGrid, ANarrowGridFoldsIntoTwoColumnsAndNoCardCutsItsTitle) {
    GridRun run;
    // 900 less 240 less two margins of 28 leaves 604 points for the grid.
    run.grid->resize(900 - 240 - 2 * 28, 400);
    run.grid->show();
    settle();
    EXPECT_EQ(run.grid->columns(), 2);
    // Cells are given as row and column. In two columns the machine card has the first row to
    // itself, so the gauges start in row 1.
    EXPECT_EQ(run.grid->cellOf(run.grid->machineCard()), std::make_pair(0, 0));
    const std::vector<std::pair<Kind, std::pair<int, int>>> places{{Kind::processor, {1, 0}}, {Kind::graphics, {1, 1}},
                                                                   {Kind::memory, {2, 0}},    {Kind::disk, {2, 1}},
                                                                   {Kind::network, {3, 0}},   {Kind::battery, {3, 1}}};
    for (const auto& [kind, cell] : places) {
        EXPECT_EQ(run.grid->cellOf(run.grid->card(kind)), cell);
    }
    run.advanceTo(1250ms);
    // Titles are measured as they would be drawn, with the chip's width and 4 points between them,
    // and must fit between the card's paddings.
    for (const auto kind : MenuGauge::allKinds) {
        const auto* card = run.grid->card(kind);
        if (!card->isVisible()) {
            continue;
        }
        const double title = MonoLabel::size(qtText(card->gauge().title), true, 1.4, card->locale()).width();
        const double chip = card->gauge().chip ? MonoChip::size(qtText(*card->gauge().chip)).width() + 4 : 0;
        EXPECT_LE(title + chip, card->width() - 2 * GaugeCard::padding) << qtText(card->gauge().title).toStdString();
    }
    // The same grid folds back while shown, so the columns follow each resize and are not settled
    // once at the start.
    run.grid->resize(960, 400);
    settle();
    EXPECT_EQ(run.grid->columns(), 4);
    EXPECT_EQ(run.grid->cellOf(run.grid->card(Kind::processor)), std::make_pair(0, 2));
}

TEST(StatusGrid, CellsStandInFourColumnsAndAMissingBatteryTakesNoSize) {
    GridRun withBattery;
    EXPECT_EQ(withBattery.grid->cellOf(withBattery.grid->machineCard()), std::make_pair(0, 0));
    // The machine card takes the first two columns of row 0, which is why the processor starts in
    // column 2.
    const std::vector<std::pair<Kind, std::pair<int, int>>> places{{Kind::processor, {0, 2}}, {Kind::graphics, {0, 3}},
                                                                   {Kind::memory, {1, 0}},    {Kind::disk, {1, 1}},
                                                                   {Kind::network, {1, 2}},   {Kind::battery, {1, 3}}};
    for (const auto& [kind, cell] : places) {
        EXPECT_EQ(withBattery.grid->cellOf(withBattery.grid->card(kind)), cell);
    }
    withBattery.grid->show();
    settle();
    withBattery.advanceTo(1250ms);
    ASSERT_TRUE(withBattery.grid->gauge(Kind::battery).has_value());
    EXPECT_TRUE(withBattery.grid->card(Kind::battery)->isVisible());
    EXPECT_EQ(GaugeCard::figureText(withBattery.grid->card(Kind::battery)->gauge()),
              qtText(withBattery.grid->gauge(Kind::battery)->figure.text));

    // Without a battery: three cards in the second row, an empty cell,
    // everyone else where they were.
    GridRun without;
    // Set before the first show, so no sample with a battery ever reaches this grid.
    without.sources->hasBattery = false;
    without.grid->show();
    settle();
    without.advanceTo(1250ms);
    EXPECT_FALSE(without.grid->gauge(Kind::battery).has_value());
    EXPECT_FALSE(without.grid->card(Kind::battery)->isVisible());
    int shownInSecondRow = 0;
    for (const auto kind : {Kind::memory, Kind::disk, Kind::network, Kind::battery}) {
        shownInSecondRow += without.grid->card(kind)->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shownInSecondRow, 3);
    // Brings both layouts up to date now, so the geometries compared below are final.
    withBattery.grid->layout()->activate();
    without.grid->layout()->activate();
    for (const auto kind : {Kind::processor, Kind::graphics, Kind::memory, Kind::disk, Kind::network}) {
        // Equal geometry, not just equal cells: the neighbours must not stretch into the room the
        // battery leaves.
        EXPECT_EQ(without.grid->card(kind)->geometry(), withBattery.grid->card(kind)->geometry());
    }
    EXPECT_EQ(without.grid->machineCard()->geometry(), withBattery.grid->machineCard()->geometry());
}

TEST(StatusGrid, TheProcessorCardCarriesTheCoreChip) {
    GridRun run;
    run.grid->show();
    settle();
    run.advanceTo(1250ms);
    const auto& processor = run.grid->card(Kind::processor)->gauge();
    ASSERT_TRUE(processor.chip.has_value());
    // The expected chip is worked out from the clock's own readings, so the test does not depend
    // on its wording.
    EXPECT_EQ(processor.chip, MenuGauges::gauges(run.clock.readings(), {Kind::processor}).front().chip);
    EXPECT_FALSE(run.grid->card(Kind::memory)->gauge().chip.has_value());
    // Each card draws the clock's history of its kind.
    EXPECT_EQ(run.grid->card(Kind::processor)->history(), run.clock.history().at(Kind::processor));
    EXPECT_FALSE(run.grid->card(Kind::memory)->history().empty());
}

TEST(StatusGrid, TheMachineCardReadsItsFactsOnEachShowAndNeverWhilePainting) {
    GridRun run;
    MachineCard* card = run.grid->machineCard();
    // The facts are there before the first show, because the grid reads them once while it is
    // built. The system's name and version are joined into one chip.
    EXPECT_EQ(MachineCard::chips(card->facts()),
              (QStringList{"Test Chip", qtText(duruzivoza::ByteCountText::numericFile(16LL << 30)), "Test OS 6.1"}));
    // The installed memory in the same decimal units as the gauges, the
    // holders' footprints and the problem report.
    EXPECT_EQ(MachineCard::chips(card->facts()).at(1), "17.18 GB");
    EXPECT_EQ(MachineCard::chips(card->facts()).at(1), qtText(ProblemReportModel::memoryText(16LL << 30)));
    EXPECT_EQ(MachineCard::uptimeText(card->facts()), qtText(duruzivoza::DurationText::interval(3 * 3600 + 5)));
    EXPECT_EQ(MachineCard::uptimeUnit(), qtText(duruzivoza::L("status.uptime.unit")));
    // Before any scan: "no scan yet".
    EXPECT_EQ(card->footText(), qtText(duruzivoza::L("ui.no_scan_yet")));

    run.grid->show();
    settle();
    // Later checks compare with this count, not with a fixed number, since the first show may read
    // more than once.
    const int afterShow = run.reads;
    EXPECT_GE(afterShow, 2) << "once when made, once when shown";
    (void)card->grab();
    // Unlike update, repaint paints before it returns, so a read made while painting would already
    // be counted.
    card->repaint();
    EXPECT_EQ(run.reads, afterShow);
    run.grid->hide();
    // Changed while hidden, so only the read made by the next show can bring it to the card.
    run.chip.reset();
    run.grid->show();
    settle();
    EXPECT_EQ(run.reads, afterShow + 1);
    // A long chip name is cut at its end to leave the label its room.
    const QStringList longNames{"A Processor Name Far Too Long For Any Card Header", "16 GB", "Test OS 6.1"};
    // At 300 points only the chip name gives way, ending in an ellipsis; memory and system stay
    // whole. At 2000 nothing is cut.
    const auto fitted = MachineCard::fittedChips(longNames, 300);
    EXPECT_TRUE(fitted.front().endsWith(QChar(0x2026)));
    EXPECT_EQ(fitted.mid(1), longNames.mid(1));
    EXPECT_EQ(MachineCard::fittedChips(longNames, 2000), longNames);
    // An unreadable chip name leaves two chips.
    EXPECT_EQ(MachineCard::chips(card->facts()),
              (QStringList{qtText(duruzivoza::ByteCountText::numericFile(16LL << 30)), "Test OS 6.1"}));
    EXPECT_FALSE(card->accessibleName().isEmpty());
}

TEST(StatusGrid, TheOnlyWatcherComesBackToPendingFiguresAndEmptyCharts) {
    GridRun run;
    EXPECT_EQ(run.clock.watchers(), 0);
    run.grid->show();
    settle();
    EXPECT_EQ(run.clock.watchers(), 1);
    run.advanceTo(1250ms);
    // Shows that a figure and a history had arrived, so that finding them gone after the hide
    // means something.
    EXPECT_NE(GaugeCard::figureText(run.grid->card(Kind::memory)->gauge()), " ");
    EXPECT_FALSE(run.grid->card(Kind::memory)->history().empty());

    // Leaving the screen lets the clock go at once.
    run.grid->hide();
    settle();
    EXPECT_EQ(run.clock.watchers(), 0);
    EXPECT_FALSE(run.clock.isRunning());
    // Figures and histories are both cleared, so a later show cannot flash old values.
    for (const auto kind : MenuGauge::allKinds) {
        EXPECT_EQ(GaugeCard::figureText(run.grid->card(kind)->gauge()), " ");
        EXPECT_TRUE(run.grid->card(kind)->history().empty());
    }

    // Back on screen: pending and empty until the first sample lands.
    run.grid->show();
    // Checked without running events: the grid registers with the clock within show itself.
    EXPECT_EQ(run.clock.watchers(), 1);
    EXPECT_EQ(GaugeCard::figureText(run.grid->card(Kind::processor)->gauge()), " ");
    EXPECT_TRUE(run.grid->card(Kind::processor)->history().empty());
    ASSERT_TRUE(runUntil([&] { return !run.grid->card(Kind::memory)->history().empty(); }));
}

TEST(GaugeCard, NewUserAnUnreadableFigureSaysWhyOnWrappedLinesInTheChartsRoom) {
    // A long reason (German says it at length) in a narrow card: it takes
    // the chart's room, wrapped, instead of one cut line at the foot.
    const auto unreadable = gauge(Kind::graphics, GaugeFigure::unreadable(),
                                  "Dieser Wert konnte nicht gelesen werden, auch nicht beim "
                                  "zweiten Versuch mit dem Grafiktreiber.");
    // Painted straight into an image at one pixel per point, without a widget, so the width is
    // exactly 200 and the screen's scale plays no part.
    const QRectF card(0, 0, 200, GaugeCard::cardHeight());
    QImage image(card.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        GaugeCard::paint(painter, card, unreadable, {}, QLocale(QLocale::German), Qt::LeftToRight);
    }
    const QRect chart = GaugeCard::chartRect(card).toAlignedRect();
    // One pixel in from the chart's top right corner serves as the background colour to compare
    // against.
    const QRgb paper = image.pixel(chart.right() - 1, chart.top() + 1);
    std::set<int> inkedRows;
    for (int y = chart.top(); y <= chart.bottom(); ++y) {
        for (int x = chart.left(); x <= chart.right(); ++x) {
            // Only a clear difference in grey counts as ink, which leaves out faint edge
            // smoothing. One such pixel is enough for a row, hence the break.
            if (std::abs(qGray(image.pixel(x, y)) - qGray(paper)) > 60) {
                inkedRows.insert(y);
                break;
            }
        }
    }
    // The rows are counted, not the pixels, because one long line cut at the card's edge could
    // have plenty of ink but few rows.
    EXPECT_GT(inkedRows.size(), 12u) << "more than one line of words in the chart's room";
}

} // namespace
