#include "Model/ModuleIdentity.h"
#include "Modules/BrowserPrivacy/BrowserPrivacyCleaner.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/RunningApplications/RunningApplications.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription browserPrivacy() {
    return {
        ScanModule::browserPrivacy,
        duruzivoza::ModuleIdentities::browserPrivacy.id,
        duruzivoza::ModuleIdentities::browserPrivacy.titleKey,
        "globe",
        {
            {"browser.group.notes", "info.circle"},
            {"browser.group.safari", "globe"},
            {"browser.group.chrome", "globe"},
            {"browser.group.chromium", "circle.circle"},
            {"browser.group.brave", "globe"},
            {"browser.group.edge", "globe"},
            {"browser.group.firefox", "globe"},
        },
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            const duruzivoza::XdgLocations xdg(home, root, settings.environment());
            duruzivoza::BrowserPrivacyCleaner::Readers readers;
            readers.linuxFolders =
                duruzivoza::LinuxBrowserPlaces::Folders{xdg.configHome(), xdg.cacheHome(), xdg.dataHome(), root, home};
            readers.isRunning = [applications = duruzivoza::RunningApplications(*settings.processes)](
                                    const std::string& path) { return applications.status(path); };
            readers.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
            readers.programFolders = settings.programFolders();
            return std::make_shared<duruzivoza::BrowserPrivacyCleaner>(home, std::nullopt, std::move(readers));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
