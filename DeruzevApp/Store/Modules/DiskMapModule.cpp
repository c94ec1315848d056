#include "Model/ModuleIdentity.h"
#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Preferences.h"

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
            return std::make_shared<duruzivoza::DiskMapCleaner>(settings.home(), preferences.scansProtectedFolders(),
                                                                duruzivoza::DiskMapSurvey::shared());
        },
    };
}

} // namespace deruzev::ModuleDescriptions
