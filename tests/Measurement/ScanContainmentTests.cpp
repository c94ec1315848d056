// The store's last check on a module's rows: places that lead out of their
// searched folder or touch the program's own folders are passed over, and a
// row that keeps only some of its places claims only what those hold.
#include "Measurement/ScanContainment.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Platform/ProgramFolders.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

CleanupItem rowOf(std::string id, std::vector<fs::path> places, std::int64_t bytes) {
    CleanupItem item;
    item.id = std::move(id);
    item.path = places.front().parent_path();
    item.removalPaths = std::move(places);
    item.risk = RiskTier::on;
    item.method = RemovalMethod::trash();
    item.logicalBytes = bytes;
    item.reclaimableBytes = bytes;
    return item;
}

const CleanupItem* findRow(const ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

TEST(RemovalScopeContainment, ARowKeepingSomeOfItsPlacesClaimsOnlyWhatTheyHold) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    writeFile(home / ".cache/app/a.bin", 3000);
    writeFile(home / ".cache/app/b.bin", 2000);
    writeFile(folder / "outside/big.bin", 900000);
    fs::create_directory_symlink(folder / "outside", home / ".cache/linked");

    ScanResult result;
    result.items.push_back(rowOf("cache.children", {home / ".cache/app", home / ".cache/linked"}, 905000));
    auto partial = rowOf("cache.partial", {home / ".cache/app", home / ".cache/linked"}, 905000);
    partial.reclaimableBytes.reset();
    result.items.push_back(partial);
    const auto passed = ScanContainment({home}, nullptr, {}, ScanContainment::measuring(home)).apply(result);

    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].path, home / ".cache/linked");
    EXPECT_EQ(passed[0].verdict, PathContainment::Verdict::placeIsLink);
    const auto* row = findRow(result, "cache.children");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->removalPaths, std::vector<fs::path>{home / ".cache/app"});
    EXPECT_EQ(row->logicalBytes, 5000);
    ASSERT_TRUE(row->reclaimableBytes);
    EXPECT_LE(*row->reclaimableBytes, 3 * 4096);
    EXPECT_GE(*row->reclaimableBytes, 5000);
    // A row that was not sized stays unsized.
    EXPECT_FALSE(findRow(result, "cache.partial")->reclaimableBytes);

    // The figures come from the measure given, never more than before.
    ScanResult again;
    again.items.push_back(rowOf("cache.children", {home / ".cache/app", home / ".cache/linked"}, 4000));
    ScanContainment({home}, nullptr, {}, [](const std::vector<fs::path>& places) {
        EXPECT_EQ(places.size(), 1u);
        return ScanContainment::Figures{5000, 8192, true};
    }).apply(again);
    EXPECT_EQ(again.items.front().logicalBytes, 4000);
    EXPECT_EQ(again.items.front().reclaimableBytes, 4000);
    EXPECT_TRUE(again.items.front().isPartialMeasurement);
}

// The program's own folders, in each XDG home and by either name, and
// anything inside or holding one, are never offered by any module's row.
TEST(RemovalScopeContainment, TheProgramsOwnFoldersAreNeverOffered) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto own =
        ProgramFolders::in(home / ".local/share", home / ".config", home / ".local/state", home / ".cache");
    ASSERT_EQ(own.size(), 8u);
    for (const auto& place : own) {
        writeFile(place / "kept", 10);
    }
    writeFile(home / ".cache/other/file", 10);
    fs::create_directory_symlink(home / ".local/share/com.zelbrantovik.deruzev", home / "history-link");

    ScanResult result;
    int n = 0;
    for (const auto& place : own) {
        result.items.push_back(rowOf("own." + std::to_string(n++), {place}, 10));
        result.items.push_back(rowOf("inside." + std::to_string(n++), {place / "kept"}, 10));
    }
    result.items.push_back(rowOf("holding", {home / ".local/state"}, 10));
    result.items.push_back(rowOf("mixed", {home / ".cache/deruzev", home / ".cache/other"}, 20));
    result.items.push_back(rowOf("spelled", {home / "history-link/removals"}, 10));
    const auto passed = ScanContainment({home}, nullptr, own, ScanContainment::measuring(home)).apply(result);

    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items.front().id, "mixed");
    EXPECT_EQ(result.items.front().removalPaths, std::vector<fs::path>{home / ".cache/other"});
    for (const auto& one : passed) {
        if (one.path != home / "history-link/removals") {
            EXPECT_EQ(one.verdict, PathContainment::Verdict::programFolder) << one.path;
        }
    }
    EXPECT_EQ(passed.size(), 2 * own.size() + 3);
}

namespace {

// What a scan records for `place` while its folder is, for a moment, a link
// to `elsewhere` (a folder holding a file of the same name), the folder put
// back right after.
ScanIdentity recordedThroughSwappedFolder(const fs::path& place, const fs::path& elsewhere) {
    const fs::path folder = place.parent_path();
    const fs::path aside = folder.native() + ".aside";
    fs::rename(folder, aside);
    fs::create_directory_symlink(elsewhere, folder);
    auto identity = ScanIdentityProbe::examine(place);
    fs::remove(folder);
    fs::rename(aside, folder);
    EXPECT_TRUE(identity) << place;
    return identity.value_or(ScanIdentity{});
}

} // namespace

// A row's places are judged with the entries the module recorded for them:
// the removal acts on the recorded entry, in its recorded folder. An entry
// recorded in another folder than the one its place lies in now (a folder
// swapped for a link while the module measured, and put back before this
// check), or outside the searched folder, makes the place go as changed.
TEST(RemovalScopeContainment, BelongsToItARecordedEntryMustLieWhereItsPlaceLiesNow) {
    struct Case {
        const char* name;
        // The identity recorded for home/dups/copy.bin.
        std::function<ScanIdentity(const fs::path& home, const fs::path& outside)> record;
        bool kept;
    };
    const Case cases[] = {
        {"recorded where it lies",
         [](const fs::path& home, const fs::path&) { return *ScanIdentityProbe::examine(home / "dups/copy.bin"); },
         true},
        {"recorded through its folder swapped for a link out of the home",
         [](const fs::path& home, const fs::path& outside) {
             return recordedThroughSwappedFolder(home / "dups/copy.bin", outside / "dups");
         },
         false},
        {"recorded through its folder swapped for a link to another folder of the home",
         [](const fs::path& home, const fs::path&) {
             return recordedThroughSwappedFolder(home / "dups/copy.bin", home / "other");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto outside = folder.folder("outside");
        writeFile(home / "kept.bin", 5000);
        writeFile(home / "dups/copy.bin", 5000);
        writeFile(home / "dups/neighbour.bin", 5000);
        writeFile(home / "other/copy.bin", 5000);
        writeFile(outside / "dups/copy.bin", 5000);

        auto row = rowOf("duplicate", {home / "dups/copy.bin", home / "dups/neighbour.bin"}, 10000);
        row.scanIdentities = {c.record(home, outside), *ScanIdentityProbe::examine(home / "dups/neighbour.bin")};
        ScanResult result;
        result.items.push_back(row);
        const auto passed = ScanContainment({home}, nullptr, {}, ScanContainment::measuring(home)).apply(result);

        ASSERT_EQ(result.items.size(), 1u) << "the neighbour stays offered";
        const auto& kept = result.items.front().removalPaths;
        EXPECT_EQ(std::find(kept.begin(), kept.end(), home / "dups/copy.bin") != kept.end(), c.kept);
        if (!c.kept) {
            ASSERT_EQ(passed.size(), 1u);
            EXPECT_EQ(passed[0].path, home / "dups/copy.bin");
            EXPECT_EQ(passed[0].verdict, PathContainment::Verdict::changed);
        } else {
            EXPECT_TRUE(passed.empty());
        }
    }
}

// A place gone since it was found is left to the removal, which skips it;
// its recorded entry must still have lain inside the searched folder.
TEST(RemovalScopeContainment, BelongsToItAGonePlaceKeepsOnlyAnEntryRecordedInsideTheSearchedFolder) {
    for (const bool recordedOutside : {false, true}) {
        SCOPED_TRACE(recordedOutside ? "recorded outside" : "recorded inside");
        TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto outside = folder.folder("outside");
        writeFile(home / "dups/copy.bin", 5000);
        writeFile(outside / "dups/copy.bin", 5000);
        auto identity = recordedOutside ? recordedThroughSwappedFolder(home / "dups/copy.bin", outside / "dups")
                                        : *ScanIdentityProbe::examine(home / "dups/copy.bin");
        fs::remove_all(home / "dups");

        auto row = rowOf("duplicate", {home / "dups/copy.bin"}, 5000);
        row.scanIdentities = {identity};
        ScanResult result;
        result.items.push_back(row);
        const auto passed = ScanContainment({home}, nullptr, {}, ScanContainment::measuring(home)).apply(result);
        EXPECT_EQ(result.items.size(), recordedOutside ? 0u : 1u);
        EXPECT_EQ(passed.size(), recordedOutside ? 1u : 0u);
    }
}

// The copy a duplicate row keeps is read right before the others go: when
// the entry recorded for it lies elsewhere, the whole row goes as changed.
TEST(RemovalScopeContainment, BelongsToItADuplicateWhoseKeptCopyWasRecordedElsewhereGoes) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "kept copy recorded through a link" : "kept copy recorded where it lies");
        TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto outside = folder.folder("outside");
        writeFile(home / "keep/kept.bin", 5000);
        writeFile(home / "dups/copy.bin", 5000);
        writeFile(outside / "keep/kept.bin", 5000);
        const auto kept = swapped ? recordedThroughSwappedFolder(home / "keep/kept.bin", outside / "keep")
                                  : *ScanIdentityProbe::examine(home / "keep/kept.bin");
        auto row = rowOf("duplicate", {home / "dups/copy.bin"}, 5000);
        row.scanIdentities = {*ScanIdentityProbe::examine(home / "dups/copy.bin")};
        row.preconditions.push_back(
            Precondition{"same", true, PreconditionCheck::sameContentAs(home / "keep/kept.bin", kept)});
        ScanResult result;
        result.items.push_back(row);
        const auto passed = ScanContainment({home}, nullptr, {}, ScanContainment::measuring(home)).apply(result);
        EXPECT_EQ(result.items.size(), swapped ? 0u : 1u);
        if (swapped) {
            ASSERT_EQ(passed.size(), 1u);
            EXPECT_EQ(passed[0].path, home / "keep/kept.bin");
            EXPECT_EQ(passed[0].verdict, PathContainment::Verdict::changed);
        }
    }
}
