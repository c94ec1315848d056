// A store never reaches for the live machine: a part it was not given is a
// thing that is not available here, and the session that needs it says so.
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Measurement/VolumeCapacityError.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Services/Processes/ProcessListError.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::PrivilegedHelperState;

namespace {

// A ready helper that counts its purges.
class ReadyHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    mutable std::atomic<int> purges{0};

    PrivilegedHelperState state() const override { return PrivilegedHelperState::ready; }
    PrivilegedHelperState install() const override { return PrivilegedHelperState::ready; }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return true; }
    std::int32_t purgeMemory(std::stop_token) const override {
        ++purges;
        return 0;
    }
};

// Every part the store takes, as a stand-in over a generated folder.
struct StandIns {
    duruzivoza::test::TemporaryFolder folder;
    std::shared_ptr<ReadyHelper> helper = std::make_shared<ReadyHelper>();
    std::filesystem::path entry =
        folder.write("applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes %U\n");

    CleanerStore::Parts parts() const {
        auto made = quietParts({});
        made.homeDirectory = folder / "home";
        made.searchedFolders = {folder / "home", folder / "elsewhere"};
        // Every place is a folder of someone else's, closed to this user.
        made.accessProbe = duruzivoza::AccessProbe{
            duruzivoza::AccessFileSystem{
                [](const std::filesystem::path&) -> duruzivoza::AccessInspection {
                    return duruzivoza::AccessFacts{0, 0700, 0, true};
                },
                [](const std::filesystem::path&, bool) { return std::optional<std::int32_t>(EACCES); }},
            1000};
        made.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::granted; };
        made.codeSignature = [] { return duruzivoza::CodeSignatureStatus::signed_; };
        made.listedVolumes = [] { return std::vector<std::filesystem::path>{"/", "/srv"}; };
        made.volumeReadings = [] {
            duruzivoza::VolumeReading root;
            root.url = "/";
            return std::vector<duruzivoza::VolumeReading>{root};
        };
        made.privilegedHelper = helper;
        made.readSnapshot = [] { return duruzivoza::MemorySnapshot(); };
        made.ownPID = 70;
        made.runningProcesses = [location = folder / "Notes"] {
            return std::vector<duruzivoza::RunningProcess>{
                duruzivoza::RunningProcess(70, "self", "", 900, 1, true, false, 1),
                duruzivoza::RunningProcess(71, "notes", (location / "notes").string(), 500, 1, true, false, 1),
            };
        };
        auto installed = std::make_shared<duruzivoza::LinuxApplications>();
        duruzivoza::LinuxApplication notes;
        notes.entry = entry.string();
        notes.desktopID = notes.identifier = "notes";
        notes.name = "Notes";
        notes.kind = duruzivoza::LinuxApplicationKind::userLocal;
        notes.location = folder / "Notes";
        installed->applications.push_back(notes);
        made.holderFacts = [installed] {
            duruzivoza::MemoryHolders::ExecutableFacts facts;
            facts.applications = duruzivoza::MemoryHolders::applicationsOf(installed, {});
            return facts;
        };
        made.askableWindowOwners = [] { return std::optional<std::set<std::int32_t>>(std::set<std::int32_t>{71}); };
        made.quitApplication = [](const std::filesystem::path&, bool, std::stop_token) {
            return ApplicationQuitter::Outcome::quit();
        };
        made.canAskToClose = [](const std::filesystem::path&) { return true; };
        made.terminate = [](std::int32_t, std::uint64_t) {};
        made.terminateTree = [](std::int32_t, std::uint64_t) {};
        made.startProgram = [](const std::string&) { return true; };
        made.startCommand = [](const std::vector<std::string>&) { return true; };
        return made;
    }
};

void purge(CleanerStore& store) {
    bool done = false;
    store.memory().purgeMemory([&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
}

std::vector<duruzivoza::MemoryHolder> heaviest(CleanerStore& store) {
    std::optional<std::vector<duruzivoza::MemoryHolder>> got;
    store.processes().heaviestHolders(12,
                                      [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
    EXPECT_TRUE(runUntil([&] { return got.has_value(); }));
    return got.value_or(std::vector<duruzivoza::MemoryHolder>{});
}

// Ends a holder and answers the process error it left.
std::optional<std::string> end(CleanerStore& store, const duruzivoza::MemoryHolder& holder, bool relaunch) {
    bool done = false;
    store.processes().end(holder, relaunch, [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return store.processes().processError();
}

duruzivoza::MemoryHolder bundleHolder() {
    duruzivoza::MemoryHolder holder;
    holder.id = holder.name = "Foo";
    holder.bundlePath = "/opt/Foo.app";
    holder.processes = {duruzivoza::RunningProcess(60, "Foo", "/opt/Foo.app/Contents/MacOS/Foo", 1, 3, true, false, 1)};
    return holder;
}

void readVolumes(CleanerStore& store) {
    store.volume().read();
    EXPECT_TRUE(runUntil([&] { return !store.volume().isReading(); }));
}

duruzivoza::AccessReport reportOfAClosedPlace(CleanerStore& store) {
    bool landed = false;
    store.scan().noteUnreadablePlaces({{"/srv/closed", std::nullopt, EACCES}}, [&] { landed = true; });
    EXPECT_TRUE(runUntil([&] { return landed; }));
    return store.scan().accessReport();
}

} // namespace

TEST(StoreParts, AnEmptyPartIsNotAvailableAndNothingLiveStandsIn) {
    using Parts = CleanerStore::Parts;
    const auto unavailableHere = duruzivoza::L("ui.unavailable_here");
    struct Case {
        const char* part;
        std::function<void(Parts&)> blank;
        // Whether the store shows the part as not available.
        std::function<bool(CleanerStore&, const StandIns&)> notAvailable;
    };
    const std::vector<Case> cases{
        {"privilegedHelper", [](Parts& parts) { parts.privilegedHelper = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             purge(store);
             return store.memory().purgeStatus().kind() == MemoryPurgeStatus::Kind::unavailable &&
                    store.memory().helperState() == PrivilegedHelperState::unavailable;
         }},
        {"readSnapshot", [](Parts& parts) { parts.readSnapshot = nullptr; },
         [](CleanerStore& store, const StandIns& standIns) {
             purge(store);
             return store.memory().purgeStatus().kind() == MemoryPurgeStatus::Kind::unavailable &&
                    standIns.helper->purges == 0;
         }},
        {"runningProcesses", [](Parts& parts) { parts.runningProcesses = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             return heaviest(store).empty() && store.processes().processError() ==
                                                   duruzivoza::ProcessListError::sysctlFailed(ENOSYS).description();
         }},
        // Without its own process the store leaves none out.
        {"ownPID", [](Parts& parts) { parts.ownPID = 0; },
         [](CleanerStore& store, const StandIns&) {
             const auto holders = heaviest(store);
             return std::any_of(holders.begin(), holders.end(),
                                [](const auto& holder) { return holder.name == "self"; });
         }},
        {"askableWindowOwners", [](Parts& parts) { parts.askableWindowOwners = nullptr; },
         [](CleanerStore& store, const StandIns& standIns) {
             const auto holders = heaviest(store);
             const auto notes = std::find_if(holders.begin(), holders.end(), [&](const auto& holder) {
                 return holder.bundlePath == standIns.entry.string();
             });
             return notes != holders.end() && !notes->windowsCanBeAsked;
         }},
        {"terminate", [](Parts& parts) { parts.terminate = nullptr; },
         [unavailableHere](CleanerStore& store, const StandIns&) {
             return !store.processes().endProcess(50, 1) && store.processes().processError() == unavailableHere;
         }},
        {"terminateTree", [](Parts& parts) { parts.terminateTree = nullptr; },
         [unavailableHere](CleanerStore& store, const StandIns&) {
             auto row = item("agent", duruzivoza::RiskTier::on, 0, duruzivoza::RemovalMethod::signal(40, 7));
             row.groupID = "server.agent-leftovers";
             CleanerStore::Module servers;
             servers.id = servers.title = "servers";
             servers.state = ModuleState::ready();
             servers.items = {row};
             store.scan().setModulesForTesting({servers});
             store.processes().endProcess("agent");
             return store.processes().processError() == unavailableHere &&
                    store.scan().modules().front().items.size() == 1;
         }},
        {"quitApplication", [](Parts& parts) { parts.quitApplication = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             return end(store, bundleHolder(), false) ==
                    duruzivoza::L("uninstall.quit.not_permitted", std::string("Foo"));
         }},
        {"canAskToClose", [](Parts& parts) { parts.canAskToClose = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             std::optional<bool> askable;
             store.processes().canAskToClose("/opt/Foo.app", [&](bool answer) { askable = answer; });
             EXPECT_TRUE(runUntil([&] { return askable.has_value(); }));
             return askable == false;
         }},
        {"startProgram", [](Parts& parts) { parts.startProgram = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             return end(store, bundleHolder(), true) == duruzivoza::L("memory.holder.reopen_failed", std::string("Foo"),
                                                                      std::string("the program did not start"));
         }},
        {"startCommand", [](Parts& parts) { parts.startCommand = nullptr; },
         [](CleanerStore& store, const StandIns& standIns) {
             duruzivoza::MemoryHolder notes;
             notes.id = notes.name = "Notes";
             notes.bundlePath = standIns.entry.string();
             return end(store, notes, true) == duruzivoza::L("memory.holder.reopen_failed", std::string("Notes"),
                                                             std::string("the program did not start"));
         }},
        {"homeCapacity", [](Parts& parts) { parts.homeCapacity = nullptr; },
         [](CleanerStore& store, const StandIns& standIns) {
             readVolumes(store);
             return !store.volume().totalBytes() &&
                    store.volume().lastError() ==
                        duruzivoza::VolumeCapacityError::capacityUnavailable(standIns.folder / "home").description();
         }},
        {"volumeReadings", [](Parts& parts) { parts.volumeReadings = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             readVolumes(store);
             return store.volume().volumes().empty() && store.volume().totalBytes().has_value();
         }},
        {"listedVolumes", [](Parts& parts) { parts.listedVolumes = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             // A place on a volume no one listed counts as on the displayed one.
             readVolumes(store);
             duruzivoza::CleanupItem elsewhere;
             elsewhere.volumeURL = "/srv/data";
             return store.volume().isOnDisplayedVolume(elsewhere) && store.volume().totalBytes().has_value();
         }},
        // Without a probe the place is counted and not explained.
        {"accessProbe", [](Parts& parts) { parts.accessProbe.reset(); },
         [](CleanerStore& store, const StandIns&) { return reportOfAClosedPlace(store).obstacles.empty(); }},
        {"fullDiskAccess", [](Parts& parts) { parts.fullDiskAccess = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             const auto report = reportOfAClosedPlace(store);
             return report.fullDiskAccess == duruzivoza::FullDiskAccessStatus::undetermined &&
                    report.obstacles.size() == 1;
         }},
        {"codeSignature", [](Parts& parts) { parts.codeSignature = nullptr; },
         [](CleanerStore& store, const StandIns&) {
             const auto report = reportOfAClosedPlace(store);
             return report.codeSignature == duruzivoza::CodeSignatureStatus::undetermined &&
                    report.obstacles.size() == 1;
         }},
        // Without searched folders only the home folder is searched.
        {"searchedFolders", [](Parts& parts) { parts.searchedFolders.clear(); },
         [](CleanerStore& store, const StandIns& standIns) {
             return store.parts().searchedFolders == std::vector<std::filesystem::path>{standIns.folder / "home"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        {
            StandIns standIns;
            CleanerStore store(standIns.parts());
            EXPECT_FALSE(c.notAvailable(store, standIns)) << "with the part given";
        }
        StandIns standIns;
        auto parts = standIns.parts();
        c.blank(parts);
        CleanerStore store(std::move(parts));
        EXPECT_TRUE(c.notAvailable(store, standIns)) << "with the part left empty";
    }
}

TEST(StoreParts, DefaultPartsHoldNothingLive) {
    const CleanerStore::Parts parts;
    EXPECT_TRUE(parts.makeCleaners().empty());
    EXPECT_EQ(parts.removalPreference(), duruzivoza::RemovalPreference::trash);
    EXPECT_FALSE(parts.accessProbe.has_value());
    EXPECT_FALSE(parts.removalLog || parts.runner || parts.privilegedHelper || parts.startupSwitch);
    EXPECT_FALSE(parts.fullDiskAccess || parts.codeSignature || parts.listedVolumes || parts.volumeReadings ||
                 parts.homeCapacity || parts.runningProcesses || parts.readSnapshot || parts.quitApplication ||
                 parts.canAskToClose || parts.askableWindowOwners || parts.terminate || parts.terminateTree ||
                 parts.startProgram || parts.startCommand || parts.holderFacts);
    EXPECT_EQ(parts.ownPID, 0);
    EXPECT_TRUE(parts.searchedFolders.empty());
}
