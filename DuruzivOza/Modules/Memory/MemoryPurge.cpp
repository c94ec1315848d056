#include "Modules/Memory/MemoryPurge.h"

#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Support/Localization.h"

namespace duruzivoza {
namespace wire = deruzev::PrivilegedHelping;

std::string MemoryPurgeError::description() const {
    switch (exitCode_) {
    case wire::notAuthorisedStatus:
        return L("memory.purge.not_authorised");
    case wire::authorityUnavailableStatus:
        return L("memory.purge.no_authority");
    case wire::tooSoonStatus:
        return L("memory.purge.too_soon");
    default:
        return L("memory.purge.refused", exitCode_);
    }
}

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
