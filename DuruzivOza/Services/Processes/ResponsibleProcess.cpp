#include "Services/Processes/ResponsibleProcess.h"

namespace duruzivoza::ResponsibleProcess {

const std::optional<Lookup>& lookup() {
    static const std::optional<Lookup> resolved = std::nullopt;
    return resolved;
}

std::int32_t responsiblePID(std::int32_t pid) {
    const auto& function = lookup();
    if (!function) {
        return pid;
    }
    std::int32_t responsible = (*function)(pid);
    return responsible >= 1 ? responsible : pid;
}

} // namespace duruzivoza::ResponsibleProcess
