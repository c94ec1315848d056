/*
 * Checks the drawable form of a flow layout: how rates become swell and pulse, how links become
 * bands, what outline a band has, and which band lies under a point. Some tests build a layout
 * from applications and turn it into a frame, while others set up bands by hand to get round
 * coordinates. The last test runs the whole path, from applications through layout, frame and hit
 * test to a selection. It depends on bands and links sharing one index.
 */
#include "Store/Network/NetworkFlowFrame.h"
#include "Store/Network/NetworkSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace deruzev {
namespace {

using Application = NetworkModel::Application;
using Band = NetworkFlowFrame::Band;

// The rate is set for both directions, so a link carries twice the value passed here.
Application frameApplication(std::string id, std::vector<std::pair<std::string, std::int64_t>> companies,
                             double rate = 0) {
    Application made;
    made.id = std::move(id);
    made.name = made.id;
    for (auto& [company, bytes] : companies) {
        NetworkModel::Destination destination;
        destination.id = company;
        destination.bytesIn = bytes;
        destination.rateIn = rate;
        destination.rateOut = rate;
        made.destinations.push_back(std::move(destination));
    }
    return made;
}

// Equal tops at both ends leave the ripple as the sole vertical movement, so expected hit limits
// can be worked out by hand.
Band flat(double top, double thickness, double swell = 2) {
    Band band;
    band.key = "a|b";
    band.fromTop = top;
    band.toTop = top;
    band.thickness = thickness;
    band.swell = swell;
    return band;
}

// The expected swell is log10(1 + rate) held between 2 and 6: 99 gives 2, 9,999 gives 4, and 5e9
// would give about 9.7 but stops at 6. The pulse is 0 below a rate of 1, then 0.1 + 0.22 * log10(1
// + rate) / 6, capped at 0.32. Negative and non-finite rates count as no traffic.
TEST(NetworkFlowFrame, SwellAndPulseFollowTheRate) {
    struct Case {
        double rate;
        double swell;
        float pulse;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [rate, swell, pulse] :
         std::vector<Case>{{0, 2, 0},
                           {0.5, 2, 0},
                           {-5, 2, 0},
                           {1, 2, 0.1f + 0.22f * static_cast<float>(std::log10(2.0) / 6)},
                           {99, 2, 0.1f + 0.22f / 3},
                           {9'999, 4, 0.1f + 0.22f * 2 / 3},
                           {999'999, 6, 0.32f},
                           {5e9, 6, 0.32f},
                           {nan, 2, 0},
                           {infinity, 2, 0}}) {
        EXPECT_NEAR(NetworkFlowFrame::swell(rate), swell, 1e-9) << rate;
        EXPECT_NEAR(NetworkFlowFrame::pulse(rate), pulse, 1e-5) << rate;
    }
    // Plain decimals check the formula used in the table: 0.1 + 0.22 / 3 is about 0.1733, and 0.1
    // + 0.44 / 3 about 0.2467.
    EXPECT_NEAR(NetworkFlowFrame::pulse(99), 0.173, 0.001);
    EXPECT_NEAR(NetworkFlowFrame::pulse(9'999), 0.247, 0.001);
}

TEST(NetworkFlowFrame, BuildsOneBandPerLink) {
    // 4,999.5 in and out add up to 9,999, and log10(1 + 9,999) is exactly 4, the swell expected at
    // the end.
    auto ai = frameApplication("a", {{"X", 300}, {"Y", 100}}, 4'999.5);
    ai.aiTool = "Codex";
    const NetworkFlowLayout layout({ai, frameApplication("b", {{"X", 400}})});
    const NetworkFlowFrame frame(layout);
    const auto placed = layout.bands();
    ASSERT_EQ(frame.bands.size(), layout.links.size());
    for (std::size_t index = 0; index < frame.bands.size(); ++index) {
        const auto& band = frame.bands[index];
        const auto& link = layout.links[index];
        EXPECT_EQ(band.key, layout.left[static_cast<std::size_t>(link.left)].id + "|" +
                                layout.right[static_cast<std::size_t>(link.right)].id);
        EXPECT_EQ(band.fromTop, placed[index].fromTop);
        EXPECT_EQ(band.thickness, placed[index].thickness);
        // The layout keeps the applications in the order given, so left index 0 is the one with
        // aiTool set.
        EXPECT_EQ(band.isAITool, link.left == 0);
    }
    EXPECT_NEAR(frame.bands[0].swell, 4, 1e-9) << "a link rates in and out together: 9,999 B/s";
}

// An outline has 33 points left to right on the upper edge, then 33 right to left on the lower
// one. Point i on top therefore lies over point 65 - i: 0 pairs with 65, and 32 with 33.
TEST(NetworkFlowFrame, OutlineRunsAlongTheUpperEdgeAndBackAlongTheLower) {
    Band band = flat(10, 5, 4);
    band.toTop = 50;
    const auto points = band.path(205, 605, 0.25);
    ASSERT_EQ(points.size(), 66u);
    EXPECT_DOUBLE_EQ(points.front().x(), 205);
    EXPECT_DOUBLE_EQ(points.front().y(), 10) << "no ripple at the ends";
    EXPECT_DOUBLE_EQ(points[32].x(), 605);
    EXPECT_DOUBLE_EQ(points[32].y(), 50);
    EXPECT_DOUBLE_EQ(points[33].y(), 55);
    EXPECT_DOUBLE_EQ(points.back().y(), 15);
    // The middle ripples by at most the swell.
    const auto still = band.path(205, 605, 0);
    double largest = 0;
    for (std::size_t index = 0; index < 33; ++index) {
        // Both edges ripple together, so the thickness stays 5 along the whole band.
        EXPECT_DOUBLE_EQ(points[65 - index].y() - points[index].y(), 5);
        // edge gives the curve without ripple at a fraction of the way across; 33 points make 32
        // steps, hence index / 32.0.
        largest = std::max(largest, std::abs(points[index].y() - band.edge(index / 32.0, 205, 605).y()));
    }
    EXPECT_LE(largest, 4 + 1e-9);
    // A lower limit as well, since a band that never rippled would pass the check above.
    EXPECT_GT(largest, 3);
    EXPECT_NE(points, still);
    EXPECT_EQ(band.poses(205, 605).size(), 48u);
    // The 48 poses divide one cycle evenly, so pose 12 is phase 12 / 48 = 0.25, the phase used for
    // points.
    EXPECT_EQ(band.poses(205, 605)[12], points);
    // Without swell the poses would be identical, so a single one is kept.
    EXPECT_EQ(flat(0, 1, 0).poses(205, 605).size(), 1u);
}

TEST(NetworkFlowFrame, HitTestWidensThinBandsAndPrefersTheTopmost) {
    NetworkFlowFrame frame;
    // The band covers 100 to 101, so the slack of 3.5 makes 96.5 to 104.5 hit at the ends. Halfway
    // across, at x = 405, the swell of 2 is added and the upper limit moves to 94.5, which the
    // points 94.6 and 94.4 enclose.
    frame.bands = {flat(100, 1, 2)};
    const double from = 205;
    const double to = 605;
    // At the ends (no ripple): 3.5 points above and below a 1-point band.
    for (const auto& [point, hit] : std::vector<std::pair<QPointF, bool>>{{{from, 96.5}, true},
                                                                          {{from, 96.4}, false},
                                                                          {{from, 104.5}, true},
                                                                          {{from, 104.6}, false},
                                                                          {{to, 96.5}, true},
                                                                          {{405, 94.6}, true},
                                                                          {{405, 94.4}, false},
                                                                          {{from - 0.1, 100}, false},
                                                                          {{to + 0.1, 100}, false}}) {
        EXPECT_EQ(frame.bandIndex(point, from, to).has_value(), hit) << point.x() << "," << point.y();
    }
    // A span of zero or negative length has no bands to hit, even at a height where one would lie.
    EXPECT_FALSE(frame.bandIndex({300, 100}, 300, 300));
    EXPECT_FALSE(frame.bandIndex({300, 100}, 400, 300));

    // The first two bands overlap from 110 to 120. 115 lies in both and goes to the later index;
    // 105 lies above the second band, whose 20 points get no slack reaching that far.
    frame.bands = {flat(100, 20), flat(110, 20), flat(300, 20)};
    EXPECT_EQ(frame.bandIndex({from, 115}, from, to), 1) << "the band drawn last wins";
    EXPECT_EQ(frame.bandIndex({from, 105}, from, to), 0);
    EXPECT_EQ(frame.bandIndex({from, 310}, from, to), 2);
    EXPECT_FALSE(frame.bandIndex({from, 200}, from, to));
}

// Eight applications with a company each exceed what either side names, so both sides end in a
// gathered node. The links of app6 and app7 then fall together, leaving 6 + 1 = 7 bands for 8
// flows.
TEST(NetworkFlowFrame, ABandUnderThePointerBecomesASelection) {
    std::vector<Application> applications;
    for (int index = 0; index < 8; ++index) {
        applications.push_back(frameApplication("app" + std::to_string(index), {{"C" + std::to_string(index), 100}}));
    }
    const NetworkFlowLayout layout(applications);
    const NetworkFlowFrame frame(layout);
    const double from = 205;
    const double to = 700;
    std::vector<NetworkSelection> picked;
    for (const auto& band : frame.bands) {
        // The left end has no ripple, so half the thickness below fromTop is the true middle of
        // the band.
        const auto index = frame.bandIndex({from, band.fromTop + band.thickness / 2}, from, to);
        ASSERT_TRUE(index);
        const auto& link = layout.links[static_cast<std::size_t>(*index)];
        picked.push_back(NetworkSelection::forBand(layout.left[static_cast<std::size_t>(link.left)],
                                                   layout.right[static_cast<std::size_t>(link.right)]));
    }
    ASSERT_EQ(picked.size(), 7u);
    EXPECT_EQ(picked[0], NetworkSelection::ofFlow("app0", "C0"));
    // The gathered applications (app6, app7) talk to the gathered companies (C6, C7).
    EXPECT_EQ(picked.back(), NetworkSelection::otherApplications());
    // Selections are resolved against the full application list, which still holds the gathered
    // ones by themselves.
    for (const auto& selection : picked) {
        EXPECT_TRUE(selection.resolves(applications, layout));
    }
}

} // namespace
} // namespace deruzev
