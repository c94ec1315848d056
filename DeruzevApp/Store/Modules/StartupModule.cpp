#include "Model/ModuleIdentity.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Store/Modules/ModuleDescriptions.h"

#include <unistd.h>

namespace deruzev::ModuleDescriptions {

ModuleDescription startup() {
    return {
        ScanModule::startup,
        duruzivoza::ModuleIdentities::startup.id,
        duruzivoza::ModuleIdentities::startup.titleKey,
        "powerplug",
        {
            {"startup.group.notes", "info.circle"},
            {"startup.group.session", "person.badge.clock"},
            {"startup.group.machine", "building.2"},
            {"startup.group.scheduled", "calendar.badge.clock"},
            {"startup.group.leftovers", "shippingbox.and.arrow.backward"},
        },
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            return std::make_shared<duruzivoza::StartupCleaner>(
                home, root, static_cast<std::uint32_t>(::getuid()),
                duruzivoza::LinuxStartupSources(
                    duruzivoza::LinuxStartupSources::places(home, root, settings.environment()),
                    duruzivoza::ProgramSignatureProbe::reader(home, settings.codeSigning)),
                settings.runner);
        },
    };
}

} // namespace deruzev::ModuleDescriptions
