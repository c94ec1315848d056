/*
 * Drives a network tab over a model with fake traffic sources and reads back what its widgets show
 * while waiting, with traffic, without traffic and after a failure. Samples go in through the
 * network fixture's deliver, and settle must run before visible state is read, because the widgets
 * follow through the event loop. A selection can come from the tab, the diagram or a mouse press
 * on a row, and the tests check that list, chip and diagram agree on it. The last tests need no
 * tab: they check row texts, rate rounding and spark line geometry directly.
 */
#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Store/Network/NetworkModelFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Interface/Network/NetworkTabView.h"
#include "Interface/Readings/SparkLine.h"
#include "Store/Overview/RateText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <limits>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using Application = NetworkModel::Application;

namespace {

// A tab over a model on fake sources; the example owner table names
// 203.0.113.0/24, private addresses are the local network.
struct Tab {
    ModuleFixture fixture;
    NetworkModelFixture network{exampleOwners()};
    // Declared last so that it is destroyed first, before the store, timers and model it was built
    // on.
    std::unique_ptr<NetworkTabView> view;

    Tab() {
        // Ids 1 and 2 are the processes feed sends traffic for; 3 has a path but no traffic in
        // these tests.
        network.paths = {{1, "/usr/bin/browser"}, {2, "/usr/bin/ssh"}, {3, "/usr/sbin/resolved"}};
        ActivityClock clock(fixture.timers);
        view =
            std::make_unique<NetworkTabView>(fixture.store, fixture.windowState, network.model, clock, fixture.timers);
        view->resize(1000, 800);
        // Showing the tab is what registers it as a watcher of the model, and hiding it takes that
        // back, so each test starts with one watcher and a started source.
        view->show();
        settle();
        network.finishLoads();
    }

    // Handlers run in the first pass may post further events; the second pass picks those up
    // before a test looks at the widgets.
    void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Two samples: the second gives rates.
    void feed(double seconds = 1) {
        // The first sample is stamped with seconds and the second one later, so a tab that already
        // has samples needs a later start: after samples at 1 and 2, the next feed begins at 3.
        const std::vector<duruzivoza::ProcessTraffic> first{
            process(1, "browser", {flow("203.0.113.5", 443, 1000), flow("192.168.1.1", 53, 100)}),
            process(2, "ssh", {flow("203.0.113.9", 22, 500)})};
        network.deliver(first, seconds);
        auto second = first;
        // The process total is a field of its own and has to be raised together with its flow:
        // 3000 + 100 = 3100. The browser thus gains 2000 bytes within one second while ssh stays
        // at 500.
        second[0].flows[0].bytesIn = 3000;
        second[0].bytesIn = 3100;
        network.deliver(second, seconds + 1);
        settle();
    }

    // Names come in row order, so comparisons with this result check the order as well as the
    // filter.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& application : view->list()->rows().listed()) {
            names.push_back(application.name);
        }
        return names;
    }

    // The row counts within the list as filtered at that moment. The click goes to the viewport
    // because an item view takes its mouse events there and visualRect is in viewport coordinates;
    // the list must be on screen for the rectangle to be usable.
    void pressRow(int row) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                          view->list()->visualRect(view->list()->rows().index(row)).center());
        settle();
    }
};

// Companies are selected by their displayed name, so the expected value is passed through
// displayName and not written out as a literal.
std::string exampleCompany() { return duruzivoza::NetworkOwners::displayName(64500, "EXAMPLE Example Networks"); }

TEST(NetworkTabView, StandsInUntilTheFirstSampleAndForAFailure) {
    Tab tab;
    EXPECT_EQ(tab.network.model.watchers(), 1);
    // Stops the test here, since calling back on an empty container is undefined.
    ASSERT_FALSE(tab.network.sources.empty());
    EXPECT_EQ(tab.network.sources.back()->starts, 1);
    EXPECT_FALSE(tab.view->showsContent());
    EXPECT_TRUE(tab.view->standIn()->isVisible());
    EXPECT_EQ(tab.view->standIn()->text(), qtText(L("network.waiting")));
    // Either answer will do: a font can ask for monospace through its style hint without having
    // the fixed-pitch flag set.
    EXPECT_TRUE(tab.view->standIn()->font().fixedPitch() ||
                tab.view->standIn()->font().styleHint() == QFont::Monospace);
    EXPECT_EQ(tab.view->standIn()->colour(), Brand::secondaryLabel());

    tab.feed();
    EXPECT_TRUE(tab.view->showsContent());
    EXPECT_FALSE(tab.view->standIn()->isVisible());
    EXPECT_TRUE(tab.view->downloadCard()->isVisible());
    EXPECT_EQ(tab.view->downloadCard()->rate(), NetworkRateCard::shownRate(tab.network.model.rateIn()));
    // The counters of ssh do not move between the two samples, yet it stays listed: a row needs a
    // connection, not a rate.
    EXPECT_EQ(tab.listedNames(), (std::vector<std::string>{"browser", "ssh"}));

    tab.network.sources.back()->onFailure("the reader broke");
    tab.settle();
    EXPECT_FALSE(tab.view->showsContent());
    EXPECT_TRUE(tab.view->standIn()->isVisible());
    // Must hold before the failure is dereferenced below.
    ASSERT_TRUE(tab.network.model.failure());
    EXPECT_TRUE(tab.view->standIn()->text().contains(QStringLiteral("the reader broke")));
    EXPECT_EQ(tab.view->standIn()->text(), qtText(*tab.network.model.failure()));
    EXPECT_EQ(tab.view->standIn()->colour(), Brand::failure());
    // The message is text handed in by the source. With Qt's automatic format, one that looks like
    // markup would be rendered as markup instead of being shown literally.
    EXPECT_EQ(tab.view->standIn()->textFormat(), Qt::PlainText);
}

// Samples with no traffic: the flow and list cards say what they wait for
// instead of standing empty; the first traffic replaces the words.
TEST(NetworkTabView, EmptyCardsSayWhatTheyWaitFor) {
    Tab tab;
    tab.network.deliver({}, 1);
    tab.network.deliver({}, 2);
    tab.settle();
    ASSERT_TRUE(tab.view->showsContent());
    EXPECT_TRUE(tab.view->flowEmptyText()->isVisible());
    EXPECT_EQ(tab.view->flowEmptyText()->text(), qtText(L("network.flow.empty")));
    EXPECT_FALSE(tab.view->diagram()->isVisible());
    EXPECT_TRUE(tab.view->listEmptyText()->isVisible());
    EXPECT_EQ(tab.view->listEmptyText()->text(), qtText(L("network.apps.empty")));

    tab.feed(3);
    EXPECT_FALSE(tab.view->flowEmptyText()->isVisible());
    EXPECT_FALSE(tab.view->listEmptyText()->isVisible());
    EXPECT_TRUE(tab.view->diagram()->isVisible());
    EXPECT_TRUE(tab.view->list()->isVisible());
}

TEST(NetworkTabView, ACompanyFiltersTheListUntilItsChipIsPressed) {
    Tab tab;
    tab.feed();
    EXPECT_FALSE(tab.view->filterChip()->isVisible());

    tab.view->setSelection(NetworkSelection::ofCompany(L("network.owner.local")));
    tab.settle();
    EXPECT_EQ(tab.listedNames(), (std::vector<std::string>{"browser"}));
    ASSERT_TRUE(tab.view->filterChip()->isVisible());
    EXPECT_EQ(tab.view->filterChip()->text(), qtText(L("network.filter.company", L("network.owner.local"))));
    // Qt renders a tooltip that looks like markup as rich text, so the tip is stored escaped and
    // the comparison has to escape too.
    EXPECT_EQ(tab.view->filterChip()->toolTip(), qtText(L("network.filter.clear")).toHtmlEscaped());

    tab.view->setSelection(NetworkSelection::ofCompany(exampleCompany()));
    tab.settle();
    EXPECT_EQ(tab.listedNames(), (std::vector<std::string>{"browser", "ssh"}));

    // A name no application talks to: an empty list, the chip stays.
    tab.view->setSelection(NetworkSelection::ofCompany("Nobody"));
    tab.settle();
    EXPECT_TRUE(tab.listedNames().empty());
    // The list asks for height according to its rows, so without rows it takes up no space in the
    // card.
    EXPECT_EQ(tab.view->list()->sizeHint().height(), 0);
    EXPECT_TRUE(tab.view->filterChip()->isVisible());

    QTest::mouseClick(tab.view->filterChip(), Qt::LeftButton);
    tab.settle();
    EXPECT_EQ(tab.view->selection(), std::nullopt);
    EXPECT_FALSE(tab.view->filterChip()->isVisible());
    EXPECT_EQ(tab.listedNames(), (std::vector<std::string>{"browser", "ssh"}));
}

TEST(NetworkTabView, ARowSelectsItsApplicationAndASecondPressClears) {
    Tab tab;
    tab.feed();
    // The ids are taken in row order while the list is unfiltered, so they belong to rows 0 and 1
    // as pressRow counts them.
    const std::string browser = tab.view->list()->rows().listed()[0].id;
    const std::string ssh = tab.view->list()->rows().listed()[1].id;

    tab.pressRow(0);
    EXPECT_EQ(tab.view->selection(), NetworkSelection::ofApplication(browser));
    EXPECT_TRUE(tab.view->list()->rows().isSelected(0));
    EXPECT_FALSE(tab.view->list()->rows().isSelected(1));
    tab.pressRow(0);
    EXPECT_EQ(tab.view->selection(), std::nullopt);

    // Highlighted through a flow: the press selects the application.
    tab.view->setSelection(NetworkSelection::ofFlow(ssh, exampleCompany()));
    tab.settle();
    EXPECT_TRUE(tab.view->list()->rows().isSelected(1));
    // Row 1 is already highlighted, yet this press does not clear it. A press clears when the
    // application itself is the selection; a flow of that application counts as a different
    // selection and is replaced.
    tab.pressRow(1);
    EXPECT_EQ(tab.view->selection(), NetworkSelection::ofApplication(ssh));

    // A row pressed under a company filter ends the filter.
    tab.view->setSelection(NetworkSelection::ofCompany(L("network.owner.local")));
    tab.settle();
    tab.pressRow(0);
    EXPECT_EQ(tab.view->selection(), NetworkSelection::ofApplication(browser));
    // Selecting an application highlights a row without filtering, so ssh is back in the list.
    EXPECT_EQ(tab.listedNames().size(), 2u);
}

TEST(NetworkTabView, TheDiagramSharesTheSelectionAndDropsAStaleOne) {
    Tab tab;
    tab.feed();
    ASSERT_EQ(tab.view->diagram()->applications(), tab.network.model.applications());
    // There is no settle before the checks: a selection made in the diagram has to reach the tab,
    // the list and the chip within this call.
    tab.view->diagram()->setSelection(NetworkSelection::ofCompany(L("network.owner.local")));
    EXPECT_EQ(tab.view->selection(), NetworkSelection::ofCompany(L("network.owner.local")));
    EXPECT_EQ(tab.listedNames(), (std::vector<std::string>{"browser"}));
    EXPECT_TRUE(tab.view->filterChip()->isVisible());

    // The other direction: a press in the list has to reach the diagram.
    tab.pressRow(0);
    EXPECT_EQ(tab.view->diagram()->selection(), tab.view->selection());

    // The browser stops talking: a later sample without it drops the selection.
    tab.network.deliver({process(2, "ssh", {flow("203.0.113.9", 22, 900)})}, 3);
    tab.settle();
    // Tab and diagram have to lose the selection together, or the diagram would go on highlighting
    // an application that is gone from the sample.
    EXPECT_EQ(tab.view->selection(), std::nullopt);
    EXPECT_EQ(tab.view->diagram()->selection(), std::nullopt);
}

// The model counts its watchers and stops the source when the last one leaves. Hiding the tab
// takes the count from 2 to 1 with no stop and the sample kept; the stopWatching call takes it to
// 0 and gives the one stop.
TEST(NetworkTabView, ASecondWatcherKeepsTheModelWhenTheTabGoes) {
    Tab tab;
    tab.feed();
    tab.network.model.startWatching();
    EXPECT_EQ(tab.network.model.watchers(), 2);
    tab.view->hide();
    tab.settle();
    EXPECT_EQ(tab.network.model.watchers(), 1);
    EXPECT_EQ(tab.network.sources.back()->stops, 0);
    EXPECT_TRUE(tab.network.model.hasSample());

    tab.network.model.stopWatching();
    EXPECT_EQ(tab.network.sources.back()->stops, 1);
    // Back on screen: waiting again until the next sample.
    tab.view->show();
    tab.settle();
    tab.network.finishLoads();
    EXPECT_EQ(tab.network.model.watchers(), 1);
    EXPECT_FALSE(tab.view->showsContent());
    EXPECT_EQ(tab.view->standIn()->text(), qtText(L("network.waiting")));
}

// Sets just the id of each destination, so the row text expected below has to be built from ids:
// Co0, Co1 and so on.
Application withDestinations(std::size_t count) {
    Application application;
    application.id = "name:tool";
    application.name = "tool";
    for (std::size_t i = 0; i < count; ++i) {
        NetworkModel::Destination destination;
        destination.id = "Co" + std::to_string(i);
        application.destinations.push_back(destination);
    }
    return application;
}

// Up to three destinations are named and the rest are counted: 4 gives three names and 1 more, 9
// gives three names and 6 more.
TEST(NetworkApplicationList, RowTextsAndIcons) {
    EXPECT_EQ(NetworkApplicationList::destinationsText(withDestinations(0)), L("network.row.no_connections"));
    EXPECT_EQ(NetworkApplicationList::destinationsText(withDestinations(1)), "Co0");
    EXPECT_EQ(NetworkApplicationList::destinationsText(withDestinations(3)), "Co0 \u00B7 Co1 \u00B7 Co2");
    EXPECT_EQ(NetworkApplicationList::destinationsText(withDestinations(4)),
              L("network.row.destinations.more", "Co0 \u00B7 Co1 \u00B7 Co2", 1));
    EXPECT_EQ(NetworkApplicationList::destinationsText(withDestinations(9)),
              L("network.row.destinations.more", "Co0 \u00B7 Co1 \u00B7 Co2", 6));

    // Fields are added one after another and none is taken back, which shows the precedence: a
    // bundle path outranks the system flag, which outranks the plain terminal symbol. With a
    // bundle path there is no symbol name at all.
    auto application = withDestinations(1);
    EXPECT_EQ(NetworkApplicationList::symbolFor(application), "terminal");
    application.isSystem = true;
    EXPECT_EQ(NetworkApplicationList::symbolFor(application), "gearshape.2");
    application.bundlePath = "/opt/Tool.app";
    EXPECT_EQ(NetworkApplicationList::symbolFor(application), std::nullopt);

    application.bytesIn = 0;
    application.bytesOut = 2048;
    EXPECT_EQ(NetworkApplicationList::totalsText(application),
              L("network.row.total", duruzivoza::ByteCountText::numericFile(0),
                duruzivoza::ByteCountText::numericFile(2048)));
}

TEST(NetworkRateCard, ShowsTheWholeBytesPerSecond) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Fractions are cut off, not rounded, so 1023.9 shows 1023. Values without a 64-bit integer
    // equivalent show 0: NaN, the infinities and 1e19, which is above the largest int64 of about
    // 9.2e18. Converting those directly would be undefined behaviour.
    for (const auto& [rate, shown] : std::vector<std::pair<double, std::int64_t>>{
             {1023.9, 1023}, {0, 0}, {0.99, 0}, {nan, 0}, {infinity, 0}, {-infinity, 0}, {1e19, 0}, {-1e19, 0}}) {
        EXPECT_EQ(NetworkRateCard::shownRate(rate), shown) << rate;
    }
    NetworkRateCard card(QStringLiteral("down"), QStringLiteral("arrow.down"));
    card.setRate(1023.9, {1, 2, 3});
    EXPECT_EQ(card.rate(), 1023);
    EXPECT_EQ(card.sparkLine()->values(), (std::vector<double>{1, 2, 3}));
}

// A value's height is its share of the scale times nine tenths of the frame, plus 1 point. The
// scale is the largest value but at least 1, so two values of 0.5 are drawn at 0.45 of the height
// and not at the top.
TEST(SparkLine, ScalesToTheLargestValueAtNineTenths) {
    const QRectF frame(0, 0, 100, 30);
    // One value is one point: nothing to see, the line needs two.
    EXPECT_EQ(SparkLine::points({5}, frame).size(), 1u);
    // In a frame 30 high these land at y = 29, 15.5 and 2: 50 of 100 gives 0.45 * 30 = 13.5 and 30
    // - 13.5 - 1 = 15.5. The x positions are spread evenly over the width, which puts the middle
    // one at 50.
    const auto points = SparkLine::points({0, 50, 100}, frame);
    ASSERT_EQ(points.size(), 3u);
    // Zero lies 1 point above the bottom; the largest value a tenth below the top, less 1.
    EXPECT_DOUBLE_EQ(points[0].y(), 30 - 1);
    EXPECT_DOUBLE_EQ(points[1].x(), 50);
    EXPECT_DOUBLE_EQ(points[1].y(), 30 - 0.45 * 30 - 1);
    EXPECT_DOUBLE_EQ(points[2].y(), 30 - 0.9 * 30 - 1);
    // Values at most 1 keep a scale of 1.
    EXPECT_DOUBLE_EQ(SparkLine::points({0.5, 0.5}, frame)[0].y(), 30 - 0.45 * 30 - 1);
}

} // namespace
