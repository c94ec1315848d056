#include "Model/ModuleIdentity.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription security() {
    return {
        ScanModule::security,
        duruzivoza::ModuleIdentities::security.id,
        duruzivoza::ModuleIdentities::security.titleKey,
        "shield.lefthalf.filled",
        {
            {"security.group.notes", "info.circle"},
            {"security.group.protection", "shield.lefthalf.filled"},
            {"security.group.applications", "app.badge.checkmark"},
            {"security.group.persistence", "powerplug"},
            {"security.group.recent", "clock.badge.questionmark"},
        },
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            // The applications of this system are its desktop entries.
            return settings.securityAudit(settings.home(), settings.environment(), settings.systemRoot,
                                          settings.runner);
        },
    };
}

} // namespace deruzev::ModuleDescriptions
