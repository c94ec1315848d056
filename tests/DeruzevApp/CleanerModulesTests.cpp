#include "CleanerModules.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "Modules/AIResidue/AIResidueCleaner.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Preferences.h"
#include "TestSupport/TemporaryFolder.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

std::vector<std::string> idsOf(const CleanerStore::CleanerList& cleaners) {
    std::vector<std::string> ids;
    for (const auto& cleaner : cleaners) {
        ids.push_back(cleaner->id());
    }
    return ids;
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
    EXPECT_EQ(idsOf(CleanerModules::production(preferences, makers)), all);
    EXPECT_EQ(calls, 14);

    preferences.setEnabled(false, ScanModule::docker);
    preferences.setEnabled(false, ScanModule::memory);
    auto expected = all;
    std::erase(expected, "docker");
    std::erase(expected, "memory");
    EXPECT_EQ(idsOf(CleanerModules::production(preferences, makers)), expected);

    // An id that names no module changes nothing.
    defaults.set(Preferences::Keys::disabledModules, QStringList{"docker", "memory", "no-such-module"});
    Preferences withUnknown(defaults);
    EXPECT_EQ(idsOf(CleanerModules::production(withUnknown, makers)), expected);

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
    const auto ids = idsOf(CleanerModules::production(preferences, makers));
    EXPECT_EQ(ids.size(), 13u);
    EXPECT_EQ(ids.front(), "user-junk");
}

TEST(CleanerModules, TheLiveTableGivesTheEngineCleanersInModuleOrder) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    ::setenv("DOCKER_HOST", "unix:///run/private/docker.sock", 1);
    const auto cleaners = CleanerModules::production(preferences);
    ::unsetenv("DOCKER_HOST");
    const std::vector<std::string> expected{"cache",       "ai-residue",    "project-artifacts", "docker",
                                            "startup",     "security",      "disk-map",          "memory",
                                            "dev-servers", "ai-permissions"};
    EXPECT_EQ(idsOf(cleaners), expected);

    const duruzivoza::DockerCleaner* docker = nullptr;
    for (const auto& cleaner : cleaners) {
        if (!docker) {
            docker = dynamic_cast<const duruzivoza::DockerCleaner*>(cleaner.get());
        }
    }
    ASSERT_NE(docker, nullptr);
    EXPECT_EQ(docker->resolver().environment().at("DOCKER_HOST"), "unix:///run/private/docker.sock");
    EXPECT_EQ(docker->resolver().home(), std::filesystem::path(std::getenv("HOME")));

    preferences.setEnabled(false, ScanModule::docker);
    auto withoutDocker = expected;
    std::erase(withoutDocker, "docker");
    EXPECT_EQ(idsOf(CleanerModules::production(preferences)), withoutDocker);
}

TEST(CleanerModules, LiveMakersReadTheRemovalPreferenceAtEachCall) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    auto residueRemoval = [&] {
        for (const auto& cleaner : CleanerModules::production(preferences)) {
            if (const auto* residue = dynamic_cast<const duruzivoza::AIResidueCleaner*>(cleaner.get())) {
                return residue->removal();
            }
        }
        ADD_FAILURE() << "no AI residue cleaner";
        return duruzivoza::RemovalPreference::trash;
    };
    EXPECT_EQ(residueRemoval(), duruzivoza::RemovalPreference::trash);
    preferences.setRemovalMethod(duruzivoza::RemovalPreference::permanent);
    EXPECT_EQ(residueRemoval(), duruzivoza::RemovalPreference::permanent);
}
