#include "Model/ModuleIdentity.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription memory() {
    return {
        ScanModule::memory,
        duruzivoza::ModuleIdentities::memory.id,
        duruzivoza::ModuleIdentities::memory.titleKey,
        "memorychip",
        {
            {"memory.status", "gauge.with.dots.needle.50percent"},
            {"memory.processes", "memorychip"},
        },
        [](const ModuleSettings&, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            return std::make_shared<duruzivoza::MemoryCleaner>();
        },
    };
}

} // namespace deruzev::ModuleDescriptions
