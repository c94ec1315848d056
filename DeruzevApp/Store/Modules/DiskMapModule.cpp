#include "Measurement/MountedVolumes.h"
#include "Measurement/VolumeCapacity.h"
#include "Model/ModuleIdentity.h"
#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription diskMap() {
    return {
        ScanModule::diskMap,
        duruzivoza::ModuleIdentities::diskMap.id,
        duruzivoza::ModuleIdentities::diskMap.titleKey,
        "square.grid.2x2",
        {
            {"map.group.roots", "square.grid.2x2"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            // The roots offered: the home, its personal folders and the
            // volumes mounted now.
            const auto home = settings.home();
            return std::make_shared<duruzivoza::DiskMapCleaner>(
                home, preferences.scansProtectedFolders(), duruzivoza::DiskMapSurvey::shared(),
                duruzivoza::DiskMapRoots::offered(home, duruzivoza::MountedVolumes::listed(settings.volumes)),
                [volumes = settings.volumes](const std::filesystem::path& path) {
                    return duruzivoza::VolumeCapacity::volumeURL(path, volumes);
                });
        },
    };
}

} // namespace deruzev::ModuleDescriptions
