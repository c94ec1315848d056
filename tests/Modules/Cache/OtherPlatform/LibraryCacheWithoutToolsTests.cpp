// The cache module where the developer tools of the other system are not
// installed: its tools are not run and its notes of absent places not shown.
#include "Modules/Cache/CacheFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using namespace duruzivoza::test;

TEST(LinuxSourcesCache, NoToolOfTheOtherSystemRunsAndNoNoteSpeaksOfAbsentPlaces) {
    CacheFixture fixture;
    auto cleaner = [&] {
        CacheCleanerSeams seams;
        seams.claimedPaths = [] { return std::vector<std::filesystem::path>{}; };
        seams.applicationFolders = std::vector<std::filesystem::path>{};
        seams.volumeOf = [volume = fixture.home](const std::filesystem::path&) { return volume; };
        seams.notesOnlyWherePlacesExist = true;
        return LibraryCacheCleaner(CacheCleaner(
                                       fixture.home, fixture.systemRoot, fixture.temporaryDirectories,
                                       fixture.thresholds, false, [at = fixture.now] { return at; }, std::move(seams)),
                                   fixture.systemRoot,
                                   DerivedDataDiscovery(fixture.home, [](const std::string&) { return std::nullopt; }),
                                   SimulatorInventory::ifInstalled(fixture.runner, fixture.systemRoot));
    };
    auto ids = [](const ScanResult& result) {
        std::vector<std::string> found;
        for (const auto& item : result.items) {
            found.push_back(item.id);
        }
        return found;
    };

    fixture.folder.write("home/.cache/pip/http/a", std::string(4096, 'x'));
    const auto result = cleaner().scan(std::stop_token{}, {});
    EXPECT_TRUE(fixture.runner->runs().empty());
    const auto found = ids(result);
    EXPECT_EQ(std::find(found.begin(), found.end(), "cache.note.simulator-images"), found.end());
    EXPECT_TRUE(result.failures.empty());

    // Where the tools and the place are there, both are used as the catalogue says.
    fixture.folder.write("root/usr/bin/xcode-select", "x");
    fixture.folder.write("root/usr/bin/xcrun", "x");
    fixture.folder.folder("root/Library/Developer/CoreSimulator/Volumes");
    const auto withTools = cleaner().scan(std::stop_token{}, {});
    ASSERT_FALSE(fixture.runner->runs().empty());
    EXPECT_EQ(fixture.runner->runs().front().executable, "/usr/bin/xcode-select");
    const auto withIDs = ids(withTools);
    EXPECT_NE(std::find(withIDs.begin(), withIDs.end(), "cache.note.simulator-images"), withIDs.end());
}
