#include "AppComposition.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "Measurement/VolumeCapacity.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Platform/UserFolders.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace deruzev;

namespace {

// A maker for every module, each building a fake cleaner with the module's id.
CleanerModules::Makers fakeMakers(int& calls) {
    CleanerModules::Makers makers;
    for (auto module : ScanModules::allCases()) {
        makers[module] = [module, &calls](const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            ++calls;
            auto cleaner = std::make_shared<test::FakeCleaner>();
            cleaner->moduleID = ScanModules::id(module);
            return cleaner;
        };
    }
    return makers;
}

std::vector<std::string> cleanerIdsOf(const CleanerStore::CleanerList& cleaners) {
    std::vector<std::string> ids;
    for (const auto& cleaner : cleaners) {
        ids.push_back(cleaner->id());
    }
    return ids;
}

// The engine's modules read no live machine of their own: the composition
// root hands the development-server scan its process readers and the large
// files' walk the mount table, and the module built from them reads this
// machine's process table.
TEST(CleanerModules, TheComposedSettingsCarryTheLiveReadersTheModulesNoLongerChoose) {
    const auto settings = CompositionSteps::moduleSettings();
    ASSERT_TRUE(settings.devServerReaders);
    ASSERT_TRUE(settings.volumes.mountInfo);
    EXPECT_TRUE(settings.volumes.mountInfo().has_value());
    // The volumes every module reads: this machine's, its root among them.
    ASSERT_TRUE(settings.complete());
    EXPECT_EQ(duruzivoza::VolumeCapacity::volumeURL("/", settings.volumes), std::filesystem::path("/"));

    const auto result = duruzivoza::DevServerCleaner(settings.devServerReaders).scan(std::stop_token{}, {});
    for (const auto& item : result.items) {
        EXPECT_NE(item.id, "server.unreadable");
    }

    // The memory module built from them reads this machine's memory figures
    // and process table.
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    const auto memory = CleanerModules::makers(settings).at(ScanModule::memory)(preferences);
    ASSERT_NE(memory, nullptr);
    std::vector<std::string> ids;
    for (const auto& item : memory->scan(std::stop_token{}, {}).items) {
        ids.push_back(item.id);
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), "memory.pressure"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "memory.snapshot-failed"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "memory.process-list-failed"), ids.end());
}

} // namespace

TEST(CleanerModules, BuildsTheEnabledModulesInScanOrder) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    int calls = 0;
    const auto makers = fakeMakers(calls);

    std::vector<std::string> all;
    for (auto module : ScanModules::allCases()) {
        all.push_back(ScanModules::id(module));
    }
    EXPECT_EQ(cleanerIdsOf(CleanerModules::production(preferences, makers)), all);
    EXPECT_EQ(calls, 14);

    preferences.setEnabled(false, ScanModule::docker);
    preferences.setEnabled(false, ScanModule::memory);
    auto expected = all;
    std::erase(expected, "docker");
    std::erase(expected, "memory");
    EXPECT_EQ(cleanerIdsOf(CleanerModules::production(preferences, makers)), expected);

    // An id that names no module changes nothing.
    defaults.set(Preferences::Keys::disabledModules, QStringList{"docker", "memory", "no-such-module"});
    Preferences withUnknown(defaults);
    EXPECT_EQ(cleanerIdsOf(CleanerModules::production(withUnknown, makers)), expected);

    for (auto module : ScanModules::allCases()) {
        preferences.setEnabled(false, module);
    }
    calls = 0;
    EXPECT_TRUE(CleanerModules::production(preferences, makers).empty());
    EXPECT_EQ(calls, 0);
}

TEST(CleanerModules, AModuleWithoutAMakerIsInNoScan) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    int calls = 0;
    auto makers = fakeMakers(calls);
    makers.erase(ScanModule::cache);
    const auto ids = cleanerIdsOf(CleanerModules::production(preferences, makers));
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_EQ(ids.front(), "user-junk");
}

TEST(CleanerModules, TheLiveTableGivesTheEngineCleanersInModuleOrder) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    ::setenv("DOCKER_HOST", "unix:///run/private/docker.sock", 1);
    const auto cleaners = CleanerModules::production(preferences, CompositionSteps::moduleMakers());
    ::unsetenv("DOCKER_HOST");
    // Every module of the scan, in the scan's order.
    const std::vector<std::string> expected{
        "cache",           "user-junk",      "ai-residue", "project-artifacts", "docker",   "large-and-duplicate",
        "browser-privacy", "uninstaller",    "startup",    "security",          "disk-map", "memory",
        "dev-servers",     "ai-permissions",
    };
    EXPECT_EQ(cleanerIdsOf(cleaners), expected);

    const duruzivoza::DockerCleaner* docker = nullptr;
    for (const auto& cleaner : cleaners) {
        if (!docker) {
            docker = dynamic_cast<const duruzivoza::DockerCleaner*>(cleaner.get());
        }
    }
    ASSERT_NE(docker, nullptr);
    EXPECT_EQ(docker->resolver().environment().at("DOCKER_HOST"), "unix:///run/private/docker.sock");
    for (const auto& cleaner : cleaners) {
        if (const auto* large = dynamic_cast<const duruzivoza::LargeAndDuplicateCleaner*>(cleaner.get())) {
            EXPECT_EQ(large->home(), std::filesystem::path(std::getenv("HOME")));
            EXPECT_EQ(large->thresholds(), duruzivoza::LargeFileThresholds::standard());
            EXPECT_FALSE(large->catalogue().scansPersonalFolders());
        }
    }
    EXPECT_EQ(docker->resolver().home(), std::filesystem::path(std::getenv("HOME")));

    preferences.setEnabled(false, ScanModule::docker);
    auto withoutDocker = expected;
    std::erase(withoutDocker, "docker");
    EXPECT_EQ(cleanerIdsOf(CleanerModules::production(preferences, CompositionSteps::moduleMakers())), withoutDocker);
}

TEST(CleanerModules, TheUserJunkMakerFollowsTheConsent) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    auto userJunk = [&]() -> std::shared_ptr<const duruzivoza::UserJunkCleaner> {
        for (const auto& cleaner : CleanerModules::production(preferences, CompositionSteps::moduleMakers())) {
            if (auto junk = std::dynamic_pointer_cast<const duruzivoza::UserJunkCleaner>(cleaner)) {
                return junk;
            }
        }
        return nullptr;
    };
    auto junk = userJunk();
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->sections(), duruzivoza::UserJunkSections::default_());
    EXPECT_EQ(junk->trash().dataHome(), duruzivoza::UserFolders::dataHome());
    EXPECT_EQ(junk->trash().userID(), static_cast<std::uint32_t>(::getuid()));

    preferences.setScansProtectedFolders(true);
    junk = userJunk();
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->sections(), duruzivoza::UserJunkSections::all());
}

TEST(CleanerModules, TheUninstallerRemembersIdentitiesOnlyOfGoneTargetsInAFolderThatIsThere) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    const auto present = folder.folder("Applications/Present.app");
    const auto gone = folder.path() / "Applications/Gone.app";
    const auto orphan = folder.path() / "Removed Folder/Orphan.app";
    Preferences::IdentityMap identities{
        {Preferences::canonicalPathKey(present), {"com.maker.present"}},
        {Preferences::canonicalPathKey(gone), {"com.maker.gone", "com.maker.gone.agent"}},
        {Preferences::canonicalPathKey(orphan), {"com.maker.orphan"}},
    };
    preferences.setUninstallIdentities(identities);
    preferences.setUninstallTargets({present, gone, orphan});

    const auto settings = CompositionSteps::moduleSettings();
    const auto cleaner = CleanerModules::makers(settings).at(ScanModule::uninstaller)(preferences);
    const auto* uninstaller = dynamic_cast<const duruzivoza::UninstallerCleaner*>(cleaner.get());
    ASSERT_NE(uninstaller, nullptr);
    EXPECT_EQ(uninstaller->targets(), (std::vector<std::filesystem::path>{present, gone, orphan}));
    const std::map<std::string, std::vector<std::string>> expected{
        {Preferences::canonicalPathKey(gone), {"com.maker.gone", "com.maker.gone.agent"}}};
    EXPECT_EQ(uninstaller->rememberedIdentifiers(), expected);
    EXPECT_FALSE(uninstaller->joinsDimensionCleanup());

    const auto live = CompositionSteps::moduleMakers().at(ScanModule::uninstaller)(preferences);
    const auto* liveUninstaller = dynamic_cast<const duruzivoza::UninstallerCleaner*>(live.get());
    ASSERT_NE(liveUninstaller, nullptr);
    EXPECT_EQ(liveUninstaller->rememberedIdentifiers(), expected);
}
