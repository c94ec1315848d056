// The whole cleanup below the user interface: a scan over a generated home,
// a reviewed plan, the real removal runner moving rows to a temporary Trash,
// the removal log, the re-measured row and the reloaded totals.
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Platform/RegularFile.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/DiskUsage.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;
using duruzivoza::ScanResult;
namespace fs = std::filesystem;

namespace {

std::size_t endToEndEntriesIn(const fs::path& folder) {
    if (!fs::exists(folder)) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The removal runner the program runs, logging to `log`.
std::shared_ptr<duruzivoza::RemovalRunner> liveRunner(std::shared_ptr<duruzivoza::RemovalLog> log) {
    return std::make_shared<duruzivoza::RemovalRunner>(
        std::move(log), [] { return std::chrono::system_clock::now(); },
        duruzivoza::VolumeProbe::over(duruzivoza::VolumeSource::live()), nullptr, duruzivoza::Live::trashRoute(),
        duruzivoza::Live::removalRunnerParts());
}

// The user-junk module made from its own description over a home whose data
// folder is `home/.local/share`, in a store with the live removal runner, as
// the program composes them.
struct ComposedUserJunk {
    duruzivoza::test::TemporaryFolder settingsFolder;
    UserDefaults defaults{settingsFolder.path()};
    Preferences preferences{defaults};
    std::shared_ptr<duruzivoza::RemovalLog> log;
    std::unique_ptr<CleanerStore> store;

    ComposedUserJunk(const fs::path& home, const fs::path& logFolder)
        : log(std::make_shared<duruzivoza::RemovalLog>(logFolder, duruzivoza::DayFormatter::shared(),
                                                       duruzivoza::systemClock())) {
        ModuleSettings settings;
        settings.home = [home] { return home; };
        settings.environment = [home] {
            return std::map<std::string, std::string>{{"HOME", home.string()},
                                                      {"XDG_DATA_HOME", (home / ".local/share").string()}};
        };
        settings.volumes = duruzivoza::VolumeSource::live();
        const auto userJunk = ModuleDescriptions::userJunk().make(settings, preferences);
        auto parts = quietParts([userJunk] { return CleanerStore::CleanerList{userJunk}; });
        parts.homeDirectory = home;
        parts.removalLog = log;
        parts.runner = liveRunner(log);
        store = std::make_unique<CleanerStore>(parts);
    }

    // The scanned row of the Trash folder at `trash`; none when the scan
    // gave none.
    const duruzivoza::CleanupItem* trashRow(const fs::path& trash) const {
        if (store->scan().modules().size() != 1u) {
            return nullptr;
        }
        for (const auto& item : store->scan().modules()[0].items) {
            if (item.path == trash) {
                return &item;
            }
        }
        return nullptr;
    }

    // Plans the row alone; the review, or none.
    const CleanupPhase::Review* review(const duruzivoza::CleanupItem& row) {
        store->selection().toggle(row);
        store->cleanup().planCleanup(store->scan().modules());
        return std::get_if<CleanupPhase::Review>(&store->cleanup().cleanupPhase().value);
    }

    // Confirms the plan under review and waits for the run's end.
    const CleanupPhase::Finished* confirm() {
        bool done = false;
        store->cleanup().confirmCleanup("", [&] { done = true; });
        if (!runUntil([&] { return done; })) {
            return nullptr;
        }
        return std::get_if<CleanupPhase::Finished>(&store->cleanup().cleanupPhase().value);
    }
};

} // namespace

TEST(StoreTrashEndToEnd, TheSelectedRowsLandInTheTrashAndNothingElseChanges) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    ScopedVariable data("XDG_DATA_HOME", (folder / "data").string());
    folder.write("home/caches/a/blob", "aaaa");
    folder.write("home/caches/b", "bbbbbbbb");
    folder.write("home/caches/c", "cc");
    folder.write("home/keep.txt", "mine");

    // Lists what is in the cache folder now: "a" and "c" are on, "b" is off.
    auto cache = std::make_shared<FakeCleaner>();
    cache->moduleID = "cache";
    cache->result = [home](const duruzivoza::ScanProgressHandler&) {
        std::vector<duruzivoza::CleanupItem> found;
        for (const char* name : {"a", "b", "c"}) {
            const auto path = home / "caches" / name;
            if (fs::exists(path)) {
                auto row =
                    item(std::string("cache.") + name, name == std::string("b") ? RiskTier::off : RiskTier::on, 4);
                row.path = path;
                row.reversibility = duruzivoza::Reversibility::trash;
                found.push_back(std::move(row));
            }
        }
        return ScanResult(found, {});
    };
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto parts = quietParts([cache] { return cleanersOf({cache}); });
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.runner = liveRunner(log);
    {
        CleanerStore store(parts);
        ASSERT_TRUE(scanToEnd(store));
        ASSERT_EQ(store.scan().modules()[0].items.size(), 3u);
        const auto rows = store.scan().modules()[0].items;
        store.selection().toggle(rows[1]); // b on
        store.selection().toggle(rows[2]); // c off
        store.cleanup().planCleanup(store.scan().modules());
        bool done = false;
        store.cleanup().confirmCleanup("", [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
        const auto& finished = std::get<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value);
        EXPECT_EQ(finished.result.removedCount(), 2);
        EXPECT_EQ(finished.result.failedCount(), 0);

        // The touched row is read again without the removed rows.
        ASSERT_TRUE(runUntil([&] {
            return store.scan().remeasuringModuleIDs().empty() && store.scan().modules()[0].items.size() == 1u;
        }));
        EXPECT_EQ(store.scan().modules()[0].items[0].id, "cache.c");
        EXPECT_EQ(store.cleanup().removalTotals().itemCount, 2);
        EXPECT_GT(store.cleanup().removalTotals().bytes, 0);
    }
    EXPECT_FALSE(fs::exists(home / "caches/a"));
    EXPECT_FALSE(fs::exists(home / "caches/b"));
    EXPECT_TRUE(fs::exists(home / "caches/c"));
    EXPECT_TRUE(fs::exists(home / "keep.txt"));
    EXPECT_EQ(endToEndEntriesIn(folder / "data/Trash/files"), 2u);
    EXPECT_EQ(endToEndEntriesIn(folder / "data/Trash/info"), 2u);

    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    ASSERT_EQ(days[0].records.size(), 2u);
    for (const auto& record : days[0].records) {
        EXPECT_EQ(record.method, duruzivoza::RemovalRecord::trashMethod);
    }
}

// Emptying the Trash as the program does it: the user-junk module made from
// its own description, the store's check of the searched folders, the
// reviewed plan and the live removal runner. The items that are links (a
// command and a unit's switch an uninstall moved there, and one that leads
// nowhere) go as the links, each with its record; what they lead to, a
// folder full of files and a file outside the Trash, stays whole.
TEST(StoreTrashEndToEnd, ShippedPathEmptyingTheTrashDeletesItsLinksAsEntriesAndNeverWhatTheyLeadTo) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto outside = folder.folder("outside");
    folder.write("outside/bin/frobnicator", "#!/bin/sh\n");
    for (const char* name : {"a.service", "b.service", "c.timer"}) {
        folder.write(std::string("outside/wants/") + name, "[Unit]\n");
    }
    const auto trash = home / ".local/share/Trash";
    const std::vector<std::string> names{"dangling", "default.target.wants", "frobnicator", "letter.txt", "old"};
    folder.write("home/.local/share/Trash/files/letter.txt", "dear");
    folder.write("home/.local/share/Trash/files/old/inner", "old");
    fs::create_symlink(outside / "bin/frobnicator", trash / "files/frobnicator");
    fs::create_directory_symlink(outside / "wants", trash / "files/default.target.wants");
    fs::create_symlink(outside / "gone", trash / "files/dangling");
    for (const auto& name : names) {
        folder.write("home/.local/share/Trash/info/" + name + ".trashinfo",
                     "[Trash Info]\nPath=/home/user/" + name + "\nDeletionDate=2026-01-01T00:00:00\n");
    }

    ComposedUserJunk composed(home, folder / "log");
    ASSERT_TRUE(scanToEnd(*composed.store));
    const auto* row = composed.trashRow(trash);
    ASSERT_NE(row, nullptr) << "no row for the home Trash";
    EXPECT_EQ(row->warning, duruzivoza::L("junk.trash.warning"));
    std::vector<fs::path> expected;
    for (const auto& name : names) {
        expected.push_back(trash / "files" / name);
        expected.push_back(trash / "info" / (name + ".trashinfo"));
    }
    EXPECT_EQ(row->removalPaths, expected) << "every item, the links among them, with its record";

    ASSERT_NE(composed.review(*row), nullptr);
    const auto* finished = composed.confirm();
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->result.removedCount(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(finished->result.skippedCount(), 0);
    EXPECT_EQ(finished->result.failedCount(), 0);

    EXPECT_EQ(endToEndEntriesIn(trash / "files"), 0u);
    EXPECT_EQ(endToEndEntriesIn(trash / "info"), 0u);
    EXPECT_EQ(endToEndEntriesIn(outside / "wants"), 3u) << "the folder a link led to is whole";
    EXPECT_EQ(duruzivoza::RegularFile::read(outside / "bin/frobnicator", {}), std::optional<std::string>("#!/bin/sh\n"))
        << "the file a link led to is whole";
}

// A Trash holding a folder of thousands of empty files, emptied as the
// program does it: the row, the review's "expected to be freed" and what the
// removal recorded are all what du counts for the items and their records,
// the folders' listings included, never "Zero KB" for a Trash that frees
// megabytes.
TEST(StoreTrashEndToEnd, RealDesktopATrashOfEmptyFilesShowsAndFreesWhatItsFoldersHold) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto trash = home / ".local/share/Trash";
    duruzivoza::test::writeNestedEmptyFiles(trash / "files/old-build", 2000);
    duruzivoza::test::writeCrowdedFolder(trash / "files/old-build/crowded", 3000);
    fs::create_directories(trash / "files/empty-folder");
    for (const char* name : {"old-build", "empty-folder"}) {
        folder.write(std::string("home/.local/share/Trash/info/") + name + ".trashinfo",
                     std::string("[Trash Info]\nPath=/home/user/") + name + "\nDeletionDate=2026-01-01T00:00:00\n");
    }
    if (!duruzivoza::test::foldersHoldBlocks(trash / "files/old-build")) {
        GTEST_SKIP() << "folders hold no blocks on this file system";
    }
    const std::vector<fs::path> removed{trash / "files/empty-folder", trash / "info/empty-folder.trashinfo",
                                        trash / "files/old-build", trash / "info/old-build.trashinfo"};
    std::string why;
    const auto du = duruzivoza::test::duBytes(removed, &why);
    ASSERT_TRUE(du) << why;
    // Without the folders' own blocks only the two records would be left.
    ASSERT_GT(*du, duruzivoza::test::duBytes({trash / "info"}).value_or(0) + 100'000);

    ComposedUserJunk composed(home, folder / "log");
    ASSERT_TRUE(scanToEnd(*composed.store));
    const auto* row = composed.trashRow(trash);
    ASSERT_NE(row, nullptr) << "no row for the home Trash";
    EXPECT_EQ(row->removalPaths, removed);
    EXPECT_EQ(row->reclaimableBytes, std::optional<std::int64_t>(*du)) << "the row";
    EXPECT_FALSE(row->isPartialMeasurement);

    const auto* review = composed.review(*row);
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->plan.estimatedBytes(), (duruzivoza::EstimateTotal{*du, false})) << "expected to be freed";
    const auto* finished = composed.confirm();
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(finished->result.failedCount(), 0);
    EXPECT_EQ(finished->result.recordedBytes(), *du) << "what the removal measured and freed";
    EXPECT_EQ(composed.store->cleanup().removalTotals().bytes, *du) << "the totals";
    EXPECT_EQ(endToEndEntriesIn(trash / "files"), 0u);
    EXPECT_EQ(endToEndEntriesIn(trash / "info"), 0u);
}
