#include "Model/ModuleIdentity.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Removal/RemovalLog.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Preferences.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace deruzev::ModuleDescriptions {
namespace {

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

ModuleDescription cache() {
    return {
        ScanModule::cache,
        duruzivoza::ModuleIdentities::cache.id,
        duruzivoza::ModuleIdentities::cache.titleKey,
        "internaldrive",
        {
            {"cache.group.xcode", "hammer"},
            {"cache.group.simulator", "iphone"},
            {"cache.group.package-managers", "shippingbox"},
            {"cache.group.system-caches", "gearshape"},
            {"cache.group.temporary", "clock.arrow.circlepath"},
            {"cache.group.notes", "info.circle"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            const auto environment = settings.environment();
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
                duruzivoza::SimulatorInventory::ifInstalled(settings.runner, root), nullptr, std::move(seams));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
