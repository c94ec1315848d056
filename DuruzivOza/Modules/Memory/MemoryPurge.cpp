#include "Modules/Memory/MemoryPurge.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string MemoryPurgeError::description() const { return L("memory.purge.refused", exitCode_); }

PurgeResult MemoryPurge::run(const std::function<std::int32_t()>& purge,
                             const std::function<MemorySnapshot()>& readSnapshot) {
    auto before = readSnapshot();
    auto status = purge();
    if (status != 0) {
        throw MemoryPurgeError::refused(status);
    }
    auto after = readSnapshot();
    return PurgeResult{after.freeBytes - before.freeBytes};
}

} // namespace duruzivoza
