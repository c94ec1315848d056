/*
 * Checks how applications and the companies they talk to are laid out as two columns of nodes
 * joined by links. Bytes decide which companies are named, a common scale turns them into bar
 * lengths, and bands are then stacked on the bars in link order. Small flows get minimum sizes,
 * and surplus nodes are gathered into one whose id is the localized "other" text. Each test builds
 * its own layout, and expected positions are mostly written relative to bars and slots rather than
 * as fixed coordinates.
 */
#include "Store/Network/NetworkFlowLayout.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using Application = NetworkModel::Application;
using duruzivoza::L;

NetworkModel::Destination layoutDestination(std::string id, std::int64_t in, std::int64_t out = 0, double rateIn = 0) {
    NetworkModel::Destination made;
    made.id = std::move(id);
    made.bytesIn = in;
    made.bytesOut = out;
    made.rateIn = rateIn;
    made.connections = 1;
    return made;
}

// The name differs from the id, so the id lists compared below cannot match by way of a name.
Application layoutApplication(std::string id, std::vector<NetworkModel::Destination> destinations) {
    Application made;
    made.id = id;
    made.name = "App " + id;
    made.destinations = std::move(destinations);
    return made;
}

std::vector<std::string> layoutIds(const std::vector<NetworkFlowLayout::Node>& nodes) {
    std::vector<std::string> listed;
    for (const auto& node : nodes) {
        listed.push_back(node.id);
    }
    return listed;
}

// An application without destinations and one whose sole destination has zero bytes both count as
// no traffic. The scale is then 0 instead of a division by a zero total, and the arrangement is
// just the separator between the empty columns.
TEST(NetworkFlowLayout, EmptyWithoutTraffic) {
    for (const auto& applications :
         {std::vector<Application>{},
          std::vector<Application>{layoutApplication("a", {}), layoutApplication("b", {layoutDestination("X", 0)})}}) {
        const NetworkFlowLayout layout(applications);
        EXPECT_TRUE(layout.left.empty());
        EXPECT_TRUE(layout.right.empty());
        EXPECT_TRUE(layout.links.empty());
        EXPECT_EQ(layout.scale, 0);
        EXPECT_EQ(layout.height, 0);
        EXPECT_EQ(layout.arrangement(), std::vector<std::string>{"|"});
        EXPECT_TRUE(layout.bands().empty());
    }
}

// Seven is the most nodes a column holds: seven applications are listed singly, while eight become
// six and a gathered one.
TEST(NetworkFlowLayout, GathersFromEightApplications) {
    const std::string other = L("network.other");
    for (int count : {7, 8}) {
        std::vector<Application> applications;
        for (int index = 0; index < count; ++index) {
            // Sizes rise with the index, so the last application is the largest. It is gathered
            // all the same, because the left column follows the order given and not the size.
            applications.push_back(layoutApplication(std::to_string(index), {layoutDestination("X", 100 + index)}));
        }
        const NetworkFlowLayout layout(applications);
        SCOPED_TRACE(count);
        if (count == 7) {
            EXPECT_EQ(layout.left.size(), 7u);
            EXPECT_FALSE(layout.left.back().isOther);
        } else {
            ASSERT_EQ(layout.left.size(), 7u);
            EXPECT_EQ(layoutIds(layout.left), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", other}));
            const auto& gathered = layout.left.back();
            EXPECT_TRUE(gathered.isOther);
            EXPECT_EQ(gathered.title, other);
            // The sum of applications 6 and 7, the two past the first six.
            EXPECT_EQ(gathered.bytes, 106 + 107);
            EXPECT_FALSE(gathered.bundlePath);
            EXPECT_FALSE(gathered.highlighted);
        }
    }
}

// A company's mean position comes from the applications that talk to it. C1 to C4 and C6 belong to
// the first alone and tie, so size orders them; C5 talks to both and falls between them and C7,
// which belongs to the second alone.
TEST(NetworkFlowLayout, GathersFromEightCompaniesAndOrdersByMeanPosition) {
    const std::string other = L("network.other");
    // Seven companies: all named. The second application talks to C5 most, so it sits below those of the first.
    std::vector<Application> seven = {
        layoutApplication("a",
                          {layoutDestination("C1", 700), layoutDestination("C2", 600), layoutDestination("C3", 500),
                           layoutDestination("C4", 400), layoutDestination("C5", 10), layoutDestination("C6", 200)}),
        layoutApplication("b", {layoutDestination("C5", 1000), layoutDestination("C7", 100)})};
    seven[0].aiTool = "Codex";
    seven[0].bundlePath = "/Applications/A.app";
    {
        const NetworkFlowLayout layout(seven);
        EXPECT_EQ(layoutIds(layout.right), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C6", "C5", "C7"}))
            << "equal means keep the order of size";
        EXPECT_TRUE(layout.left[0].highlighted);
        EXPECT_EQ(layout.left[0].bundlePath, "/Applications/A.app");
        EXPECT_FALSE(layout.right.back().isOther);
    }
    // Eight: the six largest named, the gathered company last whatever its mean position.
    seven[1].destinations.push_back(layoutDestination("C8", 50));
    // Replaces the 50 given above, making C8 the largest company and pushing C6 and C7 out of the
    // six named ones.
    seven[1].destinations.back().bytesIn = 5000;
    const NetworkFlowLayout layout(seven);
    // C8 outweighs C5 with 5,000 bytes to 1,010, yet sits below it, since size picks the named
    // companies but mean position orders them.
    EXPECT_EQ(layoutIds(layout.right), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5", "C8", other}));
    EXPECT_TRUE(layout.right.back().isOther);
    EXPECT_EQ(layout.right.back().bytes, 200 + 100);
    // Links sorted by left then right; one per pair.
    for (std::size_t index = 1; index < layout.links.size(); ++index) {
        const auto& before = layout.links[index - 1];
        const auto& after = layout.links[index];
        // Strictly less, so this proves both the sorting and that no pair of nodes has two links.
        EXPECT_LT(std::pair(before.left, before.right), std::pair(after.left, after.right));
    }
}

TEST(NetworkFlowLayout, ZeroByteCompanyBeforeTheGatheredOne) {
    const std::string other = L("network.other");
    // Eight companies, six of them silent: the named silent ones (by name) follow the others, before the gathered one.
    std::vector<Application> applications = {
        layoutApplication("a", {layoutDestination("Zf", 0), layoutDestination("B", 50)}),
        layoutApplication("b", {layoutDestination("A", 100)})};
    for (const char* name : {"Zb", "Zd", "Za", "Ze", "Zc"}) {
        applications[0].destinations.push_back(layoutDestination(name, 0));
    }
    const NetworkFlowLayout layout(applications);
    // B comes before A although it is smaller, as its application is listed first. Four silent
    // companies fill the six named places in name order, which leaves Ze and Zf to be gathered.
    EXPECT_EQ(layoutIds(layout.right), (std::vector<std::string>{"B", "A", "Za", "Zb", "Zc", "Zd", other}));

    // With fewer companies the zero-byte one stays named, after all others.
    const NetworkFlowLayout small({layoutApplication("a", {layoutDestination("Zero", 0), layoutDestination("B", 5)}),
                                   layoutApplication("b", {layoutDestination("C", 5)})});
    EXPECT_EQ(layoutIds(small.right), (std::vector<std::string>{"B", "C", "Zero"}));
    // Its link is still a hairline band.
    const auto bands = small.bands();
    ASSERT_EQ(bands.size(), 3u);
    // Links run a to B, a to Zero, b to C, so index 1 is the zero-byte one.
    EXPECT_EQ(bands[1].thickness, 1);
}

// The scale is 240 points divided by the total bytes. In and out are added first: 300 + 100 = 400
// bytes, at 0.6 points a byte.
TEST(NetworkFlowLayout, ASinglePairFillsTwoHundredFortyPoints) {
    const NetworkFlowLayout layout({layoutApplication("a", {layoutDestination("X", 300, 100, 12)})});
    ASSERT_EQ(layout.links.size(), 1u);
    EXPECT_EQ(layout.links[0], (NetworkFlowLayout::Link{0, 0, 400, 12, 0}));
    EXPECT_DOUBLE_EQ(layout.scale, 240.0 / 400);
    EXPECT_EQ(layout.leftBars[0], (NetworkFlowLayout::Span{0, 240}));
    EXPECT_EQ(layout.rightBars[0], (NetworkFlowLayout::Span{0, 240}));
    // The slot equals the bar here, as 240 is well above the minimum slot of 36.
    EXPECT_EQ(layout.leftSlots[0], (NetworkFlowLayout::Span{0, 240}));
    EXPECT_EQ(layout.height, 240);
    EXPECT_EQ(layout.bands(), (std::vector<NetworkFlowLayout::Band>{{0, 0, 240}}));
    EXPECT_EQ(layout.arrangement(), (std::vector<std::string>{"a", "|", "X"}));
    EXPECT_EQ(layout.left[0].detail, duruzivoza::ByteCountText::numericFile(400));
}

TEST(NetworkFlowLayout, TinyFlowsKeepTheirMinimums) {
    // 1 byte beside a million: its band is 1 point, its bar 2 points centred in a 36-point slot.
    const NetworkFlowLayout layout({layoutApplication("big", {layoutDestination("X", 1'000'000)}),
                                    layoutApplication("tiny", {layoutDestination("Y", 0, 1)})});
    const auto bands = layout.bands();
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].thickness, 1);
    const auto& bar = layout.leftBars[1];
    const auto& slot = layout.leftSlots[1];
    EXPECT_DOUBLE_EQ(bar.length(), 2);
    EXPECT_DOUBLE_EQ(slot.length(), 36);
    // Slots, not bars, are kept 8 points apart, so small bars end up further from their
    // neighbours.
    EXPECT_DOUBLE_EQ(slot.lower, layout.leftSlots[0].upper + 8);
    // Half of what the bar leaves free in its slot: (36 - 2) / 2 = 17.
    EXPECT_NEAR(bar.lower - slot.lower, 17, 1e-9);
    // The 1-point band starts at the top of its 2-point bar and is not centred on it.
    EXPECT_DOUBLE_EQ(bands[1].fromTop, bar.lower);
    // Raising the tiny bar to its minimum takes nothing from the large one, so the bars together
    // come to about 242 points.
    EXPECT_GT(layout.leftBars[0].length() + bar.length(), 240);
}

// 400 bytes in total give 0.6 points a byte, so a flow of 100 bytes is 60 points thick.
TEST(NetworkFlowLayout, BandsStackOnEachBar) {
    const NetworkFlowLayout layout({layoutApplication("a", {layoutDestination("X", 100), layoutDestination("Y", 100)}),
                                    layoutApplication("b", {layoutDestination("X", 200)})});
    // Y has fewer bytes than X but comes first: it belongs to a alone, while X is drawn down by b.
    ASSERT_EQ(layoutIds(layout.right), (std::vector<std::string>{"Y", "X"}));
    const auto bands = layout.bands();
    ASSERT_EQ(bands.size(), 3u);
    // a->Y, a->X, b->X in link order.
    EXPECT_DOUBLE_EQ(bands[0].fromTop, layout.leftBars[0].lower);
    EXPECT_DOUBLE_EQ(bands[1].fromTop, layout.leftBars[0].lower + 60);
    EXPECT_DOUBLE_EQ(bands[1].toTop, layout.rightBars[1].lower);
    // On the bar of X, the band from a takes the first 60 points and the one from b continues
    // below it.
    EXPECT_DOUBLE_EQ(bands[2].toTop, layout.rightBars[1].lower + 60);
}

// A destination whose id equals the gathered node's id must merge with it, or two nodes in the
// column would share one id.
TEST(NetworkFlowLayout, ACompanyNamedOtherIsTheGatheredOne) {
    const std::string other = L("network.other");
    const NetworkFlowLayout few({layoutApplication("a", {layoutDestination(other, 10), layoutDestination("X", 5)})});
    ASSERT_EQ(layoutIds(few.right), (std::vector<std::string>{other, "X"}));
    // The mark follows from the id alone: two companies are far too few for any gathering. The
    // node also keeps its place by size and is not moved last.
    EXPECT_TRUE(few.right[0].isOther);

    std::vector<Application> many = {layoutApplication("a", {layoutDestination(other, 1000)})};
    for (int index = 0; index < 8; ++index) {
        // C0 to C7 get 100 down to 93 bytes, so their order by size is known.
        many[0].destinations.push_back(layoutDestination("C" + std::to_string(index), 100 - index));
    }
    const NetworkFlowLayout layout(many);
    const auto arranged = layoutIds(layout.right);
    EXPECT_EQ(std::count(arranged.begin(), arranged.end(), other), 1) << "never two gathered nodes";
    EXPECT_EQ(arranged.back(), other);
    // The 1,000-byte company takes one of the six largest places, leaving five for C0 to C4. C5,
    // C6 and C7 are then added to it: 1,282 bytes.
    EXPECT_EQ(layout.right.back().bytes, 1000 + 95 + 94 + 93);
}

} // namespace
} // namespace deruzev
