// Every live module over a generated home whose places lead out of it through
// links: no row the store shows may move or delete anything outside the home,
// and every row that removes carries the identity of what the scan saw.
#include "AppComposition.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Live/Live.h"
#include "Measurement/LocationMeasurer.h"
#include "Measurement/ScanContainment.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/FolderSwap.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace deruzev;
using namespace deruzev::test;
namespace fs = std::filesystem;

namespace {

void writeContainedFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// A folder outside the home, full of things each module would offer if it
// lay in the home, reached from the home's usual places through links.
void linkOut(const fs::path& home, const fs::path& outside, const fs::path& slot) {
    const fs::path target = outside / slot.relative_path();
    for (const char* name : {"cache.db", "old.deb", "installer.AppImage", "big.iso", "copy-a.bin"}) {
        writeContainedFile(target / name, 300 * 1024);
    }
    writeContainedFile(target / "files/item", 4096);
    writeContainedFile(target / "info/item.trashinfo", 64);
    writeContainedFile(target / "node_modules/pkg/index.js", 4096);
    writeContainedFile(target / "com.example.Gone/data", 4096);
    fs::create_directories((home / slot).parent_path());
    fs::create_directory_symlink(target, home / slot);
}

bool leadsOut(const fs::path& path, const fs::path& outside) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return false;
    }
    std::error_code error;
    const auto parent = fs::canonical(path.parent_path(), error);
    if (error) {
        return false;
    }
    const auto real = (parent / path.filename()).string();
    return real.starts_with(fs::canonical(outside).string() + "/");
}

// A cache module offering one 4 KiB row at each of `places`, the row named
// after the place's last name.
std::shared_ptr<FakeCleaner> offering(std::vector<fs::path> places) {
    auto cleaner = std::make_shared<FakeCleaner>();
    cleaner->moduleID = "caches";
    cleaner->result = [places = std::move(places)](const duruzivoza::ScanProgressHandler&) {
        duruzivoza::ScanResult result;
        for (const auto& place : places) {
            auto row = item(place.filename().string(), duruzivoza::RiskTier::on, 4096);
            row.path = place;
            row.scanIdentities.clear();
            result.items.push_back(std::move(row));
        }
        return result;
    };
    return cleaner;
}

// The ids of the rows the store's scan offers.
std::set<std::string> offeredIDs(const CleanerStore& store) {
    std::set<std::string> offered;
    for (const auto& module : store.scan().modules()) {
        for (const auto& row : module.items) {
            offered.insert(row.id);
        }
    }
    return offered;
}

} // namespace

TEST(StoreContainment, NoLiveModuleOffersAPlaceOutsideTheHomeThroughALink) {
    duruzivoza::test::TemporaryFolder folder;
    const fs::path home = folder.folder("home");
    const fs::path outside = folder.folder("outside");
    ScopedVariable homeVariable("HOME", home.string());
    ScopedVariable data("XDG_DATA_HOME", (home / ".local/share").string());
    ScopedVariable config("XDG_CONFIG_HOME", (home / ".config").string());
    ScopedVariable cache("XDG_CACHE_HOME", (home / ".cache").string());
    ScopedVariable state("XDG_STATE_HOME", (home / ".local/state").string());
    ScopedVariable docker("DOCKER_HOST", "unix://" + (folder / "no-engine.sock").string());

    // The usual places of every module, each a link out of the home.
    for (const char* slot :
         {".Trash", ".local/share/Trash", "Library/Application Support", "Library/Caches", "Library/Logs", "Downloads",
          "Desktop", "Documents", "projects/app", ".cache/pip", ".cache/thumbnails", ".npm", ".gradle", ".cargo",
          ".ollama", ".local/share/com.example.Gone", ".var/app/com.example.Gone", "Movies"}) {
        linkOut(home, outside, slot);
    }
    writeContainedFile(home / "projects/app-real/package.json", 10);
    fs::create_directory_symlink(outside / "projects/app/node_modules", home / "projects/app-real/node_modules");
    // And one honest place, so that the scan is seen to offer something.
    writeContainedFile(home / ".cache/honest/blob", 64 * 1024);

    duruzivoza::test::TemporaryFolder settings;
    UserDefaults defaults(settings.path());
    Preferences preferences(defaults);
    auto parts = quietParts(
        [&preferences] { return CleanerModules::production(preferences, CompositionSteps::moduleMakers()); });
    parts.homeDirectory = home;
    CleanerStore store(parts);
    ASSERT_TRUE(scanToEnd(store));

    std::set<std::string> scanned;
    bool offersSomething = false;
    for (const auto& module : store.scan().modules()) {
        scanned.insert(module.id);
        for (const auto& item : module.items) {
            if (!duruzivoza::ScanContainment::actsOnPaths(item)) {
                continue;
            }
            for (const auto& path : item.effectiveRemovalPaths()) {
                offersSomething = offersSomething || path.string().find("honest") != std::string::npos;
                EXPECT_FALSE(leadsOut(path, outside)) << module.id << ": " << item.id << " " << path;
                struct stat status {};
                if (::lstat(path.c_str(), &status) == 0) {
                    EXPECT_FALSE(S_ISLNK(status.st_mode)) << module.id << ": " << item.id << " " << path;
                    EXPECT_TRUE(duruzivoza::ScanIdentity::find(item.scanIdentities, path))
                        << module.id << ": " << item.id << " " << path << " has no scan identity";
                }
            }
        }
    }
    EXPECT_TRUE(scanned.contains("user-junk"));
    EXPECT_TRUE(scanned.contains("uninstaller"));
    EXPECT_TRUE(offersSomething) << "the honest cache place was not offered";
}

// The program's own folders the store is given are passed over in a module's
// rows; a store given none knows none and offers them like any other place.
TEST(StoreContainment, TheProgramsOwnFoldersTheStoreIsGivenAreNeverOffered) {
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "none given");
        duruzivoza::test::TemporaryFolder folder;
        const fs::path home = folder.folder("home");
        const auto own = home / ".cache/deruzev";
        writeContainedFile(own / "blob", 4096);
        writeContainedFile(home / ".cache/honest/blob", 4096);
        auto cleaner = offering({own, home / ".cache/honest"});
        auto parts = quietParts([cleaner] { return cleanersOf({cleaner}); });
        parts.homeDirectory = home;
        if (given) {
            parts.programFolders = {own};
        }
        CleanerStore store(parts);
        ASSERT_TRUE(scanToEnd(store));

        const auto offered = offeredIDs(store);
        EXPECT_TRUE(offered.contains("honest"));
        EXPECT_EQ(offered.contains("deruzev"), !given);
    }
}

// A row's place is checked against the mount table the store is given: a bind
// mount between the home and the place shows another folder's files there, so
// the row is passed over; a store given no table knows no mount.
TEST(StoreContainment, ABindMountInTheTableTheStoreIsGivenLeadsOut) {
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "none given");
        duruzivoza::test::TemporaryFolder folder;
        const fs::path home = folder.folder("home");
        writeContainedFile(home / ".cache/bound/blob", 4096);
        writeContainedFile(home / ".cache/honest/blob", 4096);
        const auto bound = fs::canonical(home / ".cache/bound");
        auto cleaner = offering({home / ".cache/bound", home / ".cache/honest"});
        auto parts = quietParts([cleaner] { return cleanersOf({cleaner}); });
        parts.homeDirectory = home;
        if (given) {
            const auto table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n30 1 8:1 /srv/elsewhere " + bound.string() +
                               " rw - ext4 /dev/sda1 rw\n";
            parts.mountTable = [table] { return std::optional<std::string>(table); };
        }
        CleanerStore store(parts);
        ASSERT_TRUE(scanToEnd(store));

        const auto offered = offeredIDs(store);
        EXPECT_TRUE(offered.contains("honest"));
        EXPECT_EQ(offered.contains("bound"), !given);
    }
}

namespace {

// The large-file module as its description makes it, with the swap's hooks
// in the readers it is given.
std::shared_ptr<const duruzivoza::Cleaner> swappingLargeFiles(const fs::path& home,
                                                              std::shared_ptr<duruzivoza::test::FolderSwap> swap) {
    const auto volumes = duruzivoza::VolumeSource::live();
    duruzivoza::LargeAndDuplicateCleaner::Parts parts;
    parts.mountTable = [swap, read = volumes.mountInfo] {
        swap->arm();
        return read();
    };
    parts.volumeOf = [swap, lookup = duruzivoza::LocationMeasurer::volumesReadOnce(volumes)](const fs::path& path) {
        swap->putBack();
        return lookup(path);
    };
    parts.clones = std::make_shared<duruzivoza::test::SwappingCloneProbe>(swap);
    parts.digestThreads = 1;
    return std::make_shared<duruzivoza::LargeAndDuplicateCleaner>(home, duruzivoza::LargeFileThresholds::standard(),
                                                                  false, nullptr, std::move(parts));
}

} // namespace

// A duplicate the module read while its folder was, for a moment, a link to
// an identical copy outside the home, put back before the store's check: the
// entry the module recorded lies outside, so the row goes as changed, nothing
// outside the home is removed, and the home's copy is not recorded as removed
// by the cleanup that runs.
TEST(StoreContainment, BelongsToItADuplicateReadThroughASwappedFolderGoesAsChanged) {
    duruzivoza::test::TemporaryFolder folder;
    const fs::path home = folder.folder("home");
    ScopedVariable data("XDG_DATA_HOME", (folder / "data").string());
    const std::string content(4'500'000, 'd');
    folder.write("home/kept.bin", content);
    const auto member = folder.write("home/dups/copy.bin", content);
    const auto outsideCopy = folder.write("outside/dups/copy.bin", content);
    fs::last_write_time(outsideCopy, fs::last_write_time(member));
    // A large file of its own, offered and cleaned.
    const auto big = folder.write("home/big.data", std::string(4'500'000, 'b'));

    auto swap = std::make_shared<duruzivoza::test::FolderSwap>();
    swap->member = member;
    swap->elsewhere = folder / "outside/dups";
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto parts = quietParts([cleaner = swappingLargeFiles(home, swap)] { return CleanerStore::CleanerList{cleaner}; });
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.runner = std::make_shared<duruzivoza::RemovalRunner>(
        log, [] { return std::chrono::system_clock::now(); },
        duruzivoza::VolumeProbe::over(duruzivoza::VolumeSource::live()), nullptr, duruzivoza::Live::trashRoute(),
        duruzivoza::Live::removalRunnerParts());
    CleanerStore store(parts);
    ASSERT_TRUE(scanToEnd(store));
    // The module measures after the scan: wait for its rows.
    ASSERT_TRUE(runUntil([&] {
        return store.scan().remeasuringModuleIDs().empty() && store.scan().queuedModuleIDs().empty() &&
               !store.scan().modules().empty() && !store.scan().modules()[0].items.empty();
    }));
    ASSERT_GE(swap->swaps, 1) << "the member's folder was swapped while the module read it";
    ASSERT_FALSE(swap->swapped) << "and put back before the store's check";

    // The duplicate row goes: its recorded member lies outside the home (and
    // were it offered, it is chosen for the cleanup below). A row that still
    // names the member (as a large file of its own, once the folder was
    // back) carries the entry in the home, read afresh.
    const duruzivoza::CleanupItem* bigRow = nullptr;
    for (const auto& row : store.scan().modules()[0].items) {
        if (row.groupID == duruzivoza::LargeFileGroup::duplicates && duruzivoza::ScanContainment::actsOnPaths(row)) {
            ADD_FAILURE() << "offered " << row.id;
            store.selection().toggle(row);
        }
        if (const auto identity = duruzivoza::ScanIdentity::find(row.scanIdentities, member)) {
            EXPECT_EQ(identity->canonicalParent, fs::canonical(home / "dups")) << row.id;
        }
        const auto places = row.effectiveRemovalPaths();
        if (std::find(places.begin(), places.end(), big) != places.end()) {
            bigRow = &row;
        }
    }
    ASSERT_NE(bigRow, nullptr);
    store.selection().toggle(*bigRow);
    store.cleanup().planCleanup(store.scan().modules());
    bool done = false;
    store.cleanup().confirmCleanup("", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));

    EXPECT_FALSE(fs::exists(big)) << "the cleanup ran";
    ASSERT_TRUE(fs::exists(outsideCopy)) << "nothing outside the home is removed";
    EXPECT_EQ(fs::file_size(outsideCopy), content.size());
    EXPECT_TRUE(fs::exists(member));
    for (const auto& day : log->history(duruzivoza::RemovalLog::allDays)) {
        for (const auto& record : day.records) {
            EXPECT_NE(record.path, member.string()) << "the home's copy is not recorded as removed";
        }
    }
}
