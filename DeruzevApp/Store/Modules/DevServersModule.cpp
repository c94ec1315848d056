#include "Model/ModuleIdentity.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

// Its rows are shown without groups of their own: each gets the folder.
ModuleDescription devServers() {
    return {
        ScanModule::devServers,
        duruzivoza::ModuleIdentities::devServers.id,
        duruzivoza::ModuleIdentities::devServers.titleKey,
        "network",
        {},
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            return std::make_shared<duruzivoza::DevServerCleaner>(settings.devServerReaders);
        },
    };
}

} // namespace deruzev::ModuleDescriptions
