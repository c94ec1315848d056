/*
 * Exercises the side panel that details a network selection: its expandable destination rows, the
 * rows of gathered nodes, the copying of addresses and the motion of opening and closing. Each
 * test builds a Panel from small made-up applications, acts on its list by mouse or keyboard, and
 * reads the model, the list and the parts around it. The panel reports picks through a callback
 * and takes its selection and figures from outside by setValues, so the tests play the owner's
 * part. The motion tests replace the live timers with fake ones, to read values part of the way
 * through.
 */
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

using namespace deruzev;
using duruzivoza::L;
using Application = NetworkModel::Application;
using Destination = NetworkModel::Destination;
using Endpoint = NetworkModel::Endpoint;

namespace {

// Every endpoint gets the destination's full byte count, not a share of it: a destination of 900
// with two addresses has two endpoints of 900 each. Do not expect the endpoints to add up to their
// destination.
Destination destination(std::string id, std::int64_t bytes, std::vector<std::string> addresses) {
    Destination made;
    made.id = std::move(id);
    made.bytesIn = bytes;
    made.connections = 1;
    for (auto& address : addresses) {
        Endpoint endpoint;
        endpoint.address = std::move(address);
        endpoint.port = 443;
        endpoint.bytesIn = bytes;
        endpoint.connections = 1;
        made.endpoints.push_back(std::move(endpoint));
    }
    return made;
}

Application application(std::string name, std::vector<Destination> destinations) {
    Application made;
    // The id is the name with a prefix, so selections must say "name:browser", not "browser". It
    // is built first because the next line moves the name away.
    made.id = "name:" + name;
    made.name = std::move(name);
    // Adds up the destinations before they are moved into the result; browser with 900 and 100
    // gets 1000.
    for (const auto& d : destinations) {
        made.bytesIn += d.bytesIn;
    }
    made.destinations = std::move(destinations);
    return made;
}

// Holds the panel together with what it was given and what it reported. The callback captures
// `this`, so a Panel must stay where it was built, and `selected` is declared before `detail` so
// that it outlives the widget that writes to it.
struct Panel {
    std::vector<Application> applications;
    std::vector<NetworkSelection> selected;
    std::unique_ptr<NetworkSelectionDetail> detail;

    Panel(NetworkSelection selection, std::vector<Application> apps, Timers& timers = Timers::live())
        : applications(std::move(apps)) {
        // The layout is worked out from the same applications that are passed beside it; the two
        // must always belong together, here and in setValues.
        detail = std::make_unique<NetworkSelectionDetail>(
            selection, applications, NetworkFlowLayout(applications),
            [this](const NetworkSelection& s) { selected.push_back(s); }, timers);
        detail->resize(296, 500);
        detail->show();
        // Lets the pending show and layout events run, since clicks are aimed at row rectangles
        // that have to be in place.
        QApplication::processEvents();
    }

    // Plays the arrival of a new sample: the selection stays as it is and only the applications
    // and their layout are replaced.
    void sample(std::vector<Application> apps) {
        applications = std::move(apps);
        detail->setValues(detail->selection(), applications, NetworkFlowLayout(applications));
        QApplication::processEvents();
    }

    NetworkDetailList& list() { return *detail->list(); }
    // Asks for a fresh index each time, because a sample can put another destination at the same
    // row.
    QModelIndex row(int at) { return list().rows().index(at, 0); }
    void click(const QModelIndex& index) {
        // Item views receive their mouse events on the viewport, and visualRect is in the
        // viewport's coordinates, so the click goes there. The row has to be visible to have a
        // rectangle to hit.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(index).center());
    }
};

// The open state belongs to a destination, not to a row number: it survives new figures, moves
// along when rows are added above, and is forgotten when the destination leaves.
TEST(NetworkSelectionDetail, AnAccordionOpensOnAClickAndStaysOpenAcrossASample) {
    Panel panel(NetworkSelection::ofApplication("name:browser"),
                {application("browser", {destination("Alpha", 900, {"192.0.2.1", "192.0.2.2"}),
                                         destination("Beta", 100, {"198.51.100.7"})})});
    auto& rows = panel.list().rows();
    ASSERT_EQ(rows.rowCount(), 2);
    const QModelIndex alpha = panel.row(0);
    EXPECT_FALSE(panel.list().isExpanded(alpha));
    EXPECT_EQ(rows.data(alpha, Qt::ToolTipRole).toString(), qtText(L("network.detail.endpoints.show")));
    // The endpoints are in the model even while the row is closed; opening only changes what the
    // list shows.
    EXPECT_EQ(rows.rowCount(alpha), 2);

    panel.click(alpha);
    EXPECT_TRUE(panel.list().isExpanded(alpha));
    EXPECT_EQ(rows.data(alpha, Qt::ToolTipRole).toString(), qtText(L("network.detail.endpoints.hide")));
    // Endpoint rows sit indented under it.
    const QModelIndex first = rows.index(0, 0, alpha);
    EXPECT_EQ(rows.endpointOf(first)->address, "192.0.2.1");

    // The same destinations with new figures, then a new endpoint and a new destination first.
    panel.sample({application("browser", {destination("Alpha", 1900, {"192.0.2.1", "192.0.2.2"}),
                                          destination("Beta", 100, {"198.51.100.7"})})});
    EXPECT_TRUE(panel.list().isExpanded(panel.row(0)));
    // The row took the new figure while staying open, so the sample did reach it and was not
    // merely ignored.
    EXPECT_EQ(panel.list().rows().entryOf(panel.row(0))->row.bytesIn, 1900);
    panel.sample({application("browser", {destination("Gamma", 5000, {"203.0.113.9"}),
                                          destination("Alpha", 1900, {"192.0.2.1", "192.0.2.2", "192.0.2.3"}),
                                          destination("Beta", 100, {"198.51.100.7"})})});
    EXPECT_FALSE(panel.list().isExpanded(panel.row(0)));
    // Gamma pushed Alpha from row 0 to row 1 and the open state went with it. Had it been kept by
    // row, Gamma would now be open.
    EXPECT_TRUE(panel.list().isExpanded(panel.row(1)));
    EXPECT_FALSE(panel.list().isExpanded(panel.row(2)));
    EXPECT_EQ(rows.rowCount(panel.row(1)), 3);

    // Alpha leaves the list and comes back closed.
    panel.sample({application("browser", {destination("Beta", 100, {"198.51.100.7"})})});
    // Two samples are needed: the first, without Alpha, makes the list forget that it was open,
    // and the second brings it back.
    panel.sample({application("browser", {destination("Alpha", 10, {"192.0.2.1"})})});
    EXPECT_FALSE(panel.list().isExpanded(panel.row(0)));

    // Clicking again closes; the keyboard toggles as well.
    panel.click(panel.row(0));
    EXPECT_TRUE(panel.list().isExpanded(panel.row(0)));
    panel.click(panel.row(0));
    EXPECT_FALSE(panel.list().isExpanded(panel.row(0)));
    panel.list().setCurrentIndex(panel.row(0));
    QTest::keyClick(&panel.list(), Qt::Key_Space);
    EXPECT_TRUE(panel.list().isExpanded(panel.row(0)));

    // Another selection starts closed.
    panel.detail->setValues(NetworkSelection::ofCompany("Alpha"), panel.applications,
                            NetworkFlowLayout(panel.applications));
    // The model is still the one fetched at the start, so setValues refills it rather than
    // replacing it.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_FALSE(panel.list().isExpanded(panel.row(0)));
}

// A row in the panel of a gathered node reports the application or company it names, by mouse and
// by keyboard, but the panel does not change itself.
TEST(NetworkSelectionDetail, GatheredRowsSelectWhatTheyName) {
    std::vector<Application> applications;
    for (int i = 0; i < 8; ++i) {
        // Bytes fall from 1000 to 993, so app6 and app7, and with them Co6 and Co7, are the two
        // that get gathered.
        applications.push_back(application("app" + std::to_string(i), {destination("Co" + std::to_string(i), 1000 - i,
                                                                                   {"192.0.2." + std::to_string(i)})}));
    }
    Panel others(NetworkSelection::otherApplications(), applications);
    ASSERT_EQ(others.list().rows().rowCount(), 2);
    // A gathered selection has neither the figures nor a section label, only the list.
    EXPECT_EQ(others.detail->figures()->isVisible(), false);
    EXPECT_EQ(others.detail->sectionLabel(), nullptr);
    others.click(others.row(1));
    ASSERT_EQ(others.selected.size(), 1u);
    EXPECT_EQ(others.selected[0], NetworkSelection::ofApplication("name:app7"));

    Panel companies(NetworkSelection::otherCompanies(), applications);
    companies.click(companies.row(0));
    // Back to the first panel, for a key press on its other row. Each panel has its own list of
    // picks, so the single pick expected from `companies` also shows that the two do not mix.
    others.list().setCurrentIndex(others.row(0));
    QTest::keyClick(&others.list(), Qt::Key_Return);
    ASSERT_EQ(companies.selected.size(), 1u);
    EXPECT_EQ(companies.selected[0], NetworkSelection::ofCompany("Co6"));
    EXPECT_EQ(others.selected.back(), NetworkSelection::ofApplication("name:app6"));

    // The owner takes the selection back: the panel becomes the company's.
    companies.detail->setValues(companies.selected[0], applications, NetworkFlowLayout(applications));
    // Picking a row only called the callback. The content changed to a company once setValues
    // passed the pick back in.
    EXPECT_EQ(companies.detail->content().kind, NetworkDetailContent::Kind::company);
    ASSERT_NE(companies.detail->header(), nullptr);
    // The title may be broken over several lines, so they are joined before comparing.
    EXPECT_EQ(companies.detail->header()->shownTitleLines().join(QString()), QStringLiteral("Co6"));
    EXPECT_TRUE(companies.detail->figures()->isVisible());
    ASSERT_NE(companies.detail->sectionLabel(), nullptr);
}

// When the selected application is missing from a new sample, the panel stays but shows nothing,
// even though the same company is still in use by another application.
TEST(NetworkSelectionDetail, AVanishedApplicationEmptiesThePanel) {
    Panel panel(NetworkSelection::ofApplication("name:browser"),
                {application("browser", {destination("Alpha", 900, {"192.0.2.1"})})});
    ASSERT_NE(panel.detail->header(), nullptr);
    // Confirms that the figures were filled before the sample, so their absence afterwards means
    // something.
    EXPECT_EQ(panel.detail->figures()->totalText(), qtText(NetworkDetailContent::inOut(900, 0)));
    panel.sample({application("editor", {destination("Alpha", 900, {"192.0.2.1"})})});
    EXPECT_EQ(panel.detail->header(), nullptr);
    EXPECT_FALSE(panel.detail->figures()->isVisible());
    EXPECT_EQ(panel.detail->sectionLabel(), nullptr);
    EXPECT_FALSE(panel.list().isVisible());
}

// A flow has one application and one company, so its endpoints are the top rows themselves, with
// nothing to expand beneath them.
TEST(NetworkSelectionDetail, FlowEndpointsCutTheAddressInTheMiddleAndCopyIt) {
    const std::string longAddress = "2001:db8:85a3:1234:5678:8a2e:370:7334-and-a-very-long-tail-that-never-fits";
    auto app = application("tool", {destination("Alpha", 1234567, {longAddress})});
    // Marks the application as an AI tool, which is what gives the panel the chip checked at the
    // end.
    app.aiTool = "tool";
    Panel panel(NetworkSelection::ofFlow("name:tool", "Alpha"), {app});
    auto& rows = panel.list().rows();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.rowCount(panel.row(0)), 0);
    // 120 is far too narrow for this address, so it must be cut. Both ends have to survive, as the
    // start and the tail are checked separately.
    const QString shown = NetworkDetailDelegate::shownAddress(qtText(longAddress), 120);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2001")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("fits")));
    EXPECT_EQ(rows.data(panel.row(0), Qt::ToolTipRole).toString(), qtText(longAddress));

    panel.list().setCurrentIndex(panel.row(0));
    QTest::keySequence(&panel.list(), QKeySequence::Copy);
    // The whole address is copied, not the shortened text that the row paints.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qtText(longAddress));
    EXPECT_EQ(panel.detail->content().chip, L("network.ai"));
}

// Reads the chevron and the fading at set moments of the snap curve, opening and then closing.
TEST(NetworkSelectionDetailMotion, AnAccordionTurnsItsChevronAndFadesItsEndpointsIn) {
    MotionPreferenceScope motion(false);
    // The clock stands still until advanceTo, so a value half way through can be compared with the
    // curve itself instead of being caught by luck.
    test::FakeTimers timers;
    Panel panel(NetworkSelection::ofApplication("name:browser"),
                {application("browser", {destination("Alpha", 900, {"192.0.2.1", "192.0.2.2"})})}, timers);
    const QModelIndex alpha = panel.row(0);
    EXPECT_EQ(panel.list().chevronAngle(alpha), 0);
    panel.click(alpha);
    EXPECT_TRUE(panel.list().isExpanded(alpha));
    const auto snap = std::chrono::milliseconds(Brand::snap().durationMilliseconds);
    const double midway = Brand::snap().curve.valueForProgress(0.5);
    timers.advanceTo(snap / 2);
    // Angle and openness follow the same eased value: the chevron turns through 90 degrees times
    // it. At half the time that value is the curve's, which need not be 0.5.
    EXPECT_NEAR(panel.list().chevronAngle(alpha), 90 * midway, 1e-9);
    EXPECT_NEAR(panel.list().openness(alpha), midway, 1e-9);
    timers.advanceTo(snap);
    EXPECT_EQ(panel.list().chevronAngle(alpha), 90);
    // Closing turns it back.
    panel.click(alpha);
    // The closing began at `snap`, where the clock stood at the click, so its half way point is
    // one and a half times the duration.
    timers.advanceTo(snap + snap / 2);
    EXPECT_NEAR(panel.list().chevronAngle(alpha), 90 * (1 - midway), 1e-9);
    timers.advanceTo(3 * snap);
    EXPECT_EQ(panel.list().chevronAngle(alpha), 0);
}

// Follows the height of the endpoints through opening, closing, turning back half way and closing
// by key. isOpen tells what the row is heading for and changes at once; isExpanded tells whether
// the tree still holds the rows, and lags behind when closing.
TEST(NetworkSelectionDetailMotion, AnAccordionsEndpointsGrowInFromTheTopAndFoldAwayBeforeLeavingTheTree) {
    MotionPreferenceScope motion(false);
    test::FakeTimers timers;
    Panel panel(NetworkSelection::ofApplication("name:browser"),
                {application("browser", {destination("Alpha", 900, {"192.0.2.1", "192.0.2.2", "192.0.2.3"}),
                                         destination("Beta", 100, {"198.51.100.7"})})},
                timers);
    auto& list = panel.list();
    const QModelIndex alpha = panel.row(0);
    // The height with everything open can be asked for while the row is closed, and serves as the
    // measure for all the partial heights below.
    const int full = list.fullEndpointsHeight(alpha);
    ASSERT_GT(full, 0);
    // Beta's position with Alpha closed. Later positions are this plus the current height of
    // Alpha's endpoints.
    const int betaTop = list.visualRect(panel.row(1)).top();
    // A frame of the snap curve half way (frames come every 16 ms).
    const auto& snap = Brand::snap();
    const auto frame = std::chrono::duration_cast<std::chrono::milliseconds>(MotionValue::frameInterval);
    // Rounds half the duration down to whole frames, because heights change only on a frame. With
    // a duration of 200 ms and frames of 16 ms, 100 / 16 gives 6 frames, or 96 ms.
    const auto half = frame * (snap.durationMilliseconds / 2 / frame.count());
    const auto whole = std::chrono::milliseconds(snap.durationMilliseconds);
    // Uses the rounded time, not 0.5: in that example the progress is 96 / 200 = 0.48. Taking
    // exactly half would miss the expected height slightly.
    const double midway = snap.curve.valueForProgress(static_cast<double>(half.count()) / snap.durationMilliseconds);

    panel.click(alpha);
    EXPECT_TRUE(list.isOpen(alpha));
    EXPECT_EQ(list.endpointsHeight(alpha), 0);
    timers.advanceTo(half);
    EXPECT_EQ(list.endpointsHeight(alpha), std::lround(full * midway));
    EXPECT_EQ(list.visualRect(panel.row(1)).top(), betaTop + std::lround(full * midway)) << "the rows below move down";
    // The first endpoint shows whole before the last begins.
    const QModelIndex first = list.rows().index(0, 0, alpha);
    const QModelIndex last = list.rows().index(2, 0, alpha);
    // The rows grow one after another from the top, so part of the way through the first is taller
    // than the last.
    EXPECT_GT(list.visualRect(first).height(), list.visualRect(last).height());
    timers.advanceTo(whole);
    EXPECT_EQ(list.endpointsHeight(alpha), full);

    // Closing: the rows stay in the tree, shrinking, until it has closed.
    panel.click(alpha);
    EXPECT_FALSE(list.isOpen(alpha));
    EXPECT_EQ(list.rows().data(alpha, Qt::ToolTipRole).toString(), qtText(L("network.detail.endpoints.show")));
    timers.advanceTo(whole + half);
    // Still expanded in the tree, although isOpen is already false; collapsing now would make the
    // rows vanish instead of shrinking.
    EXPECT_TRUE(list.isExpanded(alpha));
    EXPECT_EQ(list.endpointsHeight(alpha), std::lround(full * (1 - midway)));
    // Opened again on the way: it turns back from where it stands.
    panel.click(alpha);
    EXPECT_TRUE(list.isOpen(alpha));
    // No time has passed since the click, so the openness must be exactly what the closing had
    // reached. A restart from 0 or from 1 would make the rows jump.
    EXPECT_NEAR(list.openness(alpha), 1 - midway, 1e-9);
    timers.advanceTo(3 * whole);
    EXPECT_EQ(list.endpointsHeight(alpha), full);

    // The tree's key for closing folds it the same way.
    list.setCurrentIndex(alpha);
    // A tree view collapses a row at once on this key by default; here it must go through the same
    // fold as a click.
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_FALSE(list.isOpen(alpha));
    EXPECT_TRUE(list.isExpanded(alpha));
    // Far enough past the key press at three durations for the fold to end, after which the row
    // really is collapsed and Beta is back at its first position.
    timers.advanceTo(5 * whole);
    EXPECT_FALSE(list.isExpanded(alpha));
    EXPECT_EQ(list.visualRect(panel.row(1)).top(), betaTop);
}

} // namespace
