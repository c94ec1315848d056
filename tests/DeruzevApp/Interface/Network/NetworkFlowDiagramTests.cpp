/*
 * Drives the flow diagram of applications and companies on a fake clock and checks its selection,
 * dimming, click picking, node motion and painting. Most tests build a Diagram, which feeds the
 * view the eight applications from eight(), shows it, and then moves time only through advance().
 * Selections come in by button, key, band click or setSelection, and are read back from the view,
 * its bands and its side panel. Band tests look up a link by its two node ids and turn it into a
 * chart point, which right-to-left cases mirror themselves. Painting is checked by rendering the
 * bands into a transparent image and reading alpha.
 */
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "Interface/Network/NetworkFlowDiagram.h"
#include "Interface/Network/NetworkSelectionDetail.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;

namespace {

using FlowApplication = NetworkModel::Application;
using Node = NetworkFlowLayout::Node;
using Selection = std::optional<NetworkSelection>;
using Keys = std::optional<std::set<std::string>>;

// Builds an application whose total is the sum of its companies' bytes, so the application's node
// and its bands agree: a5 with 3000 and 10 gets 3010. The id doubles as the name, which lets tests
// find a node by the text it carries.
FlowApplication flowApplication(std::string id, std::vector<std::pair<std::string, std::int64_t>> companies) {
    FlowApplication made;
    made.id = std::move(id);
    // Copied from made.id because the parameter has just been moved from.
    made.name = made.id;
    for (auto& [company, bytes] : companies) {
        NetworkModel::Destination destination;
        destination.id = company;
        destination.bytesIn = bytes;
        // Every destination has the same rate, so only the byte counts tell the applications and
        // companies apart.
        destination.rateIn = 1000;
        made.bytesIn += bytes;
        made.destinations.push_back(std::move(destination));
    }
    return made;
}

// Eight applications, a0 … a7 (a6 and a7 gathered), each talking to its own
// company C0 … C7 (C6 and C7 gathered); a5 also talks to C7 and a7 to C0.
std::vector<FlowApplication> eight() {
    // Bytes fall from 8000 for a0 to 1000 for a7, so the expected order of nodes is the order of
    // the indexes and the two smallest on each side are the ones gathered.
    std::vector<FlowApplication> applications;
    for (int index = 0; index < 8; ++index) {
        std::vector<std::pair<std::string, std::int64_t>> companies{{"C" + std::to_string(index), (8 - index) * 1000}};
        if (index == 5) {
            // Ten bytes give a5 a second flow into the gathered companies without changing any
            // rank: a5 totals 3010, still under a4's 4000, and C7 totals 1010, still under C6's
            // 2000.
            companies.emplace_back("C7", 10);
        }
        if (index == 7) {
            // Gives the gathered applications a flow to a named company. C0 rises to 8010 and
            // stays first; a7 rises to 1010 and stays last.
            companies.emplace_back("C0", 10);
        }
        applications.push_back(flowApplication("a" + std::to_string(index), companies));
    }
    return applications;
}

// The localized label serves as the id of the gathered node on both sides, so expectations compare
// against it rather than a fixed English word. The static is filled on the first call and the
// reference stays valid afterwards.
const std::string& other() {
    static const std::string text = duruzivoza::L("network.other");
    return text;
}

// Must match the strings litKeys produces, left id first: "a0|C0".
std::string flowKey(const std::string& left, const std::string& right) { return left + "|" + right; }

// A diagram 1000 wide in a window, on a fake clock.
struct Diagram {
    // Declared before the view, so it is destroyed after it; the view is given these timers by the
    // constructor and must not outlive them.
    FakeTimers timers;
    std::unique_ptr<NetworkFlowDiagram> view;
    std::chrono::milliseconds at{0};

    explicit Diagram(NetworkFlowDiagram::Mode mode = NetworkFlowDiagram::Mode::interactive,
                     Qt::LayoutDirection direction = Qt::LeftToRight) {
        view = std::make_unique<NetworkFlowDiagram>(mode, timers);
        view->setLayoutDirection(direction);
        view->setApplications(eight());
        // Only the width is chosen here. The height is read back after setApplications, because it
        // follows from the layout of the applications.
        view->resize(1000, view->height());
        view->show();
        settle();
    }
    // advanceTo takes a point in time, not a step, so the steps are added up in `at`: 500 ms and
    // then 1300 ms bring the clock to 1800 ms. Going past this method to the timers would leave
    // `at` behind.
    void advance(std::chrono::milliseconds by) {
        at += by;
        timers.advanceTo(at);
    }
    // The middle of band `index`, in the chart's coordinates (left to right).
    QPointF bandMiddle(std::size_t index) const {
        // Bands run between the two node columns, so the right end is the chart's width less the
        // company column. It is read on each call because the chart narrows when the side panel
        // opens.
        const double end = view->chart()->width() - NetworkFlowDiagram::companyColumn;
        const auto& band = view->frame().bands.at(index);
        const QPointF top = band.edge(0.5, NetworkFlowDiagram::applicationColumn, end);
        // The edge point is the band's upper edge half way across, measured without the room kept
        // for the ripple. Adding that room gives chart coordinates, and half the thickness moves
        // the point from the edge to the middle.
        return {top.x(), NetworkFlowDiagram::rippleRoom + top.y() + band.thickness / 2};
    }
    // Links refer to nodes by index, so each link's two indexes are resolved to ids before
    // comparing. The result indexes layout.links, and bandMiddle uses the same number for the
    // frame's bands, which relies on both being in one order.
    std::size_t link(const std::string& left, const std::string& right) const {
        const auto& layout = view->layout();
        for (std::size_t index = 0; index < layout.links.size(); ++index) {
            if (layout.left[static_cast<std::size_t>(layout.links[index].left)].id == left &&
                layout.right[static_cast<std::size_t>(layout.links[index].right)].id == right) {
                return index;
            }
        }
        // Records the failure and returns a usable index, so the calling test runs on and reports
        // its other expectations too.
        ADD_FAILURE() << "no link " << left << " " << right;
        return 0;
    }
    // Finds a button by its node's id on one side. The side matters because the gathered node has
    // the same id on both. The view keeps ownership of the button.
    NetworkFlowNodeButton* node(bool leftSide, const std::string& id) const {
        for (auto* button : leftSide ? view->leftNodes() : view->rightNodes()) {
            if (button->node().id == id) {
                return button;
            }
        }
        ADD_FAILURE() << "no node " << id;
        return nullptr;
    }
};

// Checks the static rules for lit bands and dimmed nodes against a bare layout, without a widget
// or a clock.
TEST(NetworkFlowDiagram, LitKeysAndDimming) {
    const std::vector<FlowApplication> applications = eight();
    const NetworkFlowLayout layout(applications);
    // Eight applications make seven nodes: six named and one gathered. The tables below are
    // written for exactly that split, so the test stops here if it differs.
    ASSERT_EQ(layout.left.size(), 7u);
    ASSERT_EQ(layout.right.size(), 7u);
    // Collects the dimmed ids in layout order; the expected lists are compared as vectors and must
    // keep that order too.
    const auto dimmed = [&](const Selection& selection, bool leftSide) {
        std::vector<std::string> ids;
        for (const auto& node : leftSide ? layout.left : layout.right) {
            if (leftSide ? NetworkFlowDiagram::isDimmedLeft(node, selection)
                         : NetworkFlowDiagram::isDimmedRight(node, selection)) {
                ids.push_back(node.id);
            }
        }
        return ids;
    };
    struct Case {
        const char* name;
        Selection selection;
        // No value and an empty set mean different things: without a selection there is no lit set
        // at all, while a selection without a band of its own has a set with nothing in it.
        Keys lit;
        std::vector<std::string> dimmedLeft;
        std::vector<std::string> dimmedRight;
    };
    const std::vector<std::string> allLeft{"a0", "a1", "a2", "a3", "a4", "a5", other()};
    const std::vector<std::string> allRight{"C0", "C1", "C2", "C3", "C4", "C5", other()};
    const auto except = [](std::vector<std::string> ids, const std::string& kept) {
        std::erase(ids, kept);
        return ids;
    };
    // A selection on one side dims only its own side, and a flow dims both. Bands are named after
    // the nodes they join, so a5's flow to C7 appears as a5 to the gathered companies, and C0's
    // flow from a7 as the gathered applications to C0.
    const std::vector<Case> cases{
        {"nothing", std::nullopt, std::nullopt, {}, {}},
        {"an application",
         NetworkSelection::ofApplication("a5"),
         std::set{flowKey("a5", "C5"), flowKey("a5", other())},
         except(allLeft, "a5"),
         {}},
        {"a company",
         NetworkSelection::ofCompany("C0"),
         std::set{flowKey("a0", "C0"), flowKey(other(), "C0")},
         {},
         except(allRight, "C0")},
        {"a flow", NetworkSelection::ofFlow("a0", "C0"), std::set{flowKey("a0", "C0")}, except(allLeft, "a0"),
         except(allRight, "C0")},
        {"the gathered applications",
         NetworkSelection::otherApplications(),
         std::set{flowKey(other(), "C0"), flowKey(other(), other())},
         except(allLeft, other()),
         {}},
        {"the gathered companies",
         NetworkSelection::otherCompanies(),
         std::set{flowKey("a5", other()), flowKey(other(), other())},
         {},
         except(allRight, other())},
        // Inside the gathered node: no band of its own, every shown node dimmed.
        {"a gathered application", NetworkSelection::ofApplication("a7"), std::set<std::string>{}, allLeft, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkFlowDiagram::litKeys(layout, c.selection), c.lit);
        EXPECT_EQ(dimmed(c.selection, true), c.dimmedLeft);
        EXPECT_EQ(dimmed(c.selection, false), c.dimmedRight);
    }
}

// Follows a click on a node button through to the selection, the dimming, the side panel and the
// bands, then repeats the selection by keyboard.
TEST(NetworkFlowDiagram, NodeButtonsToggleTheirSelection) {
    Diagram diagram;
    // Has to listen before the first click, since the count below covers every change from here
    // on.
    QSignalSpy changes(diagram.view.get(), &NetworkFlowDiagram::selectionChanged);
    auto* a1 = diagram.node(true, "a1");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(a1->accessibleName(), QStringLiteral("a1"));
    QTest::mouseClick(a1, Qt::LeftButton);
    EXPECT_EQ(diagram.view->selection(), Selection(NetworkSelection::ofApplication("a1")));
    EXPECT_TRUE(diagram.node(true, "a0")->isDimmed());
    EXPECT_FALSE(a1->isDimmed());
    EXPECT_TRUE(diagram.view->sideLayout()->isOpen());
    // a1 talks to C1 alone, so a single band is lit.
    EXPECT_EQ(diagram.view->bands()->inputs().litKeys, Keys(std::set{flowKey("a1", "C1")}));

    QTest::mouseClick(diagram.node(false, other()), Qt::LeftButton);
    EXPECT_EQ(diagram.view->selection(), Selection(NetworkSelection::otherCompanies()));
    QTest::mouseClick(diagram.node(false, other()), Qt::LeftButton);
    EXPECT_EQ(diagram.view->selection(), std::nullopt);
    EXPECT_FALSE(diagram.view->sideLayout()->isOpen());
    // One change each for choosing a1, moving to the gathered companies and deselecting. Moving
    // straight from one selection to another counts once, with no empty selection reported in
    // between.
    EXPECT_EQ(changes.count(), 3);

    // The keyboard presses the focused node.
    diagram.node(false, "C2")->setFocus();
    QTest::keyClick(diagram.node(false, "C2"), Qt::Key_Space);
    EXPECT_EQ(diagram.view->selection(), Selection(NetworkSelection::ofCompany("C2")));
}

// A band with one gathered end selects its named end, since the gathered end stands for no single
// application or company. With both ends gathered, the applications win.
TEST(NetworkFlowDiagram, BandClicksPickThroughGatheredNodes) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        Diagram diagram(NetworkFlowDiagram::Mode::interactive, direction);
        const double width = diagram.view->chart()->width();
        const auto click = [&](std::size_t band) {
            QPointF point = diagram.bandMiddle(band);
            if (direction == Qt::RightToLeft) {
                // bandMiddle answers for left to right, so the point is reflected in the chart:
                // 300 in a chart 1000 wide becomes 700.
                point.setX(width - point.x());
            }
            QTest::mouseClick(diagram.view->chart(), Qt::LeftButton, {}, point.toPoint());
        };
        struct Case {
            std::string left;
            std::string right;
            NetworkSelection expected;
        };
        for (const auto& c : {Case{"a0", "C0", NetworkSelection::ofFlow("a0", "C0")},
                              Case{other(), "C0", NetworkSelection::ofCompany("C0")},
                              Case{"a5", other(), NetworkSelection::ofApplication("a5")},
                              Case{other(), other(), NetworkSelection::otherApplications()}}) {
            SCOPED_TRACE(c.left + "|" + c.right);
            click(diagram.link(c.left, c.right));
            EXPECT_EQ(diagram.view->selection(), Selection(c.expected));
            // The same band again deselects.
            click(diagram.link(c.left, c.right));
            EXPECT_EQ(diagram.view->selection(), std::nullopt);
        }
        // Empty space deselects.
        click(diagram.link("a0", "C0"));
        // The click before this one selected a flow, so there is something to clear. The point
        // lies two above the bottom of the layout and is mirrored for right to left, so both
        // directions test the same spot.
        QTest::mouseClick(diagram.view->chart(), Qt::LeftButton, {},
                          QPoint(direction == Qt::LeftToRight ? 600 : static_cast<int>(width) - 600,
                                 static_cast<int>(NetworkFlowDiagram::rippleRoom + diagram.view->layout().height) - 2));
        EXPECT_EQ(diagram.view->selection(), std::nullopt);
    }
}

// New applications keep a selection that can still be resolved and clear one that cannot, closing
// the panel with it.
TEST(NetworkFlowDiagram, AStaleSelectionIsCleared) {
    Diagram diagram;
    QSignalSpy changes(diagram.view.get(), &NetworkFlowDiagram::selectionChanged);
    // Gathered into "Other", a7 still resolves.
    diagram.view->setSelection(NetworkSelection::ofApplication("a7"));
    diagram.view->setApplications(eight());
    EXPECT_EQ(diagram.view->selection(), Selection(NetworkSelection::ofApplication("a7")));

    diagram.view->setSelection(NetworkSelection::ofApplication("a1"));
    auto without = eight();
    // Index 1 is a1, the selected one; a0 and a2 to a7 remain, seven in all.
    without.erase(without.begin() + 1);
    diagram.view->setApplications(without);
    EXPECT_EQ(diagram.view->selection(), std::nullopt);
    EXPECT_FALSE(diagram.view->sideLayout()->isOpen());
    // Choosing a7, choosing a1 and losing a1 make three. The second setApplications with a7 still
    // present adds none.
    EXPECT_EQ(changes.count(), 3);

    // Seven applications left: no gathered node, so its selection goes too.
    diagram.view->setSelection(NetworkSelection::otherApplications());
    // Takes a0 away as well, leaving six, a2 to a7.
    without.erase(without.begin());
    diagram.view->setApplications(without);
    EXPECT_EQ(diagram.view->selection(), std::nullopt);
    // Nothing with traffic: the diagram is 0 points tall.
    diagram.view->setApplications({});
    // The ripple room goes too when there is nothing to draw; otherwise the height would be twice
    // rippleRoom.
    EXPECT_EQ(diagram.view->height(), 0);
    EXPECT_TRUE(diagram.view->leftNodes().empty());
}

TEST(NetworkFlowDiagram, ThePanelExplainsTheSelectionAndTakesItsPicks) {
    Diagram diagram;
    diagram.view->setSelection(NetworkSelection::ofCompany("C0"));
    // The chart gives up its width over time, so the clock is moved well past the opening before
    // any width is read.
    diagram.advance(1s);
    settle();
    auto* detail = diagram.view->detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->selection(), NetworkSelection::ofCompany("C0"));
    // The bands squeeze to the narrower chart; the columns follow it.
    EXPECT_DOUBLE_EQ(diagram.view->chartWidth(), 1000 - 296 - 12);
    // The open panel and its gap take 308 of the 1000, which leaves 692 for the bands and the node
    // columns alike.
    EXPECT_EQ(diagram.view->bands()->inputs().chartWidth, 1000 - 296 - 12);
    // QRect::right() is the last column inside the rectangle, one less than left plus width, hence
    // the added 1 to get the edge.
    EXPECT_EQ(diagram.node(false, "C0")->geometry().right() + 1, 1000 - 296 - 12);

    // A new sample reaches the open panel.
    diagram.view->setSelection(NetworkSelection::ofCompany("C1"));
    // The clock has not moved since the selection changed, so an open panel switches its content
    // at once, without waiting for a motion.
    EXPECT_EQ(diagram.view->detail()->selection(), NetworkSelection::ofCompany("C1"));
    diagram.view->sideLayout()->closeButton()->click();
    EXPECT_EQ(diagram.view->selection(), std::nullopt);
}

// A title of 24 characters stays whole; with 25, the first 23 are kept and an ellipsis takes the
// last place, so the result is again 24 long.
TEST(NetworkFlowDiagram, TitlesLongerThanTwentyFourCharactersAreCut) {
    const QString twentyFour(24, QChar('x'));
    EXPECT_EQ(NetworkFlowNodeButton::shortTitle(twentyFour), twentyFour);
    EXPECT_EQ(NetworkFlowNodeButton::shortTitle(twentyFour + "y"), QString(23, QChar('x')) + QChar(0x2026));
    // Characters, not UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80");
    // Each of these characters takes two UTF-16 units, so 24 of them make a QString of length 48.
    // Cutting by QString length would shorten this title and could split a pair.
    EXPECT_EQ(NetworkFlowNodeButton::shortTitle(emoji.repeated(24)), emoji.repeated(24));
    EXPECT_EQ(NetworkFlowNodeButton::shortTitle(emoji.repeated(25)), emoji.repeated(23) + QChar(0x2026));

    Diagram diagram;
    auto applications = eight();
    // Looks like markup and has 33 characters, so one name tests both the cut and the escaping.
    // The id stays a0, which is how the node is still found.
    applications[0].name = "<b>" + std::string(30, 'n');
    diagram.view->setApplications(applications);
    auto* node = diagram.node(true, "a0");
    // The tag counts as plain characters: 3 for it, 20 of the n's, and the ellipsis.
    EXPECT_EQ(node->shownTitle(), QString::fromStdString("<b>" + std::string(20, 'n')) + QChar(0x2026));
    // The tooltip has the whole name. It is escaped because Qt shows a tooltip that looks like
    // rich text as rich text, which would swallow the tag.
    EXPECT_EQ(node->toolTip(), QString::fromStdString("&lt;b&gt;" + std::string(30, 'n')));
}

// In overview mode the diagram takes no selection, by call or by click, and the press lands on the
// widget beneath it.
TEST(NetworkFlowDiagram, OverviewModePassesEveryClickThrough) {
    // Declared before the card, which owns the diagram, so the timers are still there when the
    // card deletes it.
    FakeTimers timers;
    QWidget card;
    int clicks = 0;
    struct Counting : QObject {
        int* count;
        explicit Counting(int* counter) : count(counter) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // Counts presses only, so a full click of press and release adds one.
            if (event->type() == QEvent::MouseButtonPress) {
                ++*count;
            }
            // Returning false lets the event carry on to the card; the filter only watches.
            return false;
        }
    } counting(&clicks);
    card.installEventFilter(&counting);
    // The card is its parent and deletes it. It is never moved from the card's origin, so
    // positions in the diagram are also positions in the card.
    auto* diagram = new NetworkFlowDiagram(NetworkFlowDiagram::Mode::overview, timers, &card);
    diagram->setApplications(eight());
    card.resize(1000, diagram->height());
    diagram->resize(1000, diagram->height());
    card.show();
    settle();
    diagram->setSelection(NetworkSelection::ofApplication("a0"));
    EXPECT_EQ(diagram->selection(), std::nullopt);
    // Sent to the window rather than to a widget, so Qt itself decides which widget is under the
    // point. A click sent to the node directly would skip the very choice being tested.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, diagram->leftNodes().at(0)->geometry().center());
    EXPECT_EQ(diagram->selection(), std::nullopt);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(diagram->leftNodes().at(0)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(diagram->bands()->inputs().litKeys, std::nullopt);
}

} // namespace

namespace {

// A changed set of nodes makes them glide to their places over time, while new figures for the
// same nodes move them at once.
TEST(NetworkFlowDiagram, NodesGlideWhenTheArrangementChanges) {
    Diagram diagram;
    const int before = diagram.node(true, "a0")->y();
    EXPECT_EQ(before, NetworkFlowDiagram::rippleRoom) << "the top band's ripple has room above the first node";
    auto applications = eight();
    // With 9000 bytes the new application goes above a0, pushing a0 from the first slot to the
    // second.
    applications.insert(applications.begin(), flowApplication("first", {{"C0", 9000}}));
    applications.pop_back();
    applications.pop_back(); // seven: all named
    diagram.view->setApplications(applications);
    // The layout already describes the final arrangement, so the goal can be read before the node
    // has moved.
    const int after = qRound(NetworkFlowDiagram::rippleRoom + diagram.view->layout().leftSlots.at(1).lower);
    // No time has passed yet, so the node must still stand where it was.
    EXPECT_EQ(diagram.node(true, "a0")->y(), before);
    diagram.advance(500ms);
    EXPECT_GT(diagram.node(true, "a0")->y(), before);
    EXPECT_LT(diagram.node(true, "a0")->y(), after);
    // Brings the clock to 1800 ms after the change, by which time the glide has ended.
    diagram.advance(1300ms);
    EXPECT_EQ(diagram.node(true, "a0")->y(), after);

    // New traffic on the same nodes: straight to the new places.
    applications[0].destinations[0].bytesIn = 90000;
    diagram.view->setApplications(applications);
    // Compared without advancing the clock: a glide would still show the old position here.
    EXPECT_EQ(diagram.node(true, "a0")->y(),
              qRound(NetworkFlowDiagram::rippleRoom + diagram.view->layout().leftSlots.at(1).lower));
}

// Ties the nodes' motion to the frames of the bands, and checks that the nodes do not depend on
// those frames to arrive.
TEST(NetworkFlowDiagram, NodesGlideInTheBandsFramesAndEndInPlaceWithoutThem) {
    Diagram diagram;
    auto* bands = diagram.view->bands();
    // Without running frames the loop below would have nothing to compare with.
    ASSERT_TRUE(bands->isTicking());
    auto applications = eight();
    applications.insert(applications.begin(), flowApplication("first", {{"C0", 9000}}));
    applications.pop_back();
    applications.pop_back();
    diagram.view->setApplications(applications);

    // A millisecond at a time: a node moves only where a frame of the bands
    // runs, so the node and the ends of its bands are painted together.
    int moves = 0;
    int y = diagram.node(true, "a0")->y();
    for (int step = 0; step < 1600; ++step) {
        // Read before the step, so a frame that runs within this millisecond shows as a higher
        // count afterwards.
        const int frames = bands->framesTicked();
        diagram.advance(1ms);
        const int now = diagram.node(true, "a0")->y();
        if (now != y) {
            ++moves;
            EXPECT_GT(bands->framesTicked(), frames) << "at " << step << " ms";
        }
        y = now;
    }
    // Guards the loop's check: a node that jumped once, or never moved, would satisfy it almost
    // without being tested.
    EXPECT_GT(moves, 10);
    EXPECT_EQ(y, qRound(NetworkFlowDiagram::rippleRoom + diagram.view->layout().leftSlots.at(1).lower));

    // Hidden, the bands run no frames; the nodes still reach their places.
    diagram.view->hide();
    EXPECT_FALSE(bands->isTicking());
    diagram.view->setApplications(eight());
    diagram.advance(2s);
    // With the first eight applications back, a0 belongs in the first slot again.
    EXPECT_EQ(diagram.node(true, "a0")->y(),
              qRound(NetworkFlowDiagram::rippleRoom + diagram.view->layout().leftSlots.at(0).lower));
}

} // namespace

namespace {

// The top band ripples above its resting edge: the chart keeps room for the
// wave, so no frame is cut flat against the chart's top.
TEST(NetworkFlowDiagram, NewUserTheTopBandsRippleIsNotCutAtTheTop) {
    Diagram diagram;
    auto* bands = diagram.view->bands();
    // The room is kept twice, above and below the layout, and a fraction is rounded up so that the
    // last row is not lost.
    EXPECT_EQ(diagram.view->height(),
              static_cast<int>(std::ceil(diagram.view->layout().height + 2 * NetworkFlowDiagram::rippleRoom)));
    // Starts below every row, so the first painted row found replaces it; from then on it only
    // gets smaller.
    int highest = bands->height();
    // Forty samples 150 ms apart cover six seconds of the ripple, since a single frame might catch
    // the wave low.
    for (int frame = 0; frame < 40; ++frame) {
        diagram.advance(150ms);
        QImage image(bands->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which could otherwise fill the
        // image and make every pixel count as painted.
        bands->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Only rows above the highest found so far are searched. Finding a pixel sets `highest` to
        // y, which ends this loop as well as the inner one.
        for (int y = 0; y < image.height() && y < highest; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    highest = y;
                    break;
                }
            }
        }
    }
    EXPECT_GT(highest, 0) << "a band reaches the chart's top row, where its wave is cut";
    // Shows that the wave really rose during the samples; a flat band would pass the check above
    // without proving anything.
    EXPECT_LT(highest, NetworkFlowDiagram::rippleRoom) << "the top band's wave rises above its resting edge";
}

// Checks that the point used for band clicks falls on a painted pixel in both directions, which
// the click tests rely on.
TEST(NetworkFlowDiagram, BandsLieUnderTheClickInBothDirections) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        Diagram diagram(NetworkFlowDiagram::Mode::interactive, direction);
        diagram.view->setSelection(NetworkSelection::ofCompany("C0"));
        // Lets the panel finish opening, so the image and bandMiddle both work with the narrowed
        // chart.
        diagram.advance(2s);
        auto* bands = diagram.view->bands();
        EXPECT_FALSE(bands->drawnKeys().empty());
        QImage image(bands->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bands->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QPointF point = diagram.bandMiddle(diagram.link("a0", "C0"));
        if (direction == Qt::RightToLeft) {
            // The image is already mirrored for right to left, while bandMiddle is not, so its
            // point is reflected before the pixel is read.
            point.setX(bands->width() - point.x());
        }
        EXPECT_GT(qAlpha(image.pixel(point.toPoint())), 0) << bands->width() << " " << point.x();
    }
}

} // namespace
