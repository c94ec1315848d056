#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::EstimateTotal;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

CleanerStore::Module figuresRowOf(std::string id, std::vector<CleanupItem> items,
                                  ResourceDimension dimension = ResourceDimension::disk, bool joins = true) {
    CleanerStore::Module row;
    row.id = id;
    row.title = "Title of " + id;
    row.dimension = dimension;
    row.joinsDimensionCleanup = joins;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

CleanupItem figuresGrouped(std::string id, std::optional<std::string> group, std::int64_t bytes,
                           RiskTier risk = RiskTier::on, RemovalMethod method = RemovalMethod::byPreference()) {
    auto made = item(std::move(id), risk, bytes, std::move(method));
    made.groupID = std::move(group);
    return made;
}

CleanupItem onVolume(CleanupItem made, std::string volume) {
    made.volumeURL = std::filesystem::path(volume);
    return made;
}

CleanupItem blocked(std::string id, std::int64_t bytes) {
    auto made = item(std::move(id), RiskTier::on, bytes);
    made.preconditions.push_back({"the application is running", false, {}});
    return made;
}

EstimateTotal total(std::int64_t bytes, bool lowerBound = false) { return EstimateTotal{bytes, lowerBound}; }

std::vector<std::string> figureIdsOf(const std::vector<CleanerStore::Group>& groups) {
    std::vector<std::string> out;
    for (const auto& group : groups) {
        out.push_back(group.id);
    }
    return out;
}

struct FigureStore {
    CleanerStore store{quietParts({})};
    FigureStore(std::vector<CleanerStore::Module> rows, std::unordered_set<std::string> selected,
                std::optional<std::string> displayed = std::string("/")) {
        store.scan().setModulesForTesting(std::move(rows));
        store.selection().setSelectedItemIDsForTesting(std::move(selected));
        store.volume().setVolumesForTesting(displayed ? std::optional<std::filesystem::path>(*displayed) : std::nullopt,
                                            {"/", "/mnt/x"});
    }
};

} // namespace

TEST(StoreFigures, TheFourDimensionFiguresDivideThePricedRowsWithoutOverlap) {
    // One row of each class, with sizes that show which figure counted it.
    FigureStore fixture(
        {figuresRowOf("cache",
                      {item("selected", RiskTier::on, 1), item("waiting", RiskTier::off, 2), blocked("blocked", 4),
                       item("kept", RiskTier::on, 8, RemovalMethod::notRemovable("system")),
                       onVolume(item("external", RiskTier::on, 16), "/mnt/x"),
                       onVolume(item("sibling", RiskTier::on, 32), "/mnt/x1"), item("note", RiskTier::info, 64)}),
         figuresRowOf("uninstaller", {item("leftover", RiskTier::on, 128)}, ResourceDimension::disk, false),
         figuresRowOf("memory", {item("memory", RiskTier::on, 256)}, ResourceDimension::memory)},
        {"selected", "blocked", "external", "sibling", "note", "leftover", "memory"});
    auto& store = fixture.store;
    // "/mnt/x1" merely extends "/mnt/x": the root holds it.
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::disk), total(1 + 32));
    EXPECT_EQ(store.figures().selectedCount(ResourceDimension::disk), 2);
    EXPECT_EQ(store.figures().unselectedBytes(ResourceDimension::disk), total(2));
    EXPECT_EQ(store.figures().unavailableBytes(ResourceDimension::disk), total(4 + 8));
    EXPECT_EQ(store.figures().otherVolumeBytes(ResourceDimension::disk), total(16));
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::memory), total(256));

    // The uninstaller's row stays out of the dimension but not out of its groups.
    const auto groups = store.figures().groups(ResourceDimension::disk);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].moduleID, "cache");
    EXPECT_EQ(groups[0].items.size(), 7u);
    EXPECT_EQ(groups[1].moduleID, "uninstaller");
    const auto biggest = store.figures().biggestCategories(5);
    ASSERT_EQ(biggest.size(), 2u);
    EXPECT_EQ(biggest[0].moduleID, "uninstaller");
    EXPECT_EQ(biggest[1].totalBytes, total(1 + 2 + 4 + 8 + 16 + 32));

    // A row's own figures ignore whether it joins the dimension.
    const auto uninstaller = store.scan().modules()[1];
    EXPECT_EQ(store.figures().selectedBytes(uninstaller), total(128));
    EXPECT_EQ(store.figures().summary(uninstaller),
              (ModuleSummary{ModuleSummary::Bytes{total(128), total(128), total(0)}}));
    EXPECT_EQ(store.figures().summary(store.scan().modules()[0]),
              (ModuleSummary{ModuleSummary::Bytes{total(1 + 32), total(63), total(16)}}));
}

TEST(StoreFigures, WithoutADisplayedVolumeEverythingIsHere) {
    FigureStore fixture({figuresRowOf("cache", {onVolume(item("external", RiskTier::on, 16), "/mnt/x"),
                                                item("local", RiskTier::on, 1)})},
                        {"external", "local"}, std::nullopt);
    auto& store = fixture.store;
    EXPECT_EQ(store.figures().otherVolumeBytes(ResourceDimension::disk), total(0));
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::disk), total(17));
    EXPECT_EQ(store.figures().cleanupPromise(store.scan().modules()),
              (CleanupPromise{CleanupPromise::Here{total(17)}}));
}

TEST(StoreFigures, AVolumeCountsItsOwnRowsAndTheBootVolumeThoseWithoutOne) {
    FigureStore fixture(
        {figuresRowOf("cache", {onVolume(item("external", RiskTier::on, 16), "/mnt/x"),
                                onVolume(item("root", RiskTier::off, 4), "/"), item("nowhere", RiskTier::on, 1)})},
        {});
    duruzivoza::VolumeReading boot;
    boot.url = "/";
    boot.isBoot = true;
    duruzivoza::VolumeReading external;
    external.url = "/mnt/x";
    EXPECT_EQ(fixture.store.figures().estimatedBytes(boot), total(5));
    EXPECT_EQ(fixture.store.figures().estimatedBytes(external), total(16));
}

TEST(StoreFigures, GroupsFollowTheDisplayOrderAndNotesWeighNothing) {
    auto partial = figuresGrouped("partial", "junk.group.trash", 7);
    partial.isPartialMeasurement = true;
    FigureStore fixture(
        {figuresRowOf("user-junk", {figuresGrouped("loose", std::nullopt, 3), partial,
                                    figuresGrouped("note", "cache.group.temporary", 50, RiskTier::info)}),
         figuresRowOf("cache", {figuresGrouped("xcode", "cache.group.xcode", 2)})},
        {"partial", "note"});
    auto& store = fixture.store;
    const auto groups = store.figures().groups(ResourceDimension::disk);
    EXPECT_EQ(figureIdsOf(groups),
              (std::vector<std::string>{"cache.group.xcode", "cache.group.temporary", "junk.group.trash", ""}));
    EXPECT_EQ(groups[1].totalBytes, total(0));
    EXPECT_EQ(groups[1].selectedBytes, total(0));
    EXPECT_EQ(groups[2].totalBytes, total(7, true));
    EXPECT_EQ(groups[2].selectedBytes, total(7, true));
    EXPECT_EQ(groups[3].title, duruzivoza::L("group.other"));
    EXPECT_EQ(groups[3].moduleID, "user-junk");
    // The note group is never among the biggest.
    EXPECT_EQ(figureIdsOf(store.figures().biggestCategories(10)),
              (std::vector<std::string>{"junk.group.trash", "", "cache.group.xcode"}));
}

TEST(StoreFigures, BiggestCategoriesKeepCategoryOrderForEqualTotals) {
    FigureStore fixture({figuresRowOf("cache", {figuresGrouped("a", "cache.group.xcode", 5),
                                                figuresGrouped("b", "cache.group.simulator", 9),
                                                figuresGrouped("c", "cache.group.temporary", 5)})},
                        {});
    EXPECT_EQ(figureIdsOf(fixture.store.figures().biggestCategories(2)),
              (std::vector<std::string>{"cache.group.simulator", "cache.group.xcode"}));
    EXPECT_TRUE(fixture.store.figures().biggestCategories(0).empty());
    EXPECT_TRUE(fixture.store.figures().biggestCategories(-1).empty());
}

TEST(StoreFigures, AMeasuredGroupHidesTheSameIdAnnouncedByARowStillScanning) {
    auto scanning = figuresRowOf("cache", {});
    scanning.state = ModuleState::scanning();
    scanning.plannedGroupIDs = {"cache.group.temporary", "cache.group.xcode", "zz.unknown"};
    FigureStore fixture({scanning, figuresRowOf("user-junk", {figuresGrouped("t", "cache.group.temporary", 1)})}, {});
    const auto entries = fixture.store.figures().categoryEntries(fixture.store.scan().modules());
    std::vector<std::string> ids;
    std::vector<bool> measured;
    for (const auto& entry : entries) {
        ids.push_back(entry.id());
        measured.push_back(std::holds_alternative<CleanerStore::Group>(entry.value));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"cache.group.xcode", "cache.group.temporary", "zz.unknown"}));
    EXPECT_EQ(measured, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(fixture.store.figures().answeredModuleCount(), 1);
}

TEST(StoreFigures, PromisesSayWhereTheChosenBytesLie) {
    const auto here = item("here", RiskTier::on, 1);
    const auto there = onVolume(item("there", RiskTier::on, 2), "/mnt/x");
    const auto stuck = blocked("stuck", 4);
    const auto note = item("note", RiskTier::info, 8);
    FigureStore fixture({figuresRowOf("cache", {here, there, stuck, note})}, {"here", "there", "stuck", "note"});
    auto& store = fixture.store;
    struct Case {
        std::vector<CleanupItem> items;
        CleanupPromise expected;
    };
    const Case cases[] = {
        {{here, stuck}, {CleanupPromise::Here{total(1)}}},
        {{there}, {CleanupPromise::Elsewhere{total(2)}}},
        {{here, there}, {CleanupPromise::Split{total(1), total(2)}}},
        {{stuck}, {CleanupPromise::NothingExecutable{}}},
        {{note}, {CleanupPromise::NothingSelected{}}},
        {{item("unselected", RiskTier::on, 1)}, {CleanupPromise::NothingSelected{}}},
        {{}, {CleanupPromise::NothingSelected{}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.figures().cleanupPromise(cases[i].items), cases[i].expected) << i;
    }
    EXPECT_EQ(store.figures().selectionCount(store.scan().modules()), (SelectionCount{3, 4}));
}

TEST(StoreFigures, ActivityTakesTheFirstRowBeingReadThenQueuesThenTheLatestReading) {
    FigureStore fixture({}, {});
    auto& store = fixture.store;
    auto first = figuresRowOf("cache", {});
    auto second = figuresRowOf("docker", {});
    const auto earlier = CleanerStore::Clock::time_point(std::chrono::seconds(100));
    const auto later = CleanerStore::Clock::time_point(std::chrono::seconds(200));
    first.measuredAt = later;
    second.measuredAt = earlier;
    const std::vector<CleanerStore::Module> rows{first, second};

    EXPECT_EQ(store.figures().activity({}), (TabActivity{TabActivity::NotScannedYet{}}));
    EXPECT_EQ(store.figures().activity(rows), (TabActivity{TabActivity::Measured{later}}));
    store.scan().setBookkeepingForTesting({"docker"}, {}, {"cache"});
    EXPECT_EQ(store.figures().activity(rows), (TabActivity{TabActivity::Scanning{"Title of docker"}}));
    store.scan().setBookkeepingForTesting({}, {}, {"cache"});
    EXPECT_EQ(store.figures().activity(rows), (TabActivity{TabActivity::Queued{}}));
    store.scan().setBookkeepingForTesting({}, {}, {});
    auto waiting = second;
    waiting.state = ModuleState::scanning();
    store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(store.figures().activity({first, waiting}), (TabActivity{TabActivity::Queued{}}));
    EXPECT_EQ(store.figures().activity({first}), (TabActivity{TabActivity::Measured{later}}));
}

TEST(StoreFigures, AnApplicationsGroupsHoldOnlyTheRowsItOwns) {
    auto owned = figuresGrouped("owned", "cache.group.temporary", 3).withOwner("/Applications/Tool.app");
    auto other = figuresGrouped("other", "cache.group.temporary", 5).withOwner("/Applications/Tool2.app");
    FigureStore fixture({figuresRowOf("uninstaller", {owned, other, figuresGrouped("free", std::nullopt, 1)})}, {});
    const auto groups = fixture.store.figures().groups(fixture.store.scan().modules()[0], "/Applications/Tool.app");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].items.size(), 1u);
    EXPECT_EQ(groups[0].items[0].id, "owned");
}

TEST(StoreFigures, NewUserFiguresAgreeOverOneScanWithAFolderAndARowInsideIt) {
    // A folder's row and a row inside that folder, both chosen: the review
    // counts the shared bytes once, and so does every other figure.
    const auto outer = item("cache-folder", RiskTier::on, 81'000'000);
    const auto inner = item("cache-folder/sub", RiskTier::on, 25'000'000);
    const auto waiting = item("other", RiskTier::off, 5'000'000);
    FigureStore fixture({figuresRowOf("cache", {outer, inner, waiting})}, {"cache-folder", "cache-folder/sub"});
    auto& store = fixture.store;

    const auto chosen = total(81'000'000);
    EXPECT_EQ(store.figures().cleanupPromise(store.scan().modules()), (CleanupPromise{CleanupPromise::Here{chosen}}))
        << "the bar";
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::disk), chosen) << "the overview and the panel";
    EXPECT_EQ(store.figures().selectedBytes(store.scan().modules().front()), chosen) << "the module's block";
    EXPECT_EQ(store.figures().groups(ResourceDimension::disk).front().selectedBytes, chosen) << "the group's card";
    // What waits is what the selection does not already hold.
    EXPECT_EQ(store.figures().unselectedBytes(ResourceDimension::disk), total(5'000'000));
    EXPECT_EQ(StoreFigures::estimatedBytes(store.scan().modules()), total(86'000'000));

    store.cleanup().planCleanup(ResourceDimension::disk);
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->plan.estimatedBytes(), chosen) << "the review";
    // The review says what goes to the Trash and what is deleted.
    EXPECT_EQ(review->plan.trashedBytes(), chosen);
    EXPECT_EQ(review->plan.deletedBytes(), total(0));
    store.cleanup().replanCleanup(duruzivoza::RemovalPreference::permanent);
    review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->plan.trashedBytes(), total(0));
    EXPECT_EQ(review->plan.deletedBytes(), chosen);

    // Only the inner row chosen: its own figure, on every screen alike.
    store.selection().setSelectedItemIDsForTesting({"cache-folder/sub"});
    EXPECT_EQ(store.figures().cleanupPromise(store.scan().modules()),
              (CleanupPromise{CleanupPromise::Here{total(25'000'000)}}));
    EXPECT_EQ(store.figures().selectedBytes(ResourceDimension::disk), total(25'000'000));
    EXPECT_EQ(store.figures().unselectedBytes(ResourceDimension::disk), total(81'000'000 - 25'000'000 + 5'000'000));
}

TEST(StoreFigures, NewUserAccessReportTakesTheFolderAFinishedMapCouldNotRead) {
    // A folder inside an allowed personal folder is closed to this user: a
    // finished map hands it over, and the Access page lists it once.
    auto parts = quietParts({});
    const std::string closed = "/home/user/Documents/private";
    parts.accessProbe.emplace();
    parts.accessProbe->currentUserID = 1000;
    parts.accessProbe->fileSystem = duruzivoza::AccessFileSystem{
        [closed](const std::filesystem::path& path) -> duruzivoza::AccessInspection {
            if (path.string() == closed) {
                return duruzivoza::AccessFacts{1000, 0, 0, true};
            }
            return duruzivoza::AccessFailure{ENOENT};
        },
        [closed](const std::filesystem::path& path, bool) -> std::optional<std::int32_t> {
            return path.string() == closed ? std::optional<std::int32_t>(EACCES) : std::nullopt;
        }};
    CleanerStore store(std::move(parts));
    const duruzivoza::UnreadablePath place{closed, std::filesystem::path("/home/user/Documents"), EACCES};
    bool landed = false;
    store.scan().noteUnreadablePlaces({place, {"/home/user/Documents/gone", std::nullopt, ENOENT}},
                                      [&] { landed = true; });
    ASSERT_TRUE(runUntil([&] { return landed; }));
    ASSERT_EQ(store.scan().accessReport().obstacles.size(), 1u) << "a place that is gone is no obstacle";
    EXPECT_EQ(store.scan().accessReport().obstacles.front().url, std::filesystem::path(closed));
    EXPECT_EQ(store.scan().accessReport().obstacles.front().root, std::filesystem::path("/home/user/Documents"));
    EXPECT_EQ(store.scan().accessReport().unreadableFileCount, 1);
    // The same place again, from a later walk: listed once.
    landed = false;
    store.scan().noteUnreadablePlaces({place}, [&] { landed = true; });
    ASSERT_TRUE(runUntil([&] { return landed; }));
    EXPECT_EQ(store.scan().accessReport().obstacles.size(), 1u);
    EXPECT_EQ(store.scan().accessReport().unreadableFileCount, 1);
}
