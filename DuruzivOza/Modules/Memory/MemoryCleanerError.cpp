#include "Modules/Memory/MemoryCleanerError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string MemoryCleanerError::description() const {
    if (const auto* replaced = std::get_if<ProcessReplaced>(&value_)) {
        return L("error.memory.process_replaced", replaced->pid);
    }
    const auto& failed = std::get<SignalFailed>(value_);
    return L("error.memory.signal_failed", failed.pid, failed.errnoValue);
}

} // namespace duruzivoza
