#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/ProjectArtifacts/ProjectArtifactsCleaner.h"
#include "Modules/ProjectArtifacts/ProjectFinder.h"
#include "Modules/ProjectArtifacts/ProjectTrees.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/TrashRoute.h"
#include "Support/ByteCountText.h"
#include "Support/PathIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;
using Date = std::chrono::system_clock::time_point;

constexpr auto week = std::chrono::seconds(604800);

std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

const CleanupItem* find(const ScanResult& result, std::string_view id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

std::string rowID(const fs::path& project) { return "project." + PathIdentity::slug(PathIdentity::canonical(project)); }

class ProjectArtifactsCleanerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path home = folder.folder("home");

    ScanResult scan(Date now, bool personal = false) {
        return ProjectArtifactsCleaner(home, personal, [now] { return now; }).scan({});
    }
};

TEST_F(ProjectArtifactsCleanerTest, ContractValues) {
    ProjectArtifactsCleaner cleaner(home, false);
    EXPECT_EQ(cleaner.id(), "project-artifacts");
    EXPECT_EQ(cleaner.title(), "Project Artifacts");
    EXPECT_EQ(cleaner.dimension(), ResourceDimension::disk);
    EXPECT_EQ(cleaner.plannedGroupIDs(), std::vector<std::string>{"project.group.stale"});
    EXPECT_TRUE(cleaner.measuresAfterScan());
    EXPECT_TRUE(cleaner.probe({}).isAvailable());
}

TEST_F(ProjectArtifactsCleanerTest, AnIdleProjectIsOneRowOfItsArtifactFolders) {
    auto project = test::nodeProject(folder, "home/code/web", 5000);
    folder.folder("home/code/web/.next/cache");
    folder.write("home/code/web/.next/cache/a", std::string(3000, 'n'));
    test::dateTree(project, test::projectEpoch());

    {
        auto result = scan(test::projectEpoch() + 10 * week, false);
        const auto* row = find(result, rowID(project));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->groupID, "project.group.stale");
        EXPECT_EQ(row->title, "\u2068~/code/web\u2069");
        EXPECT_EQ(row->path, project);
        EXPECT_EQ(row->removalPaths, (std::vector<fs::path>{project / "node_modules", project / ".next"}));
        EXPECT_EQ(row->risk, RiskTier::off);
        EXPECT_EQ(row->evidence, EvidenceLevel::strong);
        EXPECT_GE(row->reclaimableBytes.value_or(0), 8000);
        ASSERT_TRUE(row->warning);
        EXPECT_NE(row->warning->find("node_modules, .next"), std::string::npos) << *row->warning;
        EXPECT_NE(row->warning->find("70 days"), std::string::npos) << *row->warning;
        // The row follows the removal preference, which the planner applies.
        EXPECT_EQ(row->method, RemovalMethod::byPreference());
        EXPECT_EQ(row->reversibility, Reversibility::trash);
        ASSERT_EQ(row->preconditions.size(), 1u);
        EXPECT_TRUE(row->preconditions[0].isSatisfied);
        EXPECT_EQ(row->preconditions[0].check,
                  PreconditionCheck::activityNotAfter(project, ProjectFinder::workActivity(project)));
    }
}

TEST_F(ProjectArtifactsCleanerTest, ActivityExactlyAtTheThresholdIsActive) {
    auto project = test::nodeProject(folder, "home/p");
    test::dateTree(project, test::projectEpoch());

    auto atThreshold = scan(test::projectEpoch() + week);
    EXPECT_EQ(ids(atThreshold), (std::vector<std::string>{"project.note.active", "project.note.personal"}));
    const auto* active = find(atThreshold, "project.note.active");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->title, "Projects in use, left alone: 1");
    EXPECT_EQ(active->method, RemovalMethod::notRemovable(active->title));
    EXPECT_EQ(active->risk, RiskTier::info);
    EXPECT_FALSE(active->reclaimableBytes);
    EXPECT_NE(active->warning->find("7 days"), std::string::npos);

    auto past = scan(test::projectEpoch() + week + std::chrono::seconds(1));
    EXPECT_EQ(ids(past), (std::vector<std::string>{rowID(project), "project.note.personal"}));
}

TEST_F(ProjectArtifactsCleanerTest, ThirtyRowsAtMostWithARemainderNote) {
    // Sizes grow with the index, so the smallest row is project 0.
    std::vector<fs::path> projects;
    for (int index = 0; index < 31; ++index) {
        projects.push_back(test::nodeProject(folder, "home/p" + std::to_string(index), 10000 + index * 4096));
    }
    test::dateTree(home, test::projectEpoch());

    auto result = scan(test::projectEpoch() + 2 * week, true);
    ASSERT_EQ(result.items.size(), 31u);
    for (std::size_t index = 0; index < 30; ++index) {
        EXPECT_EQ(result.items[index].groupID, "project.group.stale");
        EXPECT_EQ(result.items[index].id, rowID(projects[30 - index]));
    }
    const auto& remainder = result.items[30];
    EXPECT_EQ(remainder.id, "project.note.remainder");
    EXPECT_EQ(remainder.groupID, "project.group.notes");
    EXPECT_EQ(remainder.title, "More idle projects not listed: 1");

    // The measured size of the left-out project, as its own scan reports it.
    fs::remove_all(projects[1]);
    for (std::size_t index = 2; index < projects.size(); ++index) {
        fs::remove_all(projects[index]);
    }
    auto alone = scan(test::projectEpoch() + 2 * week, true);
    const auto* smallest = find(alone, rowID(projects[0]));
    ASSERT_NE(smallest, nullptr);
    EXPECT_NE(remainder.warning->find(ByteCountText::file(*smallest->reclaimableBytes)), std::string::npos)
        << *remainder.warning;
    EXPECT_NE(remainder.warning->find("30"), std::string::npos);
}

TEST_F(ProjectArtifactsCleanerTest, ThirtyRowsNeedNoNote) {
    for (int index = 0; index < 30; ++index) {
        test::nodeProject(folder, "home/p" + std::to_string(index));
    }
    test::dateTree(home, test::projectEpoch());
    auto result = scan(test::projectEpoch() + 2 * week, true);
    EXPECT_EQ(result.items.size(), 30u);
    EXPECT_EQ(find(result, "project.note.remainder"), nullptr);
}

TEST_F(ProjectArtifactsCleanerTest, EqualSizesKeepTheFindersOrder) {
    for (int index = 0; index < 6; ++index) {
        test::nodeProject(folder, "home/p" + std::to_string(index), 4096);
    }
    test::dateTree(home, test::projectEpoch());
    auto found = ProjectFinder({home}, {}).projects();
    auto result = scan(test::projectEpoch() + 2 * week, true);
    ASSERT_EQ(result.items.size(), found.size());
    for (std::size_t index = 0; index < found.size(); ++index) {
        EXPECT_EQ(result.items[index].id, rowID(found[index].url));
    }
}

TEST_F(ProjectArtifactsCleanerTest, LibraryTrashAndPersonalFolders) {
    test::nodeProject(folder, "home/Library/Caches/p");
    test::nodeProject(folder, "home/.Trash/p");
    auto documents = test::nodeProject(folder, "home/Documents/p");
    test::dateTree(home, test::projectEpoch());

    auto withoutPersonal = scan(test::projectEpoch() + 2 * week, false);
    EXPECT_EQ(ids(withoutPersonal), std::vector<std::string>{"project.note.personal"});
    const auto& note = withoutPersonal.items[0];
    EXPECT_EQ(note.title, "Personal folders not searched");
    EXPECT_EQ(note.method, RemovalMethod::notRemovable(note.title));
    EXPECT_TRUE(note.warning);

    auto withPersonal = scan(test::projectEpoch() + 2 * week, true);
    EXPECT_EQ(ids(withPersonal), std::vector<std::string>{rowID(documents)});
}

TEST_F(ProjectArtifactsCleanerTest, NothingFoundLeavesOnlyThePersonalNote) {
    EXPECT_EQ(ids(scan(test::projectEpoch(), false)), std::vector<std::string>{"project.note.personal"});
    EXPECT_TRUE(scan(test::projectEpoch(), true).items.empty());
}

// The project rows through the planner and the runner: a project worked on
// after the scan keeps its folders, the other project of the plan loses all.
TEST_F(ProjectArtifactsCleanerTest, TheRunnerSkipsAProjectWorkedOnAfterTheScan) {
    auto resumed = test::nodeProject(folder, "home/resumed");
    auto idle = test::nodeProject(folder, "home/idle");
    folder.folder("home/idle/.next/server");
    test::dateTree(home, test::projectEpoch());

    const Date now = test::projectEpoch() + 2 * week;
    auto result = scan(now, true);
    std::unordered_set<std::string> selected{rowID(resumed), rowID(idle)};
    ASSERT_NE(find(result, rowID(resumed)), nullptr);
    ASSERT_NE(find(result, rowID(idle)), nullptr);

    // Work resumes: a source file changes after the scan.
    folder.write("home/resumed/src/index.js", "changed");

    auto plan = RemovalPlanner::plan(result.items, selected, home, RemovalPreference::permanent, now);
    auto log = std::make_shared<RemovalLog>(folder / "log", DayFormatter::shared(), systemClock());
    RemovalRunner runner(
        log, [now] { return now; }, VolumeProbe::over(VolumeSource::live()), nullptr, Live::trashRoute(),
        Live::removalRunnerParts());
    auto run = runner.run(plan);

    EXPECT_TRUE(fs::exists(resumed / "node_modules"));
    EXPECT_FALSE(fs::exists(idle / "node_modules"));
    EXPECT_FALSE(fs::exists(idle / ".next"));
    EXPECT_TRUE(fs::exists(idle / "package.json"));
    ASSERT_EQ(run.items.size(), 2u);
    for (const auto& item : run.items) {
        if (item.itemID == rowID(resumed)) {
            ASSERT_EQ(item.attempts.size(), 1u);
            EXPECT_EQ(item.attempts[0].outcome.kind(), RemovalOutcome::Kind::skipped);
            EXPECT_NE(item.attempts[0].outcome.reason().find("Nobody has worked on the project since the scan"),
                      std::string::npos)
                << item.attempts[0].outcome.reason();
        } else {
            EXPECT_EQ(item.removedCount(), 2);
            EXPECT_EQ(item.skippedCount(), 0);
        }
    }
}

} // namespace
} // namespace duruzivoza
