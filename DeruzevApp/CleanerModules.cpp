#include "CleanerModules.h"

#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Modules/AIResidue/AIResidueCleaner.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Modules/ProjectArtifacts/ProjectArtifactsCleaner.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/UserFolders.h"
#include "Preferences.h"

#include <unistd.h>

namespace deruzev::CleanerModules {

namespace {

using duruzivoza::Cleaner;
using CleanerPointer = std::shared_ptr<const Cleaner>;

const std::filesystem::path systemRoot{"/"};

} // namespace

const Makers& live() {
    // Every maker reads the home folder, the environment and the preferences
    // anew, so a change takes effect at the next scan or re-measurement.
    static const Makers makers{
        {ScanModule::cache,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::CacheCleaner>(
                 duruzivoza::UserFolders::home(), systemRoot, duruzivoza::CacheCleaner::defaultTemporaryDirectories(),
                 preferences.temporaryThresholds(), preferences.removalMethod(), preferences.scansProtectedFolders());
         }},
        {ScanModule::aiResidue,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::AIResidueCleaner>(duruzivoza::UserFolders::home(), systemRoot,
                                                                   preferences.removalMethod(),
                                                                   duruzivoza::ProcessEnvironment::current());
         }},
        {ScanModule::projectArtifacts,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::ProjectArtifactsCleaner>(
                 duruzivoza::UserFolders::home(), preferences.removalMethod(), preferences.scansProtectedFolders());
         }},
        {ScanModule::docker,
         [](const Preferences&) -> CleanerPointer {
             return std::make_shared<duruzivoza::DockerCleaner>(duruzivoza::UserFolders::home(),
                                                                duruzivoza::ProcessEnvironment::current());
         }},
        {ScanModule::startup,
         [](const Preferences&) -> CleanerPointer {
             return std::make_shared<duruzivoza::StartupCleaner>(duruzivoza::UserFolders::home(), systemRoot,
                                                                 static_cast<std::uint32_t>(::getuid()));
         }},
        {ScanModule::security,
         [](const Preferences&) -> CleanerPointer {
             return std::make_shared<duruzivoza::SecurityCleaner>(duruzivoza::UserFolders::home(), systemRoot,
                                                                  static_cast<std::uint32_t>(::getuid()));
         }},
        {ScanModule::diskMap,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::DiskMapCleaner>(duruzivoza::UserFolders::home(),
                                                                 preferences.scansProtectedFolders(),
                                                                 duruzivoza::DiskMapSurvey::shared());
         }},
        {ScanModule::memory,
         [](const Preferences&) -> CleanerPointer { return std::make_shared<duruzivoza::MemoryCleaner>(); }},
        {ScanModule::devServers,
         [](const Preferences&) -> CleanerPointer { return std::make_shared<duruzivoza::DevServerCleaner>(); }},
        {ScanModule::aiPermissions,
         [](const Preferences&) -> CleanerPointer { return std::make_shared<duruzivoza::AIPermissionCleaner>(); }},
    };
    return makers;
}

CleanerStore::CleanerList production(const Preferences& preferences, const Makers& makers) {
    CleanerStore::CleanerList cleaners;
    const auto& disabled = preferences.disabledModuleIDs();
    for (auto module : ScanModules::allCases()) {
        if (disabled.contains(ScanModules::id(module))) {
            continue;
        }
        const auto maker = makers.find(module);
        if (maker == makers.end() || !maker->second) {
            continue;
        }
        if (auto cleaner = maker->second(preferences)) {
            cleaners.push_back(std::move(cleaner));
        }
    }
    return cleaners;
}

} // namespace deruzev::CleanerModules
