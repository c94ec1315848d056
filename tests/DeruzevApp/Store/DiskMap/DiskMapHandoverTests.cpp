// Which module row a disk-map node is handed over to, and the search that
// looks for it on a worker.
#include "DeruzevApp/Support/EventLoop.h"
#include "Store/DiskMap/DiskMapHandover.h"
#include "Store/Sessions/ModuleRow.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;
namespace fs = std::filesystem;

namespace {

CleanupItem row(std::string id, std::vector<fs::path> paths, std::optional<std::string> group = "g",
                RiskTier risk = RiskTier::on) {
    CleanupItem made;
    made.id = id;
    made.title = "title " + id;
    made.groupID = std::move(group);
    made.risk = risk;
    if (paths.size() == 1) {
        made.path = paths[0];
    } else {
        made.removalPaths = std::move(paths);
    }
    return made;
}

CleanerStore::Module module(std::string id, std::vector<CleanupItem> items) {
    CleanerStore::Module made;
    made.id = id;
    made.title = "Module " + id;
    made.items = std::move(items);
    return made;
}

std::optional<std::string> ownerID(const fs::path& url, const std::vector<CleanerStore::Module>& modules) {
    auto found = DiskMapHandover::owner(url, modules);
    return found ? std::optional<std::string>(found->itemID) : std::nullopt;
}

} // namespace

TEST(DiskMapHandover, TheBestFittingRowWins) {
    duruzivoza::test::TemporaryFolder folder;
    const auto h = folder.folder("h");
    fs::create_directories(h / "cache/app/deep");
    fs::create_symlink(h / "cache", h / "cache-link");

    struct Case {
        const char* what;
        fs::path url;
        std::vector<CleanerStore::Module> modules;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"the exact row beats one above it",
         h / "cache/app",
         {module("a", {row("above", {h / "cache"})}), module("b", {row("exact", {h / "cache/app"})})},
         "exact"},
        {"the exact row through a link on the row's side",
         h / "cache/app",
         {module("a", {row("above", {h / "cache"}), row("linked", {h / "cache-link/app"})})},
         "linked"},
        {"the exact row through a link on the node's side",
         h / "cache-link/app",
         {module("a", {row("above", {h / "cache"}), row("exact", {h / "cache/app"})})},
         "exact"},
        {"the deeper of two folders holding the node",
         h / "cache/app/deep/file",
         {module("a", {row("far", {h / "cache"})}), module("b", {row("near", {h / "cache/app"})})},
         "near"},
        {"the shallowest row inside the node",
         h / "cache",
         {module("a", {row("deep", {h / "cache/app/deep"})}), module("b", {row("shallow", {h / "cache/x"})})},
         "shallow"},
        {"equal depth inside: the first in module order",
         h / "cache",
         {module("a", {row("first", {h / "cache/x"})}), module("b", {row("second", {h / "cache/y"})})},
         "first"},
        {"equal depth inside: the first in item and path order",
         h / "cache",
         {module("a", {row("first", {h / "z", h / "cache/x"}), row("second", {h / "cache/y"})})},
         "first"},
        {"a row above beats every row inside",
         h / "cache/app",
         {module("a", {row("inside", {h / "cache/app/deep"})}), module("b", {row("above", {h})})},
         "above"},
        {"a sibling with a longer name does not count",
         h / "cache",
         {module("a", {row("sibling", {h / "cache2"})})},
         std::nullopt},
        {"nor does the converse", h / "cache2", {module("a", {row("sibling", {h / "cache"})})}, std::nullopt},
        {"the disk map's own rows and notes never count",
         h / "cache/app",
         {module("disk-map", {row("own", {h / "cache/app"})}),
          module("a", {row("note", {h / "cache/app"}, "g", RiskTier::info), row("above", {h / "cache"})})},
         "above"},
        {"a row without any path is skipped",
         h / "cache/app",
         {module("a", {row("nowhere", {}), row("above", {h / "cache"})})},
         "above"},
        {"no qualifying row", h / "cache", {module("a", {row("elsewhere", {h / "other"})})}, std::nullopt},
        {"no modules", h / "cache", {}, std::nullopt},
    };
    for (const auto& [what, url, modules, expected] : cases) {
        EXPECT_EQ(ownerID(url, modules), expected) << what;
    }
}

TEST(DiskMapHandover, CarriesTheRowsModuleAndGroup) {
    const auto modules = std::vector<CleanerStore::Module>{module("caches", {row("r1", {"/h/a"}, std::nullopt)}),
                                                           module("logs", {row("r2", {"/h/b"}, "logs.old")})};
    auto first = DiskMapHandover::owner("/h/a", modules);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (DiskMapHandover{"caches", "Module caches", std::nullopt, "r1", "title r1"}));
    auto second = DiskMapHandover::owner("/h/b", modules);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->groupID, "logs.old");

    // Equal when built from the same row; unequal when only the group differs.
    EXPECT_EQ(first, DiskMapHandover::owner("/h/a", modules));
    auto grouped = *first;
    grouped.groupID = "g";
    EXPECT_NE(*first, grouped);
}

TEST(DiskMapHandoverSearch, OnlyTheNewestRequestAnswers) {
    const auto modules =
        std::vector<CleanerStore::Module>{module("a", {row("one", {"/h/one"}), row("two", {"/h/two"})})};
    DiskMapHandoverSearch search;
    std::vector<std::optional<std::string>> answers;
    auto record = [&](std::optional<DiskMapHandover> found) {
        answers.push_back(found ? std::optional<std::string>(found->itemID) : std::nullopt);
    };
    search.request(fs::path("/h/one"), modules, record);
    search.request(fs::path("/h/two"), modules, record);
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    settle();
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"two"}));

    // Without a place the answer is none, at once, and an older search
    // still under way is dropped.
    answers.clear();
    search.request(fs::path("/h/one"), modules, record);
    search.request(std::nullopt, modules, record);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
    // The worker takes requests in order: a third answer comes after anything
    // the first could have brought.
    search.request(fs::path("/h/two"), modules, record);
    ASSERT_TRUE(runUntil([&] { return answers.size() >= 2; }));
    settle();
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt, "two"}));
}
