/*
 * Turns the stored failure into a localized message by testing which alternative the variant
 * holds.
 */
#include "Services/MemoryFigures/MemorySnapshotError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string MemorySnapshotError::description() const {
    if (auto* failed = std::get_if<HostStatisticsFailed>(&value_)) {
        return L("error.memory.statistics", failed->code);
    }
    if (auto* failed = std::get_if<SysctlFailed>(&value_)) {
        return L("error.memory.sysctl", failed->name, failed->errnoValue);
    }
    // The last alternative is taken untested; a fourth one would need its own branch above, or
    // std::get would throw.
    const auto& mismatch = std::get<SysctlSizeMismatch>(value_);
    return L("error.memory.sysctl_size", mismatch.name, mismatch.expected, mismatch.actual);
}

} // namespace duruzivoza
