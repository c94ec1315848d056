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
#include "Removal/RemovalLog.h"
#include "Services/Commands/CommandRunning.h"
#include "Store/InstalledCopies.h"
#include "Store/PermissionStoreReader.h"
#include "Store/Preferences.h"
#include "Store/SecretServiceReader.h"
#include "Support/PathIdentity.h"

#include <unistd.h>

#include <algorithm>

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

// The parts with this process's own in every place left empty.
LiveParts resolved(LiveParts parts) {
    if (!parts.home) {
        parts.home = [] { return duruzivoza::UserFolders::home(); };
    }
    if (!parts.environment) {
        parts.environment = [] { return duruzivoza::ProcessEnvironment::current(); };
    }
    if (!parts.runner) {
        parts.runner = duruzivoza::Live::commandRunner();
    }
    return parts;
}

// The temporary folders: $TMPDIR (when absolute) and "tmp" of the system
// root, a folder that resolves to one already listed left out.
std::vector<std::filesystem::path> temporaryFolders(const std::map<std::string, std::string>& environment,
                                                    const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> keys;
    std::vector<std::filesystem::path> candidates;
    if (auto tmp = environment.find("TMPDIR"); tmp != environment.end() && tmp->second.starts_with('/')) {
        candidates.emplace_back(tmp->second);
    }
    candidates.push_back(root / "tmp");
    for (const auto& folder : candidates) {
        auto key = duruzivoza::PathIdentity::canonical(folder);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
            folders.push_back(folder);
        }
    }
    return folders;
}

} // namespace

std::shared_ptr<const Cleaner> uninstaller(const Preferences& preferences, const InstalledCopiesLookup& copies) {
    return uninstaller(preferences, copies, resolved({}));
}

std::shared_ptr<const Cleaner> uninstaller(const Preferences& preferences, const InstalledCopiesLookup& copies,
                                           const LiveParts& given) {
    const auto parts = resolved(given);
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
    const auto home = parts.home();
    const auto environment = parts.environment();
    duruzivoza::UninstallerSeams seams;
    seams.linuxApplications = duruzivoza::Live::linuxApplications(home, environment);
    seams.linuxApplications->locations = duruzivoza::XdgLocations(home, parts.systemRoot, environment);
    seams.linuxApplications->commands = parts.runner;
    // The keychain's counterpart: the session's keyring, asked over the bus.
    seams.secretService = parts.secretService ? parts.secretService : SecretServiceReader::session();
    return std::make_shared<duruzivoza::UninstallerCleaner>(
        targets, home, parts.systemRoot, std::nullopt,
        duruzivoza::KeychainInventory(&duruzivoza::KeychainInventory::live), true, std::move(identities),
        std::move(otherCopies), environment, seams);
}

const Makers& live() {
    static const Makers makers = live(LiveParts{});
    return makers;
}

Makers live(LiveParts given) {
    // Every maker reads the home folder, the environment and the preferences
    // anew, so a change takes effect at the next scan or re-measurement.
    const auto parts = std::make_shared<const LiveParts>(resolved(std::move(given)));
    const auto& root = parts->systemRoot;
    return Makers{
        {ScanModule::cache,
         [parts, root](const Preferences& preferences) -> CleanerPointer {
             const auto home = parts->home();
             const auto environment = parts->environment();
             const duruzivoza::XdgLocations xdg(home, root, environment);
             duruzivoza::CacheCleanerSeams seams;
             seams.environment = environment;
             seams.applicationFolders = std::vector<std::filesystem::path>{
                 xdg.cacheHome() / "deruzev", xdg.configHome() / "deruzev", xdg.stateHome() / "deruzev",
                 xdg.dataHome() / duruzivoza::RemovalLog::relativePath};
             // The simulator tool is asked only where the developer tools are
             // installed, and notes speak only of places that are there.
             seams.notesOnlyWherePlacesExist = true;
             return std::make_shared<duruzivoza::CacheCleaner>(
                 home, root, temporaryFolders(environment, root), preferences.temporaryThresholds(),
                 preferences.scansProtectedFolders(), std::nullopt,
                 duruzivoza::SimulatorInventory::ifInstalled(parts->runner, root), nullptr, std::move(seams));
         }},
        {ScanModule::userJunk,
         [parts, root](const Preferences& preferences) -> CleanerPointer {
             // Installers and stale downloads live in the personal Downloads
             // folder: looked at only with the user's consent.
             const auto home = parts->home();
             const duruzivoza::XdgLocations xdg(home, root, parts->environment());
             return std::make_shared<duruzivoza::UserJunkCleaner>(
                 home,
                 preferences.scansProtectedFolders() ? duruzivoza::UserJunkSections::all()
                                                     : duruzivoza::UserJunkSections::default_(),
                 duruzivoza::TrashInventory(home, static_cast<std::uint32_t>(::getuid()), xdg.dataHome()));
         }},
        {ScanModule::aiResidue,
         [parts, root](const Preferences&) -> CleanerPointer {
             const auto home = parts->home();
             const auto environment = parts->environment();
             // The installed applications of this system tell a tool's leftovers
             // from an installed tool's files.
             duruzivoza::AIResidueCleaner::Seams seams;
             seams.linuxApplications = [locations = duruzivoza::XdgLocations(home, root, environment), root] {
                 return duruzivoza::LinuxApplications::scan(locations, duruzivoza::DebianPackageDatabase::read(root));
             };
             return std::make_shared<duruzivoza::AIResidueCleaner>(home, root, environment, std::nullopt, std::nullopt,
                                                                   root / "tmp", nullptr, std::move(seams));
         }},
        {ScanModule::projectArtifacts,
         [parts](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::ProjectArtifactsCleaner>(parts->home(),
                                                                          preferences.scansProtectedFolders());
         }},
        {ScanModule::docker,
         [parts, root](const Preferences&) -> CleanerPointer {
             const auto home = parts->home();
             const auto environment = parts->environment();
             // What of the engine is installed is told by its program, its
             // unit and the desktop edition's folder or entry.
             std::vector<std::filesystem::path> applicationFolders;
             for (const auto& folder : duruzivoza::XdgLocations(home, root, environment).applicationDataFolders()) {
                 applicationFolders.push_back(folder / "applications");
             }
             return std::make_shared<duruzivoza::DockerCleaner>(
                 duruzivoza::DockerCleaner::onThisSystem(home, environment, root, std::move(applicationFolders)));
         }},
        {ScanModule::uninstaller,
         [parts](const Preferences& preferences) -> CleanerPointer {
             return uninstaller(preferences, InstalledCopies::live(), *parts);
         }},
        {ScanModule::startup,
         [parts, root](const Preferences&) -> CleanerPointer {
             const auto home = parts->home();
             return std::make_shared<duruzivoza::StartupCleaner>(
                 home, root, static_cast<std::uint32_t>(::getuid()),
                 duruzivoza::LinuxStartupSources(
                     duruzivoza::LinuxStartupSources::places(home, root, parts->environment())),
                 parts->runner);
         }},
        {ScanModule::security,
         [parts, root](const Preferences&) -> CleanerPointer {
             // The applications of this system are its desktop entries.
             return duruzivoza::Live::securityAudit(parts->home(), parts->environment(), root, parts->runner);
         }},
        {ScanModule::diskMap,
         [parts](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::DiskMapCleaner>(parts->home(), preferences.scansProtectedFolders(),
                                                                 duruzivoza::DiskMapSurvey::shared());
         }},
        {ScanModule::memory,
         [](const Preferences&) -> CleanerPointer { return std::make_shared<duruzivoza::MemoryCleaner>(); }},
        {ScanModule::devServers,
         [](const Preferences&) -> CleanerPointer { return std::make_shared<duruzivoza::DevServerCleaner>(); }},
        {ScanModule::largeAndDuplicate,
         [parts](const Preferences& preferences) -> CleanerPointer {
             return std::make_shared<duruzivoza::LargeAndDuplicateCleaner>(
                 parts->home(), duruzivoza::LargeFileThresholds::standard(), preferences.scansProtectedFolders());
         }},
        {ScanModule::browserPrivacy,
         [parts, root](const Preferences&) -> CleanerPointer {
             const auto home = parts->home();
             const duruzivoza::XdgLocations xdg(home, root, parts->environment());
             duruzivoza::BrowserPrivacyCleaner::Readers readers;
             readers.linuxFolders =
                 duruzivoza::LinuxBrowserPlaces::Folders{xdg.configHome(), xdg.cacheHome(), xdg.dataHome(), root, home};
             return std::make_shared<duruzivoza::BrowserPrivacyCleaner>(home, std::nullopt, std::move(readers));
         }},
        {ScanModule::aiPermissions,
         [parts](const Preferences&) -> CleanerPointer {
             // The desktop portal's permission store, over the session bus.
             return std::make_shared<duruzivoza::AIPermissionCleaner>(
                 parts->permissionStore ? parts->permissionStore : PermissionStoreReader::session());
         }},
    };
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
