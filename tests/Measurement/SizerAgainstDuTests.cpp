// The sizer against GNU du, run as a child over generated trees in which
// folders weigh: whatever shape the tree has, the allocated total is what
// `du -s --block-size=1` reports, to the byte.
#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/MeasurementFakes.h"
#include "TestSupport/DiskUsage.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

struct TreeCase {
    std::string name;
    std::function<void(const fs::path& root)> write;
    // The places measured, one section each, relative to the root.
    std::vector<std::string> places;
};

void sparseFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::pwrite(descriptor, "end", 3, 10 << 20), 3);
    ::close(descriptor);
}

std::vector<TreeCase> treeCases() {
    return {
        {"two thousand empty files in nested folders",
         [](const fs::path& root) { test::writeNestedEmptyFiles(root / "tree", 2000); },
         {"tree"}},
        {"a folder whose listing grew with its entries",
         [](const fs::path& root) { test::writeCrowdedFolder(root / "tree" / "crowded", 3000); },
         {"tree"}},
        {"hard links between folders, and to an empty file",
         [](const fs::path& root) {
             auto data = test::writeBytes(root / "tree/a/data", 20000);
             fs::create_directories(root / "tree/b/c");
             fs::create_hard_link(data, root / "tree/b/c/data-again");
             auto empty = test::writeBytes(root / "tree/a/empty", 0);
             fs::create_hard_link(empty, root / "tree/b/empty-again");
         },
         {"tree"}},
        {"links short and long, never followed",
         [](const fs::path& root) {
             test::writeCrowdedFolder(root / "target", 500);
             fs::create_directories(root / "tree");
             fs::create_directory_symlink(root / "target", root / "tree/short");
             // Longer than the inode holds: the link's text takes a block.
             fs::create_symlink(std::string(300, 'x'), root / "tree/long");
         },
         {"tree"}},
        {"empty folders, deep and wide, and a sparse file",
         [](const fs::path& root) {
             fs::create_directories(root / "tree/a/b/c/d/e/f");
             for (int index = 0; index < 50; ++index) {
                 fs::create_directories(root / "tree/wide" / std::to_string(index));
             }
             sparseFile(root / "tree/sparse");
         },
         {"tree"}},
        {"rows that overlap: the inner folder counts once",
         [](const fs::path& root) {
             test::writeNestedEmptyFiles(root / "tree", 400);
             test::writeCrowdedFolder(root / "tree/level-0/crowded", 1500);
         },
         {"tree/level-0", "tree", "tree/level-0/crowded"}},
    };
}

} // namespace

TEST(SizerAgainstDu, RealDesktopEveryTreeTotalsWhatDuCounts) {
    for (const auto& treeCase : treeCases()) {
        SCOPED_TRACE(treeCase.name);
        test::TemporaryFolder home;
        test::TemporaryFolder place;
        ASSERT_NO_FATAL_FAILURE(treeCase.write(place.path()));
        if (!test::foldersHoldBlocks(place / "tree")) {
            GTEST_SKIP() << "folders hold no blocks on this file system: nothing to compare";
        }
        std::vector<fs::path> places;
        for (const auto& relative : treeCase.places) {
            places.push_back(place / relative);
        }
        std::string why;
        auto du = test::duBytes(places, &why);
        ASSERT_TRUE(du) << why;

        DeduplicatingSizer sizer(PrivacyGate(home.path()));
        std::int64_t rows = 0;
        for (const auto& measured : places) {
            sizer.beginSection();
            auto start = sizer.mark();
            sizer.addRecursively(measured);
            rows += sizer.section(start).allocatedBytes;
        }
        EXPECT_EQ(sizer.totalAllocatedBytes(), *du);
        EXPECT_EQ(rows, *du) << "the rows together";
        EXPECT_EQ(sizer.reclaimableAllocatedBytes(), *du);
        EXPECT_EQ(test::blocksBelow(place / "tree"), *du) << "the tests' own count agrees with du";
        EXPECT_EQ(sizer.unreadableFiles(), 0);
    }
}

// A hard link whose other name lies outside: du counts it (it reads only the
// tree), and so does the total; only what a removal frees leaves it out.
TEST(SizerAgainstDu, RealDesktopALinkOutsideIsCountedButNotFreed) {
    test::TemporaryFolder home;
    test::TemporaryFolder place;
    test::writeNestedEmptyFiles(place / "tree", 300);
    auto data = test::writeBytes(place / "tree/level-1/data", 30000);
    fs::create_directories(place / "outside");
    fs::create_hard_link(data, place / "outside/data");
    std::string why;
    auto du = test::duBytes({place / "tree"}, &why);
    ASSERT_TRUE(du) << why;

    DeduplicatingSizer sizer(PrivacyGate(home.path()));
    sizer.addRecursively(place / "tree");
    EXPECT_EQ(sizer.totalAllocatedBytes(), *du);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), *du - test::allocatedBytesOf(data));
}
