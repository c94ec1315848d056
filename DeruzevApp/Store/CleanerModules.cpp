#include "Store/CleanerModules.h"

#include "Live/Live.h"
#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Modules/AIResidue/AIResidueCleaner.h"
#include "Modules/BrowserPrivacy/BrowserPrivacyCleaner.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Modules/ProjectArtifacts/ProjectArtifactsCleaner.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/UserFolders.h"
#include "Store/InstalledCopies.h"
#include "Store/Preferences.h"
#include "Store/SecretServiceReader.h"
#include "Support/PathIdentity.h"

#include <unistd.h>

namespace deruzev::CleanerModules {

namespace {

using duruzivoza::Cleaner;
using CleanerPointer = std::shared_ptr<const Cleaner>;

const std::filesystem::path systemRoot{"/"};

// An unreadable path counts as missing.
bool somethingIsAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::shared_ptr<const Cleaner> uninstaller(const Preferences& preferences, const InstalledCopiesLookup& copies) {
    const auto& targets = preferences.uninstallTargets();
    std::map<std::string, std::vector<std::string>> identities;
    std::vector<std::filesystem::path> otherCopies;
    for (const auto& target : targets) {
        if (somethingIsAt(target)) {
            continue;
        }
        auto ids = preferences.rememberedIdentifiers(target);
        if (ids.empty() || !somethingIsAt(target.parent_path())) {
            continue;
        }
        identities[duruzivoza::PathIdentity::location(target)] = ids;
        if (copies) {
            for (auto& copy : copies(ids.front(), target)) {
                otherCopies.push_back(std::move(copy));
            }
        }
    }
    // The applications of this system are desktop entries: the targets are
    // their entries, AppImages or folders, removed by their kind.
    const auto home = duruzivoza::UserFolders::home();
    const auto environment = duruzivoza::ProcessEnvironment::current();
    duruzivoza::UninstallerSeams seams;
    seams.linuxApplications = duruzivoza::Live::linuxApplications(home, environment);
    // The keychain's counterpart: the session's keyring, asked over the bus.
    seams.secretService = SecretServiceReader::session();
    return std::make_shared<duruzivoza::UninstallerCleaner>(
        targets, home, systemRoot, std::nullopt, duruzivoza::KeychainInventory(&duruzivoza::KeychainInventory::live),
        true, std::move(identities), std::move(otherCopies), environment, seams);
}

const Makers& live() {
    // Every maker reads the home folder, the environment and the preferences
    // anew, so a change takes effect at the next scan or re-measurement.
    static const Makers makers{
        {ScanModule::cache,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::CacheCleaner>(
                 duruzivoza::UserFolders::home(), systemRoot, duruzivoza::CacheCleaner::defaultTemporaryDirectories(),
                 preferences.temporaryThresholds(), preferences.scansProtectedFolders());
         }},
        {ScanModule::userJunk,
         [](const Preferences& preferences) -> CleanerPointer {
             // Installers and stale downloads live in the personal Downloads
             // folder: looked at only with the user's consent.
             const auto home = duruzivoza::UserFolders::home();
             return std::make_shared<duruzivoza::UserJunkCleaner>(
                 home,
                 preferences.scansProtectedFolders() ? duruzivoza::UserJunkSections::all()
                                                     : duruzivoza::UserJunkSections::default_(),
                 duruzivoza::TrashInventory(home, static_cast<std::uint32_t>(::getuid()),
                                            duruzivoza::UserFolders::dataHome()));
         }},
        {ScanModule::aiResidue,
         [](const Preferences&) -> CleanerPointer {
             const auto home = duruzivoza::UserFolders::home();
             const auto environment = duruzivoza::ProcessEnvironment::current();
             // The installed applications of this system tell a tool's leftovers
             // from an installed tool's files.
             duruzivoza::AIResidueCleaner::Seams seams;
             seams.linuxApplications = [locations = duruzivoza::XdgLocations(home, systemRoot, environment)] {
                 return duruzivoza::LinuxApplications::scan(locations,
                                                            duruzivoza::DebianPackageDatabase::read(systemRoot));
             };
             return std::make_shared<duruzivoza::AIResidueCleaner>(home, systemRoot, environment, std::nullopt,
                                                                   std::nullopt, "/tmp", nullptr, std::move(seams));
         }},
        {ScanModule::projectArtifacts,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::ProjectArtifactsCleaner>(duruzivoza::UserFolders::home(),
                                                                          preferences.scansProtectedFolders());
         }},
        {ScanModule::docker,
         [](const Preferences&) -> CleanerPointer {
             return std::make_shared<duruzivoza::DockerCleaner>(duruzivoza::UserFolders::home(),
                                                                duruzivoza::ProcessEnvironment::current());
         }},
        {ScanModule::uninstaller,
         [](const Preferences& preferences) -> CleanerPointer {
             // Other installed copies are not looked up yet.
             return uninstaller(preferences, InstalledCopies::live());
         }},
        {ScanModule::startup,
         [](const Preferences&) -> CleanerPointer {
             return std::make_shared<duruzivoza::StartupCleaner>(duruzivoza::UserFolders::home(), systemRoot,
                                                                 static_cast<std::uint32_t>(::getuid()),
                                                                 duruzivoza::Live::linuxStartupSources());
         }},
        {ScanModule::security,
         [](const Preferences&) -> CleanerPointer {
             // The applications of this system are its desktop entries.
             return duruzivoza::Live::securityAudit(duruzivoza::UserFolders::home(),
                                                    duruzivoza::ProcessEnvironment::current());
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
        {ScanModule::largeAndDuplicate,
         [](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::LargeAndDuplicateCleaner>(duruzivoza::UserFolders::home(),
                                                                           duruzivoza::LargeFileThresholds::standard(),
                                                                           preferences.scansProtectedFolders());
         }},
        {ScanModule::browserPrivacy,
         [](const Preferences&) -> CleanerPointer {
             duruzivoza::BrowserPrivacyCleaner::Readers readers;
             readers.linuxFolders = duruzivoza::LinuxBrowserPlaces::Folders::current(systemRoot);
             return std::make_shared<duruzivoza::BrowserPrivacyCleaner>(duruzivoza::UserFolders::home(), std::nullopt,
                                                                        std::move(readers));
         }},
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
