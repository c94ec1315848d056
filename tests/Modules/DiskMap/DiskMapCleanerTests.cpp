#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Modules/DiskMap/SurveyFixtures.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

struct CleanerTest : ::testing::Test {
    test::TemporaryFolder place;
    fs::path home = place.folder("home");
    std::shared_ptr<test::HoldingReader> reader = std::make_shared<test::HoldingReader>();
    std::shared_ptr<DiskMapSurvey> survey = std::make_shared<DiskMapSurvey>();

    DiskMapCleaner cleaner(std::vector<DiskMapRoot> roots, bool enters = false) const {
        return DiskMapCleaner(home, enters, survey, std::move(roots),
                              [](const fs::path&) { return std::optional<fs::path>("/volume"); });
    }

    void TearDown() override { reader->release(); }
};

std::vector<std::string> names(const std::vector<DiskMapRoot>& roots) {
    std::vector<std::string> result;
    for (const auto& root : roots) {
        result.push_back(root.name);
    }
    return result;
}

} // namespace

TEST_F(CleanerTest, OfferedRootsInOrderWithoutRepeats) {
    place.folder("home/Pictures");
    place.folder("home/Documents");
    auto roots = DiskMapRoots::offered(home, {ListedVolume{"/", std::string("System"), false},
                                              ListedVolume{"/mnt/nameless", std::nullopt, true},
                                              ListedVolume{home, std::string("Home volume"), false},
                                              ListedVolume{"/mnt/nameless/", std::string("Again"), false}});
    EXPECT_EQ(names(roots),
              (std::vector<std::string>{L("map.root.home"), "Documents", "Pictures", "System", "/mnt/nameless"}));
    EXPECT_EQ(roots[0].kind, DiskMapRoot::Kind::home);
    EXPECT_EQ(roots[1].kind, DiskMapRoot::Kind::personalFolder);
    EXPECT_EQ(roots[3].kind, DiskMapRoot::Kind::volume);
    EXPECT_EQ(DiskMapRoot::rawValue(DiskMapRoot::Kind::personalFolder), "personalFolder");
}

TEST_F(CleanerTest, EachRootIsGatedDeniedUnmappedMappedOrPartial) {
    auto documents = test::writeBytes(home / "Documents" / "a", 1).parent_path();
    auto mapped = place.folder("mapped");
    for (const char* name : {"x1", "x2", "x3", "ok"}) {
        test::writeBytes(mapped / name, 4096);
    }
    auto partial = place.folder("partial");
    for (int index = 0; index < 300; ++index) {
        test::writeBytes(partial / ("f" + std::to_string(index)), 1);
    }
    auto unmapped = place.folder("unmapped");
    auto missing = place / "missing";

    reader->failures = [](std::string_view name) { return name.starts_with("x"); };
    test::walkToTheEnd(*survey, test::surveyWalk(mapped, home, reader));
    test::walkToTheEnd(*survey, test::surveyWalk(documents, home, reader));
    reader->holdAtFileStat(200);
    ASSERT_TRUE(survey->start(test::surveyWalk(partial, home, reader, 0.0)));
    ASSERT_TRUE(reader->waitUntilHeld());
    // No partial tree was published yet (fewer than 512 entries): the root is unmapped until then.

    std::vector<DiskMapRoot> roots{{documents, "Documents", DiskMapRoot::Kind::personalFolder},
                                   {missing, "Missing", DiskMapRoot::Kind::chosen},
                                   {unmapped, "Unmapped", DiskMapRoot::Kind::chosen},
                                   {mapped, "Mapped", DiskMapRoot::Kind::chosen},
                                   {partial, "Partial", DiskMapRoot::Kind::chosen}};
    std::vector<ScanProgress> progress;
    auto result = cleaner(roots).scan({}, [&](const ScanProgress& report) { progress.push_back(report); });
    ASSERT_EQ(result.items.size(), 5u);
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[3], (ScanProgress{mapped.string(), 3}));

    struct Row {
        std::string title;
        std::optional<std::string> warning;
        bool isPartial;
    };
    std::vector<Row> expected{
        {L("map.root.title.unmapped", "Documents"), L("map.root.gated.warning"), false},
        {L("map.root.title.unmapped", "Missing"), L("map.root.denied.warning"), false},
        {L("map.root.title.unmapped", "Unmapped"), std::nullopt, false},
        // "ok" and the folder's own blocks.
        {L("map.root.title.mapped", "Mapped",
           ByteCountText::file(test::allocatedBytesOf(mapped / "ok") + test::allocatedBytesOf(mapped))),
         L("ui.unreadable_roots", 3), true},
        {L("map.root.title.unmapped", "Partial"), std::nullopt, false},
    };
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& item = result.items[index];
        EXPECT_EQ(item.title, expected[index].title);
        EXPECT_EQ(item.warning, expected[index].warning);
        EXPECT_EQ(item.isPartialMeasurement, expected[index].isPartial);
        EXPECT_EQ(item.groupID, "map.group.roots");
        EXPECT_EQ(item.risk, RiskTier::info);
        EXPECT_EQ(item.method.kind(), RemovalMethod::Kind::notRemovable);
        EXPECT_EQ(item.logicalBytes, 0);
        EXPECT_FALSE(item.reclaimableBytes);
        EXPECT_EQ(item.evidence, EvidenceLevel::certain);
        EXPECT_EQ(item.volumeURL, fs::path("/volume"));
        EXPECT_EQ(item.path, roots[index].url);
        EXPECT_EQ(item.id, "map.root." + PathIdentity::slug(roots[index].id()));
    }
    // The closed root, then what the mapped tree could not read, each with
    // its root and reason.
    ASSERT_EQ(result.unreadablePaths.size(), 4u);
    EXPECT_EQ(result.unreadablePaths.front(), (UnreadablePath{missing, std::nullopt, ENOENT}));
    std::set<std::string> inMapped;
    for (std::size_t index = 1; index < result.unreadablePaths.size(); ++index) {
        const auto& unreadable = result.unreadablePaths[index];
        EXPECT_EQ(unreadable.root, mapped);
        EXPECT_EQ(unreadable.errnoValue, EIO);
        inMapped.insert(unreadable.url.filename().string());
    }
    EXPECT_EQ(inMapped, (std::set<std::string>{"x1", "x2", "x3"}));
    EXPECT_EQ(result.unreadableFileCount, 4);
    EXPECT_TRUE(cleaner(roots).probe({}).isAvailable());

    // With protected folders open, the remembered Documents tree shows.
    auto open = cleaner({roots[0]}, true).scan({});
    EXPECT_EQ(open.items[0].title,
              L("map.root.title.mapped", "Documents",
                ByteCountText::file(test::allocatedBytesOf(documents / "a") + test::allocatedBytesOf(documents))));

    // A walk that has published a partial tree marks its root partial.
    reader->release();
    ASSERT_TRUE(test::eventually([&] { return !survey->walkingRoot(); }));
    reader->holdAtFileStat(600);
    auto bigger = place.folder("bigger");
    for (int index = 0; index < 700; ++index) {
        test::writeBytes(bigger / ("f" + std::to_string(index)), 1);
    }
    ASSERT_TRUE(survey->start(test::surveyWalk(bigger, home, reader, 0.0)));
    ASSERT_TRUE(reader->waitUntilHeld());
    auto running = cleaner({DiskMapRoot{bigger, "Bigger", DiskMapRoot::Kind::chosen}}).scan({});
    ASSERT_TRUE(survey->map(bigger));
    EXPECT_EQ(running.items[0].title,
              L("map.root.title.partial", "Bigger", ByteCountText::file(survey->map(bigger)->allocatedBytes())));
    EXPECT_TRUE(running.items[0].isPartialMeasurement);
    EXPECT_FALSE(running.items[0].warning);
}

TEST_F(CleanerTest, NewUserAccessReportListsTheFolderTheMapCouldNotRead) {
    // An allowed personal folder holds a folder closed to this user: the
    // map leaves it out, and the scan hands it to the Access page.
    auto documents = place.folder("home/Documents");
    test::writeBytes(documents / "notes.txt", 4096);
    test::writeBytes(documents / "private" / "diary.txt", 4096);
    reader->failures = [](std::string_view name) { return name == "private"; };
    test::walkToTheEnd(*survey, test::surveyWalk(documents, home, reader));
    const auto tree = survey->map(documents);
    ASSERT_TRUE(tree);
    ASSERT_FALSE(tree->omissions.empty());

    const std::vector<DiskMapRoot> roots{{documents, "Documents", DiskMapRoot::Kind::personalFolder}};
    const auto allowed = cleaner(roots, true).scan({});
    ASSERT_FALSE(allowed.unreadablePaths.empty());
    EXPECT_EQ(allowed.unreadablePaths.front().url, documents / "private");
    EXPECT_EQ(allowed.unreadablePaths.front().root, documents);
    EXPECT_TRUE(allowed.unreadablePaths.front().errnoValue.has_value());
    EXPECT_GE(allowed.unreadableFileCount, static_cast<std::int64_t>(allowed.unreadablePaths.size()));

    // Not opened to scanning, the folder's old tree says nothing.
    const auto gated = cleaner(roots, false).scan({});
    EXPECT_TRUE(gated.unreadablePaths.empty());
    EXPECT_EQ(gated.unreadableFileCount, 0);
}

TEST_F(CleanerTest, TheModuleItself) {
    auto module = cleaner({});
    EXPECT_EQ(module.id(), "disk-map");
    EXPECT_EQ(module.title(), L("map.module.title"));
    EXPECT_EQ(module.plannedGroupIDs(), (std::vector<std::string>{"map.group.roots"}));
    EXPECT_FALSE(module.measuresAfterScan());
    EXPECT_TRUE(module.joinsDimensionCleanup());
    EXPECT_EQ(module.dimension(), ResourceDimension::disk);
}

TEST_F(CleanerTest, RootsWhoseKeysSlugAlikeGetDistinctIds) {
    auto spaced = place.folder("a b");
    auto dashed = place.folder("a-b");
    auto result =
        cleaner({{spaced, "a b", DiskMapRoot::Kind::chosen}, {dashed, "a-b", DiskMapRoot::Kind::chosen}}).scan({});
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].id, "map.root." + PathIdentity::slug(spaced.string()));
    EXPECT_EQ(result.items[1].id, result.items[0].id + UniqueRowIDs::suffix(PathIdentity::canonical(dashed)));
}

TEST_F(CleanerTest, GatedRootsFollowTheInjectedHome) {
    struct Row {
        fs::path url;
        bool gated;
    };
    for (const auto& row : {Row{home / "Documents", true}, Row{home / "Movies" / "clip", true},
                            Row{home / "Library" / "Caches" / "com.apple.Music", false},
                            Row{"/elsewhere/Documents", false}, Row{home / "DocumentsOld", false}, Row{home, false}}) {
        EXPECT_EQ((DiskMapRoot{row.url, "x", DiskMapRoot::Kind::chosen}.isGated(home)), row.gated) << row.url;
    }
}
