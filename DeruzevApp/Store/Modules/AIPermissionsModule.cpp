#include "Model/ModuleIdentity.h"
#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

// Its rows are shown without groups of their own: each gets the folder.
ModuleDescription aiPermissions() {
    return {
        ScanModule::aiPermissions,
        duruzivoza::ModuleIdentities::aiPermissions.id,
        duruzivoza::ModuleIdentities::aiPermissions.titleKey,
        "lock.shield",
        {},
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            // The desktop portal's permission store.
            return std::make_shared<duruzivoza::AIPermissionCleaner>(settings.permissionStore());
        },
    };
}

} // namespace deruzev::ModuleDescriptions
