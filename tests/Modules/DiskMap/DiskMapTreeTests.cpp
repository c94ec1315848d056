#include "Modules/DiskMap/DiskMapTree.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using Kind = DiskMapNode::Kind;

namespace {

DiskMapNode file(const std::string& path, std::int64_t bytes) {
    return DiskMapNode(std::filesystem::path(path), std::filesystem::path(path).filename().string(), bytes,
                       Kind::file(), {}, {}, true);
}

DiskMapTree sample() {
    DiskMapNode inner("/r/a", "a", 10, Kind::directory(), {file("/r/a/x", 10)}, {}, true);
    DiskMapNode rest(std::nullopt, "/r", 0, Kind::rest(2), {}, {}, true);
    DiskMapNode root("/r", "r", 10, Kind::directory(), {inner, rest}, {}, true);
    return DiskMapTree{root, "/r", true, std::nullopt, 1, 0, 0, 0, {}, {}};
}

} // namespace

TEST(DiskMapTree, ResolvingFollowsNamesAsFarAsTheyHold) {
    auto tree = sample();
    struct Row {
        std::vector<std::string> asked;
        std::string node;
        std::vector<std::string> matched;
    };
    for (const auto& row : {Row{{}, "r", {}}, Row{{"a"}, "a", {"a"}}, Row{{"a", "b"}, "a", {"a"}},
                            Row{{"a", "x", "y"}, "x", {"a", "x"}}, Row{{"zzz"}, "r", {}}}) {
        auto resolved = tree.resolving(row.asked);
        EXPECT_EQ(resolved.node.name(), row.node);
        EXPECT_EQ(resolved.names, row.matched);
    }
}

TEST(DiskMapTree, IdsAndEnterability) {
    auto tree = sample();
    EXPECT_EQ(tree.root.id(), "/r");
    EXPECT_EQ(tree.root.children()[1].id(), "rest:/r");
    EXPECT_TRUE(tree.root.isEnterable());
    EXPECT_FALSE(tree.root.children()[0].children()[0].isEnterable());
    DiskMapNode empty("/e", "e", 0, Kind::directory(), {}, {}, true);
    EXPECT_FALSE(empty.isEnterable());
    DiskMapNode package("/p.app", "p.app", 5, Kind::package(), {}, {}, true);
    EXPECT_FALSE(package.isEnterable());
    EXPECT_EQ(tree.allocatedBytes(), 10);
}

TEST(DiskMapTree, Equality) {
    auto first = sample();
    auto second = sample();
    EXPECT_EQ(first, second);
    second.measuredAt += std::chrono::seconds(1);
    EXPECT_NE(first, second);
    EXPECT_NE(Kind::rest(1), Kind::rest(2));
    EXPECT_NE(DiskMapOmission::Reason::denied(std::nullopt), DiskMapOmission::Reason::denied(13));
    EXPECT_EQ(DiskMapOmission::Reason::denied(std::nullopt), DiskMapOmission::Reason::denied(std::nullopt));
    // A deep difference is seen.
    DiskMapNode changed(
        "/r", "r", 10, Kind::directory(),
        {DiskMapNode("/r/a", "a", 10, Kind::directory(), {file("/r/a/x", 9)}, {}, true), first.root.children()[1]}, {},
        true);
    EXPECT_NE(changed, first.root);
    // Copies share their data.
    auto copy = first.root;
    EXPECT_TRUE(copy.isIdentical(first.root));
}
