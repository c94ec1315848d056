#include "Model/ModuleIdentity.h"
#include "Modules/ProjectArtifacts/ProjectArtifactsCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription projectArtifacts() {
    return {
        ScanModule::projectArtifacts,
        duruzivoza::ModuleIdentities::projectArtifacts.id,
        duruzivoza::ModuleIdentities::projectArtifacts.titleKey,
        "hammer",
        {
            {"project.group.notes", "info.circle"},
            {"project.group.stale", "hammer"},
        },
        [](const ModuleSettings& settings,
           const Preferences& preferences) -> std::shared_ptr<const duruzivoza::Cleaner> {
            return std::make_shared<duruzivoza::ProjectArtifactsCleaner>(
                settings.home(), preferences.scansProtectedFolders(), nullptr,
                duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes), settings.programFolders());
        },
    };
}

} // namespace deruzev::ModuleDescriptions
