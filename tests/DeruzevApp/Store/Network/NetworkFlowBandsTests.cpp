/*
 * Checks how the difference between two sets of band inputs becomes a plan for redrawing,
 * squeezing and recolouring, and how far drawn bands shrink when the chart narrows. One builder
 * makes the before and after states of a table, and the four parts of the resulting plan are
 * compared separately. The second test treats the squeeze as plain arithmetic on two widths. Both
 * call static functions, so the cases share no changing state.
 */
#include "Store/Network/NetworkFlowBands.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using Plan = NetworkFlowBands::Plan;
using Redraw = Plan::Redraw;
using Squeeze = Plan::Squeeze;
using Band = NetworkFlowFrame::Band;

// The band's key and swell stay the same even for a longer arrangement, so a row differs just in
// the arguments it passes. No lit set (nullopt) and an empty lit set are distinct inputs, and the
// table relies on that.
NetworkFlowBands inputs(std::vector<std::string> arrangement, double thickness, double width, double chartWidth,
                        std::optional<std::set<std::string>> lit = std::nullopt) {
    NetworkFlowBands made;
    Band band;
    band.key = "a|X";
    band.thickness = thickness;
    band.swell = 2;
    made.frame.bands = {band};
    made.arrangement = std::move(arrangement);
    made.litKeys = std::move(lit);
    made.width = width;
    made.chartWidth = chartWidth;
    return made;
}

const std::vector<std::string> ax{"a", "|", "X"};
const std::vector<std::string> abx{"a", "b", "|", "X"};

TEST(NetworkFlowBands, PlansEachChange) {
    const auto base = inputs(ax, 10, 900, 900);
    struct Case {
        const char* name;
        NetworkFlowBands before;
        NetworkFlowBands after;
        bool resizing;
        Plan plan;
    };
    // A plan reads redraw, rebuildWhenSettled, squeeze, recolour. In these rows a new width makes
    // the squeeze jump, while a chart narrowed within the same width, 900 to 592, makes it move.
    // The rebuild waits for settling just where a non-zero width changed and nothing else asked
    // for a redraw.
    const std::vector<Case> cases{
        {"the very first update", NetworkFlowBands{}, base, false, {Redraw::move, false, Squeeze::jump, false}},
        {"nothing changed", base, base, false, {}},
        {"new nodes", base, inputs(abx, 10, 900, 900), false, {Redraw::move, false, Squeeze::none, false}},
        {"new nodes in a live resize",
         base,
         inputs(abx, 10, 900, 900),
         true,
         {Redraw::jump, false, Squeeze::none, false}},
        {"new nodes and a new width",
         base,
         inputs(abx, 10, 1000, 1000),
         false,
         {Redraw::move, false, Squeeze::jump, false}},
        {"new nodes while the panel opens",
         base,
         inputs(abx, 10, 900, 592),
         false,
         {Redraw::move, false, Squeeze::move, false}},
        {"new traffic", base, inputs(ax, 12, 900, 900), false, {Redraw::jump, false, Squeeze::none, false}},
        {"new traffic while the panel opens",
         base,
         inputs(ax, 12, 900, 592),
         false,
         {Redraw::jump, false, Squeeze::move, false}},
        {"the first width", inputs(ax, 10, 0, 0), base, false, {Redraw::jump, false, Squeeze::jump, false}},
        {"a new width", base, inputs(ax, 10, 950, 950), false, {Redraw::none, true, Squeeze::jump, false}},
        {"the panel opens", base, inputs(ax, 10, 900, 592), false, {Redraw::none, false, Squeeze::move, false}},
        {"a selection",
         base,
         inputs(ax, 10, 900, 592, std::set<std::string>{"a|X"}),
         false,
         {Redraw::none, false, Squeeze::move, true}},
        {"an empty lit set",
         base,
         inputs(ax, 10, 900, 900, std::set<std::string>{}),
         false,
         {Redraw::none, false, Squeeze::none, true}},
        {"a selection and new nodes",
         base,
         inputs(abx, 10, 900, 900, std::set<std::string>{}),
         false,
         {Redraw::move, false, Squeeze::none, true}},
        {"the selection ends",
         inputs(ax, 10, 900, 900, std::set<std::string>{"a|X"}),
         base,
         false,
         {Redraw::none, false, Squeeze::none, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = NetworkFlowBands::plan(c.before, c.after, c.resizing);
        EXPECT_EQ(plan.redraw, c.plan.redraw);
        EXPECT_EQ(plan.rebuildWhenSettled, c.plan.rebuildWhenSettled);
        EXPECT_EQ(plan.squeeze, c.plan.squeeze);
        EXPECT_EQ(plan.recolour, c.plan.recolour);
    }
}

TEST(NetworkFlowBands, SqueezeFollowsTheCompanyColumn) {
    // Built for 900: the span runs from 205 to 775; at a chart of 592 it ends at 467.
    EXPECT_DOUBLE_EQ(*NetworkFlowBands::squeezeFactor(900, 592), (592.0 - 330) / (900 - 330));
    EXPECT_DOUBLE_EQ(*NetworkFlowBands::squeezeFactor(900, 900), 1);
    // 200 - 330 is negative, so the factor is held at 0.
    EXPECT_DOUBLE_EQ(*NetworkFlowBands::squeezeFactor(900, 200), 0);
    // A span built at 330 has no length to divide by, so the result is empty; hasRoom draws its
    // limit at the same width.
    EXPECT_FALSE(NetworkFlowBands::squeezeFactor(330, 900));
    EXPECT_FALSE(NetworkFlowBands::hasRoom(330));
    EXPECT_TRUE(NetworkFlowBands::hasRoom(331));
}

} // namespace
} // namespace deruzev
