#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Access/PermissionListModel.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace deruzev;
using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionEntry;
using duruzivoza::PermissionStatus;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

const fs::path permissionHome = "/home/alice";

// Notes what the list asks of the store; a scan or cleanup "runs" until the
// test ends it.
struct RecordingStore final : PermissionRescanTarget {
    bool scanned = false;
    bool scanRunning = false;
    bool cleanupRunning = false;
    std::vector<std::string> calls;
    std::vector<std::function<void()>> waitingForScan;
    std::vector<std::function<void()>> waitingForCleanup;

    bool hasScanned() const override { return scanned; }
    void waitForScanToFinish(std::function<void()> done) override {
        calls.push_back("wait");
        if (scanRunning) {
            waitingForScan.push_back(std::move(done));
        } else {
            done();
        }
    }
    void refresh(std::function<void()> done) override {
        // A cleanup running makes the store's refresh return at once, doing nothing.
        calls.push_back(cleanupRunning ? "refresh during cleanup" : "refresh");
        if (done) {
            done();
        }
    }
    bool isCleanupRunning() const override { return cleanupRunning; }
    void afterCleanup(std::function<void()> then) override {
        calls.push_back("after cleanup");
        waitingForCleanup.push_back(std::move(then));
    }

    void endScan() {
        scanRunning = false;
        scanned = true;
        auto waiting = std::move(waitingForScan);
        for (auto& done : waiting) {
            done();
        }
    }
    void endCleanup() {
        cleanupRunning = false;
        auto waiting = std::move(waitingForCleanup);
        for (auto& then : waiting) {
            then();
        }
    }
};

struct PermissionListFixture {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    Preferences preferences{defaults};
    RecordingStore store;
    FullDiskAccessStatus fullDiskAccess = FullDiskAccessStatus::notGranted;
    std::map<fs::path, int> folderErrors; // absent: readable
    std::vector<fs::path> consentReads;
    std::vector<std::function<void()>> backgroundJobs;
    int fullDiskAccessProbes = 0;
    int settingsOpened = 0;

    PermissionListModel::Parts parts(std::set<OnboardingPermission> lacking = {}) {
        PermissionListModel::Parts parts;
        parts.home = permissionHome;
        parts.fileSystem.inspect = [](const fs::path&) { return duruzivoza::AccessInspection{}; };
        parts.fileSystem.read = [this](const fs::path& path, bool) -> std::optional<std::int32_t> {
            if (auto found = folderErrors.find(path); found != folderErrors.end()) {
                return found->second;
            }
            return std::nullopt;
        };
        parts.readers.fullDiskAccess = [this] {
            ++fullDiskAccessProbes;
            return fullDiskAccess;
        };
        parts.readers.personalFolders = [this] {
            return duruzivoza::PersonalFolderAccess(permissionHome,
                                                    [this](const fs::path& path) { consentReads.push_back(path); });
        };
        parts.readers.openFullDiskAccessSettings = [this] {
            ++settingsOpened;
            return false;
        };
        parts.readers.lacking = std::move(lacking);
        // The consent reads wait until the test runs them.
        parts.background = [this](std::function<void()> job) { backgroundJobs.push_back(std::move(job)); };
        return parts;
    }

    void runBackground() {
        auto jobs = std::move(backgroundJobs);
        for (auto& job : jobs) {
            job();
        }
    }
};

std::vector<PermissionStatus> statuses(const PermissionListModel& model) {
    std::vector<PermissionStatus> found;
    for (const auto& entry : model.entries()) {
        found.push_back(entry.status);
    }
    return found;
}

} // namespace

TEST(PermissionList, TheFirstReloadNeverRescansAndFoldersAreNotAskedWhileTheSwitchIsOff) {
    PermissionListFixture fixture;
    fixture.store.scanned = true;
    fixture.fullDiskAccess = FullDiskAccessStatus::granted;
    PermissionListModel model(fixture.preferences, fixture.store, fixture.parts());
    EXPECT_TRUE(model.entries().empty());
    model.reload();
    ASSERT_EQ(model.entries().size(), 7U);
    EXPECT_EQ(model.entries().front().id(), "full-disk-access");
    EXPECT_EQ(statuses(model), (std::vector<PermissionStatus>{PermissionStatus::granted, PermissionStatus::notAsked,
                                                              PermissionStatus::notAsked, PermissionStatus::notAsked,
                                                              PermissionStatus::notAsked, PermissionStatus::notAsked,
                                                              PermissionStatus::notAsked}));
    EXPECT_TRUE(fixture.store.calls.empty());
    // Granted stays granted: no turn, no rescan.
    model.reload();
    EXPECT_TRUE(fixture.store.calls.empty());
}

TEST(PermissionList, ThisPlatformListsNoFullDiskAccessAndNeverReadsIt) {
    PermissionListFixture fixture;
    fixture.store.scanned = true;
    PermissionListModel model(fixture.preferences, fixture.store,
                              fixture.parts({OnboardingPermission::fullDiskAccess}));
    model.reload();
    model.reload();
    ASSERT_EQ(model.entries().size(), 6U);
    for (const auto& entry : model.entries()) {
        EXPECT_NE(entry.id(), "full-disk-access");
    }
    EXPECT_EQ(fixture.fullDiskAccessProbes, 0);
    EXPECT_TRUE(fixture.store.calls.empty());
}

TEST(PermissionList, FullDiskAccessTurningGrantedAfterAScanRescansOnceTheRunningScanHasEnded) {
    struct Case {
        FullDiskAccessStatus before;
        bool scanned;
        bool rescans;
    };
    const Case cases[] = {
        {FullDiskAccessStatus::notGranted, true, true},
        {FullDiskAccessStatus::undetermined, true, true},
        // No scan has ended yet: the first scan will read with the grant.
        {FullDiskAccessStatus::notGranted, false, false},
    };
    for (const auto& c : cases) {
        PermissionListFixture fixture;
        fixture.store.scanned = c.scanned;
        fixture.fullDiskAccess = c.before;
        PermissionListModel model(fixture.preferences, fixture.store, fixture.parts());
        model.reload();
        fixture.store.scanRunning = c.scanned;
        fixture.fullDiskAccess = FullDiskAccessStatus::granted;
        model.reload();
        EXPECT_EQ(model.entries().front().status, PermissionStatus::granted);
        if (!c.rescans) {
            EXPECT_TRUE(fixture.store.calls.empty());
            continue;
        }
        // It waits for the running scan; the fresh scan starts only after it.
        EXPECT_EQ(fixture.store.calls, std::vector<std::string>{"wait"});
        fixture.store.endScan();
        EXPECT_EQ(fixture.store.calls, (std::vector<std::string>{"wait", "refresh"}));
    }
}

TEST(PermissionList, ARescanAskedDuringACleanupStartsOnceTheCleanupHasEnded) {
    PermissionListFixture fixture;
    fixture.store.scanned = true;
    PermissionListModel model(fixture.preferences, fixture.store, fixture.parts());
    model.reload();
    fixture.store.cleanupRunning = true;
    fixture.fullDiskAccess = FullDiskAccessStatus::granted;
    model.reload();
    EXPECT_EQ(fixture.store.calls, (std::vector<std::string>{"wait", "after cleanup"}));
    fixture.store.endCleanup();
    EXPECT_EQ(fixture.store.calls, (std::vector<std::string>{"wait", "after cleanup", "refresh"}));
}

TEST(PermissionList, AFolderGrantReloadsAtOnceAgainAfterTheReadsThenWaitsAndRescans) {
    PermissionListFixture fixture;
    fixture.folderErrors[permissionHome / "Music"] = EACCES;
    fixture.folderErrors[permissionHome / "Videos"] = ENOENT; // not there: said so, not "unknown"
    PermissionListModel model(fixture.preferences, fixture.store, fixture.parts());
    int reloads = 0;
    QObject::connect(&model, &PermissionListModel::entriesChanged, [&] { ++reloads; });
    model.reload();
    ASSERT_EQ(reloads, 1);
    ASSERT_EQ(model.action(model.entries()[1]), PermissionListModel::Action::grant);

    model.grantPersonalFolders();
    EXPECT_TRUE(fixture.preferences.scansProtectedFolders());
    EXPECT_TRUE(fixture.preferences.hasAnsweredPersonalFolders());
    EXPECT_TRUE(model.isGranting());
    // The switch's change read the list at once, before the consent reads.
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(fixture.consentReads.empty());
    EXPECT_EQ(statuses(model), (std::vector<PermissionStatus>{PermissionStatus::denied, PermissionStatus::granted,
                                                              PermissionStatus::granted, PermissionStatus::granted,
                                                              PermissionStatus::denied, PermissionStatus::granted,
                                                              PermissionStatus::absent}));
    // A second ask while the first reads is ignored.
    model.grantPersonalFolders();
    EXPECT_EQ(fixture.backgroundJobs.size(), 1U);

    // No scan has run yet: the grant still has the store scan, after any running one.
    fixture.store.scanRunning = true;
    fixture.runBackground();
    EXPECT_EQ(fixture.consentReads.size(), 6U);
    EXPECT_EQ(reloads, 2); // back on the main thread only through the event loop
    ASSERT_TRUE(test::runUntil([&] { return !model.isGranting(); }));
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(fixture.store.calls, std::vector<std::string>{"wait"});
    fixture.store.endScan();
    EXPECT_EQ(fixture.store.calls, (std::vector<std::string>{"wait", "refresh"}));
}

TEST(PermissionList, AGrantDuringACleanupScansAfterIt) {
    PermissionListFixture fixture;
    PermissionListModel model(fixture.preferences, fixture.store, fixture.parts());
    model.reload();
    fixture.store.cleanupRunning = true;
    model.grantPersonalFolders();
    fixture.runBackground();
    ASSERT_TRUE(test::runUntil([&] { return !model.isGranting(); }));
    EXPECT_EQ(fixture.store.calls, (std::vector<std::string>{"wait", "after cleanup"}));
    fixture.store.endCleanup();
    EXPECT_EQ(fixture.store.calls.back(), "refresh");
}

TEST(PermissionList, RowsOfferWhatCanBeDoneAndALackingFullDiskAccessOffersNothing) {
    struct Case {
        bool lacking;
        bool folder;
        PermissionStatus status;
        PermissionListModel::Action action;
        std::string word;
    };
    using Action = PermissionListModel::Action;
    const Case cases[] = {
        {false, false, PermissionStatus::granted, Action::none, "permission.status.granted"},
        {false, false, PermissionStatus::denied, Action::settings, "permission.status.denied"},
        {false, false, PermissionStatus::undetermined, Action::settings, "permission.status.undetermined"},
        {false, true, PermissionStatus::granted, Action::none, "permission.status.granted"},
        {false, true, PermissionStatus::notAsked, Action::grant, "permission.status.not_asked"},
        {false, true, PermissionStatus::denied, Action::settings, "permission.status.denied"},
        {false, true, PermissionStatus::undetermined, Action::settings, "permission.status.undetermined"},
        {true, false, PermissionStatus::undetermined, Action::none, "permission.status.not_on_system"},
        {true, true, PermissionStatus::notAsked, Action::grant, "permission.status.not_asked"},
        // No settings pane to open here: the word alone.
        {true, true, PermissionStatus::denied, Action::none, "permission.status.denied"},
        {true, true, PermissionStatus::undetermined, Action::none, "permission.status.undetermined"},
        // A folder that is not there: said so, and nothing to do.
        {false, true, PermissionStatus::absent, Action::none, "permission.status.absent"},
    };
    PermissionListFixture fixture;
    PermissionListModel plain(fixture.preferences, fixture.store, fixture.parts());
    PermissionListModel lacking(fixture.preferences, fixture.store,
                                fixture.parts({OnboardingPermission::fullDiskAccess}));
    for (const auto& c : cases) {
        PermissionEntry entry;
        if (c.folder) {
            entry.gate = PermissionEntry::PersonalFolder{permissionHome / "Documents"};
        }
        entry.status = c.status;
        const auto& model = c.lacking ? lacking : plain;
        EXPECT_EQ(model.action(entry), c.action) << c.lacking << c.folder << static_cast<int>(c.status);
        EXPECT_EQ(model.wordKey(entry), c.word);
        EXPECT_EQ(model.showsQuitPromptHint(entry), !c.lacking && !c.folder && c.status != PermissionStatus::granted);
    }
    plain.openFullDiskAccessSettings();
    EXPECT_EQ(fixture.fullDiskAccessProbes, 1);
    EXPECT_EQ(fixture.settingsOpened, 1);
}

TEST(PermissionList, NewUserWhatThisSystemLacksReadsNeutralAndOnlyWithheldPermissionsWarn) {
    struct Case {
        bool lacking;
        bool folder;
        PermissionStatus status;
        bool warns;
    };
    const Case cases[] = {
        // Full Disk Access where the system has no such switch: not applicable, whatever it reads.
        {true, false, PermissionStatus::undetermined, false},
        {true, false, PermissionStatus::denied, false},
        {false, false, PermissionStatus::undetermined, true},
        {false, false, PermissionStatus::denied, true},
        {false, false, PermissionStatus::granted, false},
        // Personal folders warn while withheld, lacking Full Disk Access or not.
        {true, true, PermissionStatus::denied, true},
        {true, true, PermissionStatus::notAsked, true},
        {false, true, PermissionStatus::granted, false},
        {false, true, PermissionStatus::absent, false},
    };
    PermissionListFixture fixture;
    PermissionListModel plain(fixture.preferences, fixture.store, fixture.parts());
    PermissionListModel lacking(fixture.preferences, fixture.store,
                                fixture.parts({OnboardingPermission::fullDiskAccess}));
    for (const auto& c : cases) {
        PermissionEntry entry;
        if (c.folder) {
            entry.gate = PermissionEntry::PersonalFolder{permissionHome / "Documents"};
        }
        entry.status = c.status;
        const auto& model = c.lacking ? lacking : plain;
        EXPECT_EQ(model.warns(entry), c.warns) << c.lacking << c.folder << static_cast<int>(c.status);
    }
}

TEST(PermissionListOnTheStore, AGrantDuringACleanupHasTheStoreScanOnceTheCleanupHasEnded) {
    PermissionListFixture fixture;
    CleanerStore store(test::quietParts([] { return CleanerStore::CleanerList{}; }));
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    auto target = PermissionRescanTarget::of(store);
    auto parts = fixture.parts();
    parts.background = [](std::function<void()> job) { job(); };
    PermissionListModel model(fixture.preferences, *target, std::move(parts));
    model.reload();
    model.grantPersonalFolders();
    ASSERT_TRUE(test::runUntil([&] { return !model.isGranting(); }));
    test::settle();
    EXPECT_FALSE(store.scan().isScanning());
    EXPECT_FALSE(store.scan().hasScanned());

    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}});
    EXPECT_TRUE(test::runUntil([&] { return store.scan().hasScanned() && !store.scan().isScanning(); }));
}
