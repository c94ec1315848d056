#include "Model/ModuleIdentity.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription docker() {
    return {
        ScanModule::docker,
        duruzivoza::ModuleIdentities::docker.id,
        duruzivoza::ModuleIdentities::docker.titleKey,
        "cube.transparent",
        {
            {"docker.group.notes", "info.circle"},
            {"docker.group.images", "square.3.layers.3d"},
            {"docker.group.containers", "shippingbox.fill"},
            {"docker.group.volumes", "cylinder.split.1x2"},
            {"docker.group.build-cache", "hammer.circle"},
            {"docker.group.disk-image", "externaldrive"},
        },
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            const auto environment = settings.environment();
            // What of the engine is installed is told by its program, its
            // unit and the desktop edition's folder or entry.
            std::vector<std::filesystem::path> applicationFolders;
            for (const auto& folder : duruzivoza::XdgLocations(home, root, environment).applicationDataFolders()) {
                applicationFolders.push_back(folder / "applications");
            }
            return std::make_shared<duruzivoza::DockerCleaner>(duruzivoza::DockerCleaner::onThisSystem(
                home, environment, root, std::move(applicationFolders), settings.dockerAPI,
                duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes)));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
