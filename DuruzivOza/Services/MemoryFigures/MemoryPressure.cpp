/*
 * Converts raw pressure numbers to levels, and levels to localized labels. Numbers outside the
 * known four give no level, so the caller decides what they mean.
 */
#include "Services/MemoryFigures/MemoryPressure.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::optional<MemoryPressure> memoryPressure(std::int32_t rawValue) {
    switch (rawValue) {
    case -1:
        return MemoryPressure::unknown;
    case 1:
        return MemoryPressure::normal;
    case 2:
        return MemoryPressure::warning;
    case 4:
        return MemoryPressure::critical;
    default:
        return std::nullopt;
    }
}

std::string label(MemoryPressure pressure) {
    switch (pressure) {
    case MemoryPressure::normal:
        return L("memory.pressure.normal");
    case MemoryPressure::warning:
        return L("memory.pressure.urgent");
    case MemoryPressure::critical:
        return L("memory.pressure.critical");
    case MemoryPressure::unknown:
        break;
    }
    // Unknown leaves the switch by break to arrive here, as would a value cast from outside the
    // enumerators.
    return L("memory.pressure.unknown");
}

} // namespace duruzivoza
