#include "AppComposition.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Platform/ProgramFolders.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using namespace deruzev;
using namespace deruzev::test;

namespace {

struct Composition {
    duruzivoza::test::TemporaryFolder folder;
    int built = 0;

    CompositionParts parts() {
        CompositionParts made;
        made.settingsFolder = folder / "config";
        made.homeDirectory = folder / "home";
        made.removalLog = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                                   duruzivoza::systemClock());
        made.storeParts = quietParts({});
        made.makers = {{ScanModule::cache, [this](const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
                            ++built;
                            auto cleaner = std::make_shared<FakeCleaner>();
                            cleaner->moduleID = "cache";
                            return cleaner;
                        }}};
        return made;
    }
};

} // namespace

TEST(AppComposition, TheStoreScansWhatTheRegistryBuildsFromThePreferences) {
    Composition composition;
    auto objects = composeApplication(composition.parts());
    ASSERT_TRUE(objects.store && objects.preferences && objects.runner);
    EXPECT_EQ(objects.store->parts().defaults, objects.defaults.get());
    ASSERT_TRUE(scanToEnd(*objects.store));
    EXPECT_EQ(composition.built, 1);
    ASSERT_EQ(objects.store->scan().modules().size(), 1u);

    // A preference changed between scans counts at the next scan.
    objects.preferences->setEnabled(false, ScanModule::cache);
    ASSERT_TRUE(scanToEnd(*objects.store));
    EXPECT_TRUE(objects.store->scan().modules().empty());
    EXPECT_TRUE(objects.defaults->contains(LastScan::key));

    // A plan takes the removal preference of the moment it is made.
    objects.preferences->setRemovalMethod(duruzivoza::RemovalPreference::permanent);
    objects.store->cleanup().plan({});
    EXPECT_EQ(objects.store->cleanup().plannedMethod(), duruzivoza::RemovalPreference::permanent);
    objects.preferences->setRemovalMethod(duruzivoza::RemovalPreference::trash);
    objects.store->cleanup().plan({});
    EXPECT_EQ(objects.store->cleanup().plannedMethod(), duruzivoza::RemovalPreference::trash);
}

// A settings file nested fifty thousand levels deep once overflowed the stack
// at every start: it is set aside like any unreadable file and the store
// starts with the defaults.
TEST(AppComposition, TheStoreStartsWithDefaultsOnADeepSettingsFileSetAside) {
    Composition composition;
    std::string deep = "{\"preferences.scansOnLaunch\": false, \"x\": ";
    deep += std::string(50000, '[') + std::string(50000, ']') + "}";
    composition.folder.write("config/" + std::string(UserDefaults::fileName), deep);

    auto objects = composeApplication(composition.parts());
    ASSERT_TRUE(objects.store && objects.preferences && objects.defaults);
    EXPECT_TRUE(objects.preferences->scansOnLaunch());
    EXPECT_FALSE(objects.defaults->contains("x"));
    ASSERT_TRUE(scanToEnd(*objects.store));
    EXPECT_EQ(composition.built, 1);

    int setAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(composition.folder / "config")) {
        if (entry.path().filename().string().starts_with(std::string(UserDefaults::fileName) + ".corrupt-")) {
            ++setAside;
            EXPECT_EQ(std::filesystem::file_size(entry.path()), deep.size());
        }
    }
    EXPECT_EQ(setAside, 1);
}

TEST(AppComposition, TheStoredLanguageChoosesTheTextsAndTheDirectionAtLaunch) {
    Composition composition;
    // A bundle shipping English, Turkish and Arabic; the environment asks for English.
    for (const char* language : {"en", "tr", "ar"}) {
        composition.folder.write(std::string("bundle/") + language + ".lproj/Localizable.strings",
                                 "\"probe\" = \"" + std::string(language) + "\";\n");
    }
    struct Case {
        LanguagePreference chosen;
        const char* inUse;
        Qt::LayoutDirection direction;
    };
    for (const auto& c : {Case{LanguagePreference::turkish, "tr", Qt::LeftToRight},
                          Case{LanguagePreference::german, "en", Qt::LeftToRight}, // not the base language
                          Case{LanguagePreference::arabic, "ar", Qt::RightToLeft},
                          Case{LanguagePreference::system, "en", Qt::LeftToRight}}) {
        {
            UserDefaults defaults(composition.folder / "config");
            defaults.set(Preferences::Keys::language,
                         QString::fromUtf8(LanguagePreferences::rawValue(c.chosen).data()));
        }
        duruzivoza::Localization::resetForTesting(composition.folder / "bundle");
        auto objects = composeApplication(composition.parts());
        EXPECT_EQ(duruzivoza::Localization::languageInUse(), c.inUse) << LanguagePreferences::rawValue(c.chosen);
        EXPECT_EQ(objects.layoutDirection, c.direction) << LanguagePreferences::rawValue(c.chosen);
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(StorePreparation, ScansOnlyWhenAskedAndTheFirstRunWasFinished) {
    Composition composition;
    auto objects = composeApplication(composition.parts());
    struct Case {
        bool scansOnLaunch;
        std::optional<int> version;
        bool expected;
    };
    for (const auto& c : {Case{true, std::nullopt, false}, Case{true, 4, false}, Case{true, 5, true},
                          Case{true, 6, true}, Case{false, 5, false}}) {
        objects.preferences->setScansOnLaunch(c.scansOnLaunch);
        if (c.version) {
            objects.defaults->set(StorePreparation::firstRunVersionKey, *c.version);
        } else {
            objects.defaults->remove(StorePreparation::firstRunVersionKey);
        }
        EXPECT_EQ(StorePreparation::scansOnOpen(*objects.preferences, *objects.defaults), c.expected)
            << c.scansOnLaunch << " " << c.version.value_or(-1);
    }
    bool done = false;
    StorePreparation::prepare(*objects.store, *objects.preferences, *objects.defaults, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(composition.built, 0); // the last case does not scan
}

TEST(AppComposition, TheStoreGetsTheLiveMemoryReadersUnlessGivenItsOwn) {
    Composition composition;
    auto parts = composition.parts();
    bool ownQuitter = false;
    parts.storeParts.quitApplication = [&](const std::filesystem::path&, bool, std::stop_token) {
        ownQuitter = true;
        return ApplicationQuitter::Outcome::quit();
    };
    auto objects = composeApplication(std::move(parts));
    const auto& storeParts = objects.store->parts();
    EXPECT_TRUE(storeParts.privilegedHelper);
    EXPECT_TRUE(storeParts.runningProcesses);
    EXPECT_TRUE(storeParts.readSnapshot);
    EXPECT_TRUE(storeParts.terminate);
    EXPECT_TRUE(storeParts.terminateTree);
    storeParts.quitApplication("/nowhere/Foo.app", false, {});
    EXPECT_TRUE(ownQuitter);
}

TEST(AppComposition, LiveStorePartsFillEveryPartTheCallerLeftEmpty) {
    CleanerStore::Parts empty;
    empty.homeDirectory = "/home/someone";
    const auto live = CompositionSteps::liveStoreParts(empty);
    EXPECT_TRUE(live.accessProbe.has_value());
    EXPECT_TRUE(live.privilegedHelper);
    EXPECT_TRUE(live.codeSignature && live.listedVolumes && live.volumeReadings && live.homeCapacity);
    // This system has no Full Disk Access: nothing reads it.
    EXPECT_FALSE(live.fullDiskAccess);
    EXPECT_TRUE(live.runningProcesses && live.privateMemoryReader && live.readSnapshot && live.holderFacts);
    EXPECT_TRUE(live.quitApplication && live.canAskToClose && live.askableWindowOwners);
    EXPECT_TRUE(live.terminate && live.terminateTree && live.startProgram && live.startCommand);
    EXPECT_EQ(live.ownPID, static_cast<std::int32_t>(::getpid()));
    // The live searched folders, the system root among them, and the store's home folder.
    const auto& folders = live.searchedFolders;
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::filesystem::path("/")), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::filesystem::path("/home/someone")), folders.end());
    // This program's own folders, so no scan offers them.
    EXPECT_EQ(live.programFolders, duruzivoza::ProgramFolders::live().folders());
    EXPECT_FALSE(live.programFolders.empty());
    // The mount table a scan's rows are checked against is this process's.
    ASSERT_TRUE(live.mountTable);
    EXPECT_TRUE(live.mountTable().has_value());

    // What the caller gives is kept.
    CleanerStore::Parts given;
    given.ownPID = 42;
    given.searchedFolders = {"/srv/searched"};
    given.programFolders = {"/srv/own"};
    given.mountTable = [] { return std::optional<std::string>("given table"); };
    given.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            duruzivoza::RunningProcess(7, "given", "", 1, 1, true, false, 1)};
    };
    given.askableWindowOwners = [] { return std::optional<std::set<std::int32_t>>(std::set<std::int32_t>{9}); };
    const auto kept = CompositionSteps::liveStoreParts(given);
    EXPECT_EQ(kept.ownPID, 42);
    EXPECT_EQ(kept.searchedFolders, std::vector<std::filesystem::path>{"/srv/searched"});
    EXPECT_EQ(kept.programFolders, std::vector<std::filesystem::path>{"/srv/own"});
    EXPECT_EQ(kept.mountTable(), "given table");
    EXPECT_EQ(kept.runningProcesses().front().name, "given");
    EXPECT_EQ(kept.askableWindowOwners(), (std::set<std::int32_t>{9}));
}

TEST(AppComposition, TheComposedStoreHasEveryLivePart) {
    Composition composition;
    auto parts = composition.parts();
    parts.storeParts = CleanerStore::Parts();
    auto objects = composeApplication(std::move(parts));
    const auto& storeParts = objects.store->parts();
    EXPECT_TRUE(storeParts.accessProbe && storeParts.privilegedHelper && storeParts.runner && storeParts.removalLog &&
                storeParts.startupSwitch);
    EXPECT_TRUE(storeParts.codeSignature && storeParts.listedVolumes && storeParts.volumeReadings &&
                storeParts.homeCapacity && storeParts.mountTable);
    EXPECT_FALSE(storeParts.fullDiskAccess);
    EXPECT_TRUE(storeParts.runningProcesses && storeParts.privateMemoryReader && storeParts.readSnapshot &&
                storeParts.holderFacts && storeParts.quitApplication && storeParts.canAskToClose &&
                storeParts.askableWindowOwners && storeParts.terminate && storeParts.terminateTree &&
                storeParts.startProgram && storeParts.startCommand);
    EXPECT_EQ(storeParts.ownPID, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(storeParts.homeDirectory, composition.folder / "home");
    EXPECT_NE(
        std::find(storeParts.searchedFolders.begin(), storeParts.searchedFolders.end(), composition.folder / "home"),
        storeParts.searchedFolders.end());
}

namespace {

// A forked child that waits for a signal; killed and reaped when still there.
struct PausedChild {
    pid_t pid = ::fork();

    PausedChild() {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~PausedChild() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;

    // The signal that ended it; waits for it.
    int endingSignal() {
        int status = 0;
        const bool reaped = ::waitpid(pid, &status, 0) == pid;
        pid = -1;
        return reaped && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
};

std::optional<duruzivoza::RunningProcess> entryOf(const std::vector<duruzivoza::RunningProcess>& table,
                                                  std::int32_t pid) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const duruzivoza::RunningProcess& process) { return process.pid == pid; });
    return found == table.end() ? std::nullopt : std::optional(*found);
}

} // namespace

// What the composition hands the store, the modules and the quitter reads
// this machine's process table and ends a real process: a child of this test.
TEST(AppComposition, TheProcessPartsReadAndEndThisMachinesProcesses) {
    CleanerStore::Parts empty;
    empty.homeDirectory = "/home/someone";
    const auto live = CompositionSteps::liveStoreParts(empty);
    const auto self = static_cast<std::int32_t>(::getpid());

    const auto own = entryOf(live.runningProcesses(), self);
    ASSERT_TRUE(own.has_value());
    const auto privateMemory = live.privateMemoryReader()(*own);
    ASSERT_TRUE(privateMemory.has_value());
    EXPECT_GT(*privateMemory, 0);

    const auto settings = CompositionSteps::moduleSettings();
    ASSERT_TRUE(settings.processes.has_value());
    EXPECT_EQ(settings.processes->procRoot(), std::filesystem::path("/proc"));
    EXPECT_TRUE(entryOf(settings.processes->snapshot(), self).has_value());

    const auto seams = CompositionSteps::quitterSeams();
    ASSERT_TRUE(seams.readProcesses && seams.terminate && seams.forceTerminate && seams.display);
    const auto table = seams.readProcesses();
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(entryOf(*table, self).has_value());

    struct Case {
        const char* name;
        std::function<void(std::int32_t, std::uint64_t)> end;
        int signal;
    };
    const Case cases[] = {
        {"the store's terminate", live.terminate, SIGTERM},
        {"the quitter's terminate", seams.terminate, SIGTERM},
        {"the quitter's forced terminate", seams.forceTerminate, SIGKILL},
    };
    for (const auto& row : cases) {
        PausedChild child;
        ASSERT_GT(child.pid, 0) << row.name;
        const auto entry = entryOf(live.runningProcesses(), child.pid);
        ASSERT_TRUE(entry.has_value()) << row.name;
        row.end(child.pid, entry->startTime);
        EXPECT_EQ(child.endingSignal(), row.signal) << row.name;
    }
}
