#include "Live/Live.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Modules/LargeAndDuplicate/LargeFiles.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/TrashRoute.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using Date = std::chrono::system_clock::time_point;

class RemovalCloneProbe final : public CloneProbe {
public:
    std::map<fs::path, CloneIdentity> table;
    CloneLookup read(const fs::path& path) const override {
        auto found = table.find(path);
        return found == table.end() ? CloneLookup::unknown() : CloneLookup::identified(found->second);
    }
};

// Duplicate rows through the planner and the landed runner, deleting.
class DuplicateRemovalTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    std::shared_ptr<RemovalCloneProbe> clones = std::make_shared<RemovalCloneProbe>();
    const Date now = std::chrono::system_clock::now();

    ScanResult scan() {
        LargeAndDuplicateCleaner::Parts parts;
        parts.clones = clones;
        parts.mountsNotEntered = std::unordered_set<std::string>{};
        parts.managedFolders = std::vector<fs::path>{};
        LargeAndDuplicateCleaner cleaner(
            home, LargeFileThresholds{1000, 31536000, 20}, false, [this] { return now; }, parts);
        return cleaner.scan(std::stop_token{});
    }

    RemovalRunResult run(const std::vector<CleanupItem>& items, const std::unordered_set<std::string>& selected) {
        auto plan = RemovalPlanner::plan(items, selected, home, RemovalPreference::permanent, now);
        RemovalRunner runner(
            std::make_shared<RemovalLog>(folder / "log", DayFormatter::shared(), systemClock()), [this] { return now; },
            VolumeProbe::over(VolumeSource::live()), nullptr, Live::trashRoute(), Live::removalRunnerParts());
        return runner.run(plan);
    }

    static const CleanupItem& setRow(const ScanResult& result) {
        for (const auto& item : result.items) {
            if (item.id.starts_with("large.duplicate.")) {
                return item;
            }
        }
        throw std::runtime_error("no duplicate row");
    }
};

TEST_F(DuplicateRemovalTest, ASetOfThreeLosesBothExtraCopies) {
    auto kept = test::writeSized(folder, "home/a.bin", 5000, 'd');
    auto second = test::writeSized(folder, "home/x/b.bin", 5000, 'd');
    auto third = test::writeSized(folder, "home/x/c.bin", 5000, 'd');
    auto result = scan();
    const auto& row = setRow(result);
    auto outcome = run(result.items, {row.id});
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].removedCount(), 2);
}

TEST_F(DuplicateRemovalTest, ACloneSetKeepsItsFirst) {
    auto kept = test::writeSized(folder, "home/a.bin", 5000, 'c');
    auto second = test::writeSized(folder, "home/b.bin", 5000, 'c');
    clones->table[kept] = CloneIdentity{4, 2, 0};
    clones->table[second] = CloneIdentity{4, 2, 0};
    auto result = scan();
    run(result.items, {setRow(result).id});
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(DuplicateRemovalTest, AKeptCopyRemovedByAnotherRowKeepsItsDuplicates) {
    auto kept = test::writeSized(folder, "home/a/keep.bin", 5000, 'k');
    auto copy = test::writeSized(folder, "home/b/c/copy.bin", 5000, 'k');
    auto result = scan();
    const auto& row = setRow(result);
    ASSERT_EQ(row.removalPaths, (std::vector<fs::path>{copy}));

    // Another module's row, later in the plan, removes the kept copy's folder.
    CleanupItem folderRow;
    folderRow.id = "other.folder";
    folderRow.title = "a";
    folderRow.path = home / "a";
    folderRow.evidence = EvidenceLevel::certain;
    folderRow.risk = RiskTier::off;
    folderRow.method = RemovalMethod::permanent();
    folderRow.reversibility = Reversibility::none;
    folderRow.scanIdentities = {*ScanIdentityProbe::examine(home / "a")};
    auto items = result.items;
    items.push_back(folderRow);

    auto outcome = run(items, {row.id, folderRow.id});
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(copy));
    for (const auto& item : outcome.items) {
        if (item.itemID == row.id) {
            EXPECT_EQ(item.removedCount(), 0);
            EXPECT_EQ(item.skippedCount(), 1);
        }
    }
}

} // namespace
} // namespace duruzivoza
