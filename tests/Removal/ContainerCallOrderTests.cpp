/*
 * Checks that a Docker request path maps to a rank from 0 to 3 or to none, and that a list of
 * ranks maps to step indexes in running order.
 */
#include "Removal/ContainerCallOrder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

TEST(ContainerCallOrder, RankFromTheRequestPath) {
    auto call = [](std::string path) { return DockerCall{DockerCall::Verb::delete_, std::move(path), "label"}; };
    EXPECT_EQ(ContainerCallOrder::rank(call("/containers/abc")), 0);
    EXPECT_EQ(ContainerCallOrder::rank(call("/containers/prune")), 0);
    EXPECT_EQ(ContainerCallOrder::rank(call("/images/sha256:1")), 1);
    EXPECT_EQ(ContainerCallOrder::rank(call("/volumes/data")), 2);
    EXPECT_EQ(ContainerCallOrder::rank(call("/build/prune")), 3);
    EXPECT_FALSE(ContainerCallOrder::rank(call("/networks/x")));
    // Sharing a prefix is not enough: containersx has no slash after the name, and prunes runs
    // past /build/prune.
    EXPECT_FALSE(ContainerCallOrder::rank(call("/containersx")));
    EXPECT_FALSE(ContainerCallOrder::rank(call("/build/prunes")));
    EXPECT_FALSE(ContainerCallOrder::rank(RemovalCall(RemovalCommand{"/usr/bin/true", {}})));
    EXPECT_EQ(ContainerCallOrder::rank(RemovalCall(call("/volumes/v"))), 2);
}

// Each result entry is the input index of the step that takes that place. In the mixed case the
// unranked command stays at 1, while the rest, sorted by rank as 4, 3, 5, 0, 2, fill places 0, 2,
// 3, 4 and 5.
TEST(ContainerCallOrder, RankedStepsFillTheirPlacesInRankOrder) {
    using Ranks = std::vector<std::optional<int>>;
    using Order = std::vector<std::size_t>;
    EXPECT_EQ(ContainerCallOrder::order({}), Order{});
    // volume, command, build cache, image, container, image
    EXPECT_EQ(ContainerCallOrder::order(Ranks{2, std::nullopt, 3, 1, 0, 1}), (Order{4, 1, 3, 5, 0, 2}));
    EXPECT_EQ(ContainerCallOrder::order(Ranks{std::nullopt, std::nullopt}), (Order{0, 1}));
    // Equal ranks keep their input order, so 0 stays ahead of 1.
    EXPECT_EQ(ContainerCallOrder::order(Ranks{1, 1, 0}), (Order{2, 0, 1}));
}

} // namespace
