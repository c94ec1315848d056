// The overview's live gauge row and traffic card: what they show, where they
// lead, and that they keep their models sampling only while they are seen.
#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/PanelFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Store/Network/NetworkModelFixture.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkStandIn.h"
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Readings/GaugeCard.h"
#include "Live/Live.h"
#include "Store/Overview/RateText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using Kind = MenuGauge::Kind;
using duruzivoza::L;

namespace {

// A section in a window of its own, with a second page to switch to.
struct LiveStage {
    QWidget window;
    QWidget* other = new QWidget;

    explicit LiveStage(QWidget* section) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(section);
        layout->addWidget(other);
        other->hide();
        window.resize(800, 500);
    }
};

std::vector<Kind> kindsOf(const OverviewGauges& row) {
    std::vector<Kind> kinds;
    for (const auto& gauge : row.gauges()) {
        kinds.push_back(gauge.id);
    }
    return kinds;
}

} // namespace

TEST(OverviewGauges, CardsWordTheirFiguresAndFeetLikeTheGauges) {
    MenuGauge gauge;
    gauge.figure = GaugeFigure::stated("42 %");
    EXPECT_EQ(GaugeCard::figureText(gauge), QStringLiteral("42 %"));
    EXPECT_EQ(GaugeCard::footText(gauge), QStringLiteral(" "));
    gauge.detail = "8 cores";
    EXPECT_EQ(GaugeCard::footText(gauge), QStringLiteral("8 cores"));
    gauge.figure = GaugeFigure::pending();
    gauge.detail.reset();
    EXPECT_EQ(GaugeCard::figureText(gauge), QStringLiteral(" "));
    gauge.figure = GaugeFigure::unreadable();
    gauge.detail = L("gauge.unreadable");
    EXPECT_EQ(GaugeCard::figureText(gauge), QStringLiteral("?"));
    EXPECT_EQ(GaugeCard::footText(gauge), qtText(L("gauge.unreadable")));
    gauge.figure = GaugeFigure::rates(RateText(2048), RateText(512));
    EXPECT_EQ(GaugeCard::figureText(gauge), qtText(RateText(2048).text));
    EXPECT_EQ(GaugeCard::footText(gauge), QStringLiteral("\u2191 ") + qtText(RateText(512).text));
}

TEST(OverviewGauges, AMachineWithoutBatteryHasThreeCardsAndEveryCardOpensTheMemoryTab) {
    PanelFixture f;
    auto* row = new OverviewGauges(f.clock, f.windowState, f.timers);
    LiveStage stage(row);
    // Before the first sample nothing is known, not even whether there is a battery.
    EXPECT_EQ(kindsOf(*row), OverviewGauges::kinds());
    for (std::size_t index = 0; index < row->gauges().size(); ++index) {
        EXPECT_EQ(GaugeCard::figureText(row->gauges()[index]), QStringLiteral(" ")) << "pending before sampling";
        EXPECT_TRUE(row->history(index).empty());
    }
    stage.window.show();
    ASSERT_TRUE(runUntil([&] { return f.clock.watchers() == 1; }));
    f.advanceTo(0ms);
    f.advanceTo(250ms);
    f.advanceTo(1250ms);
    ASSERT_TRUE(runUntil([&] { return row->gauges()[0].figure.kind == GaugeFigure::Case::stated; }));
    EXPECT_FALSE(row->history(0).empty()) << "the processor's chart fills";
    EXPECT_EQ(kindsOf(*row), (std::vector<Kind>{Kind::processor, Kind::memory, Kind::graphics}));
    EXPECT_TRUE(row->buttonName(0).startsWith(qtText(row->gauges()[0].title)));

    // Cards side by side, 12 points apart, in the row's width.
    const QRectF first = row->buttonRect(0);
    const QRectF second = row->buttonRect(1);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), OverviewGauges::spacing);
    EXPECT_NEAR(row->buttonRect(2).right(), row->width(), 0.5) << "three cards fill the row";
    EXPECT_FALSE(row->isGliding()) << "the battery's going re-lays the row at once";
    EXPECT_EQ(row->shownRect(2), row->buttonRect(2));
    EXPECT_EQ(row->height(), static_cast<int>(std::ceil(row->cardHeight())));

    // The graphics card by the pointer, the processor card by the keyboard.
    f.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    f.windowState.setFocus(ScreenFocus{"cache", "cache.group.xcode"});
    QTest::mouseClick(row, Qt::LeftButton, {}, row->buttonRect(2).center().toPoint());
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    EXPECT_FALSE(f.windowState.focus().has_value());
    f.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    row->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(row->focusedButton(), std::optional<std::size_t>(0));
    EXPECT_EQ(row->accessibleName(), row->buttonName(0));
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    f.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(f.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
}

TEST(OverviewGauges, WatchesOnlyWhileSeen) {
    PanelFixture f;
    auto* row = new OverviewGauges(f.clock, f.windowState, f.timers);
    LiveStage stage(row);
    stage.window.show();
    ASSERT_TRUE(runUntil([&] { return f.clock.isRunning(); }));
    EXPECT_EQ(f.clock.watchers(), 1);

    // Another tab: the row leaves the screen and the clock stops at once.
    row->hide();
    stage.other->show();
    EXPECT_EQ(f.clock.watchers(), 0);
    EXPECT_FALSE(f.clock.isRunning());
    EXPECT_TRUE(f.clock.history().empty());
    stage.other->hide();
    row->show();
    ASSERT_TRUE(runUntil([&] { return f.clock.watchers() == 1; }));

    // A hidden window keeps sampling through the grace, and coming back
    // within it keeps the one start.
    stage.window.showMinimized();
    ASSERT_TRUE(runUntil([&] { return !row->watching().gate().isWindowVisible(); }));
    f.advanceTo(29s);
    EXPECT_EQ(f.clock.watchers(), 1);
    stage.window.showNormal();
    ASSERT_TRUE(runUntil([&] { return row->watching().gate().isWindowVisible(); }));
    f.advanceTo(90s);
    EXPECT_EQ(f.clock.watchers(), 1) << "no second start, no stop";
    EXPECT_TRUE(f.clock.isRunning());

    // Hidden for 30 s: it stops.
    stage.window.showMinimized();
    ASSERT_TRUE(runUntil([&] { return !row->watching().gate().isWindowVisible(); }));
    f.advanceTo(90s + VisibilityGate::grace);
    EXPECT_EQ(f.clock.watchers(), 0);
    EXPECT_FALSE(f.clock.isRunning());
}

// The traffic card

namespace {

struct FlowStage {
    ModuleFixture module;
    NetworkModelFixture network{exampleOwners()};
    OverviewFlow* flow = new OverviewFlow(network.model, module.windowState, module.timers);
    LiveStage stage{flow};

    FlowStage() {
        network.paths = {{1, "/usr/bin/browser"}, {2, "/usr/bin/ssh"}};
        stage.window.show();
        settle();
        network.finishLoads();
    }

    void feed() {
        const std::vector<duruzivoza::ProcessTraffic> first{
            process(1, "browser", {test::flow("203.0.113.5", 443, 1000)}),
            process(2, "ssh", {test::flow("203.0.113.9", 22, 500)})};
        network.deliver(first, 1);
        auto second = first;
        second[0].flows[0].bytesIn = 3000;
        second[0].bytesIn = 3000;
        network.deliver(second, 2);
        settle();
    }
};

} // namespace

TEST(OverviewFlow, WaitsThenShowsTheDiagramOrTheFailureAndOpensTheNetworkTab) {
    FlowStage s;
    auto* flow = s.flow;
    ASSERT_EQ(s.network.sources.size(), 1u) << "watching while seen";
    EXPECT_FALSE(flow->showsDiagram());
    EXPECT_TRUE(flow->diagram()->isHidden());
    EXPECT_FALSE(flow->standIn()->isHidden());
    EXPECT_EQ(flow->standIn()->text(), qtText(L("network.waiting")));
    EXPECT_TRUE(flow->ratesText().isEmpty()) << "no rates before a sample";
    EXPECT_EQ(flow->accessibleName(), qtText(L("tab.network")));

    s.feed();
    ASSERT_TRUE(flow->showsDiagram());
    EXPECT_FALSE(flow->diagram()->isHidden());
    EXPECT_TRUE(flow->standIn()->isHidden());
    EXPECT_FALSE(flow->diagram()->applications().empty());
    EXPECT_EQ(flow->ratesText(), qtText(RateText::pair(s.network.model.rateIn(), s.network.model.rateOut())));
    EXPECT_EQ(flow->accessibleName(), qtText(L("tab.network")) + QStringLiteral(", ") + flow->ratesText());

    // A click on the diagram reaches the card: the network tab, no selection.
    s.module.windowState.setFocus(ScreenFocus{"cache", "cache.group.xcode"});
    ASSERT_FALSE(flow->diagram()->leftNodes().empty());
    auto* node = flow->diagram()->leftNodes().front();
    const QPoint onNode = node->mapTo(flow, node->rect().center());
    EXPECT_EQ(flow->childAt(onNode), nullptr) << "the diagram lets the pointer through";
    QTest::mouseClick(flow, Qt::LeftButton, {}, onNode);
    EXPECT_EQ(s.module.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::network));
    EXPECT_FALSE(s.module.windowState.focus().has_value());
    EXPECT_FALSE(flow->diagram()->selection().has_value());

    // Return and Space press the card.
    s.module.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    flow->setFocus();
    EXPECT_EQ(flow->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(flow, Qt::Key_Return);
    EXPECT_EQ(s.module.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::network));
    s.module.windowState.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    QTest::keyClick(flow, Qt::Key_Space);
    EXPECT_EQ(s.module.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::network));

    // A failure after samples: the failure text, as plain text, in place of the diagram.
    s.network.sources.back()->onFailure("reader <b>broke</b>");
    settle();
    EXPECT_FALSE(flow->showsDiagram());
    EXPECT_TRUE(flow->diagram()->isHidden());
    EXPECT_TRUE(flow->standIn()->text().contains(QStringLiteral("reader <b>broke</b>")));
    EXPECT_EQ(flow->standIn()->text(), qtText(*s.network.model.failure()));
    EXPECT_EQ(flow->standIn()->textFormat(), Qt::PlainText);
    EXPECT_EQ(flow->standIn()->colour(), Brand::failure());
}

TEST(OverviewFlow, StopsWatchingWhenAnotherTabShowsAndWhenTakenApart) {
    FlowStage s;
    ASSERT_EQ(s.network.sources.size(), 1u);
    EXPECT_EQ(s.network.sources.back()->stops, 0);
    s.flow->hide();
    s.stage.other->show();
    EXPECT_EQ(s.network.sources.back()->stops, 1) << "at once";
    s.flow->show();
    settle();
    s.network.finishLoads();
    ASSERT_EQ(s.network.sources.size(), 2u);
    delete s.flow;
    EXPECT_EQ(s.network.sources.back()->stops, 1);
}

// The real clock and sampler, reading this machine's /proc.
TEST(OverviewGauges, RealReadingsFillTheProcessorCardAndLeavingTheTabLeavesTheClockUnwatched) {
    ModuleFixture module;
    LiveGaugeClock clock(std::make_unique<duruzivoza::LiveReadingSampler>(duruzivoza::Live::readingProbe()),
                         Timers::live());
    auto* row = new OverviewGauges(clock, module.windowState, Timers::live());
    LiveStage stage(row);
    stage.window.show();
    ASSERT_TRUE(runUntil([&] { return clock.watchers() == 1; }));
    ASSERT_FALSE(row->gauges().empty());
    ASSERT_EQ(row->gauges()[0].id, Kind::processor);
    // The first sample has no earlier mark to measure against; the second does.
    ASSERT_TRUE(runUntil([&] { return row->gauges()[0].figure.kind == GaugeFigure::Case::stated; }));
    EXPECT_NE(GaugeCard::figureText(row->gauges()[0]).trimmed(), QString());
    row->hide();
    stage.other->show();
    EXPECT_EQ(clock.watchers(), 0);
    EXPECT_FALSE(clock.isRunning());
}
