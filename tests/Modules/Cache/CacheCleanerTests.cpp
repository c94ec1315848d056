#include "Modules/Cache/CacheFixture.h"
#include "Modules/Cache/CacheGroup.h"
#include "Platform/ProgramFolders.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <gtest/gtest.h>

#include <set>

using namespace duruzivoza;
using duruzivoza::test::CacheFixture;
namespace fs = std::filesystem;

TEST(CacheCleaner, Identity) {
    CacheFixture f;
    auto cleaner = f.cleaner();
    EXPECT_EQ(cleaner.id(), "cache");
    EXPECT_EQ(cleaner.title(), L("cache.module.title"));
    EXPECT_EQ(cleaner.dimension(), ResourceDimension::disk);
    EXPECT_EQ(cleaner.plannedGroupIDs(),
              (std::vector<std::string>{"cache.group.xcode", "cache.group.simulator", "cache.group.package-managers",
                                        "cache.group.system-caches", "cache.group.temporary"}));
    EXPECT_TRUE(cleaner.joinsDimensionCleanup());
    EXPECT_FALSE(cleaner.measuresAfterScan());
    EXPECT_EQ(cleaner.probe({}).kind(), Availability::available().kind());
}

TEST(CacheCleaner, DefaultTemporaryFoldersAreDistinct) {
    auto folders = CacheCleaner::defaultTemporaryDirectories();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back(), fs::path("/tmp"));
    std::set<std::string> keys;
    for (const auto& folder : folders) {
        EXPECT_TRUE(keys.insert(PathIdentity::canonical(folder)).second) << folder;
    }
    // Both names of the program's folders in each of the four XDG homes.
    auto own = ProgramFolders::live().folders();
    EXPECT_EQ(own.size(), 8u);
}
