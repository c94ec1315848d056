#include "Model/ModuleIdentity.h"
#include "Modules/Memory/MemoryCleaner.h"
#include "Services/Processes/ProcessList.h"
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
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            duruzivoza::MemoryCleaner::Readers readers;
            // The memory figures of the system whose process table it reads.
            readers.readSnapshot = [root = settings.processes->procRoot()] {
                return duruzivoza::MemorySnapshot::current(root);
            };
            // The unmeasured row counts the processes whose private memory
            // cannot be read, so every one is read.
            readers.readProcesses = [processes = *settings.processes] {
                return processes.snapshot(duruzivoza::ProcessList::Footprints::privateMemory);
            };
            return std::make_shared<duruzivoza::MemoryCleaner>(std::move(readers));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
