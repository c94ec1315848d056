// The disk map against GNU du, run as a child over a generated tree in which
// folders weigh: the map's total is what `du -s --block-size=1` reports.
#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/MeasurementFakes.h"
#include "Modules/DiskMap/DiskMapChecks.h"
#include "Modules/DiskMap/DiskMapWalk.h"
#include "TestSupport/DiskUsage.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
namespace fs = std::filesystem;

TEST(DiskMapAgainstDu, RealDesktopTheMapTotalsWhatDuCounts) {
    test::TemporaryFolder place;
    const auto root = place / "root";
    test::writeNestedEmptyFiles(root / "nested", 2000);
    auto crowded = test::writeCrowdedFolder(root / "crowded", 3000);
    auto data = test::writeBytes(root / "a/data", 40000);
    fs::create_directories(root / "b/deeper");
    fs::create_hard_link(data, root / "b/deeper/data-again");
    fs::create_directory_symlink(crowded, root / "b/shortcut");
    fs::create_symlink(std::string(300, 'x'), root / "b/long-link");
    fs::create_directories(root / "empty/a/b/c");
    if (!test::foldersHoldBlocks(root)) {
        GTEST_SKIP() << "folders hold no blocks on this file system";
    }
    std::string why;
    auto du = test::duBytes({root}, &why);
    ASSERT_TRUE(du) << why;
    auto duCrowded = test::duBytes({crowded}, &why);
    ASSERT_TRUE(duCrowded) << why;

    const DiskMapWalk::Limits limits{8, 24, 192, 0.4};
    DiskMapWalk walk(root, false, limits, place / "home",
                     DiskMapWalk::Parts{nullptr, nullptr, [] { return std::optional<std::string>(); }, {}});
    auto tree = walk.run({}, {});
    EXPECT_EQ(test::invariantBreak(tree, limits), "");
    EXPECT_EQ(tree.root.allocatedBytes(), *du);
    auto crowdedNode = tree.root.child("crowded");
    ASSERT_TRUE(crowdedNode);
    EXPECT_EQ(crowdedNode->allocatedBytes(), *duCrowded);

    // The sizer alone says the same.
    DeduplicatingSizer sizer(PrivacyGate(place / "home"));
    sizer.addRecursively(root);
    EXPECT_EQ(sizer.totalAllocatedBytes(), *du);
}
