#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duruzivoza {

// How hard the system is pressed for memory, as the levels of the kernel's
// memory-pressure reading (raw values as the system gives them).
enum class MemoryPressure : std::int32_t { normal = 1, warning = 2, critical = 4, unknown = -1 };

// Exactly -1, 1, 2 and 4; nothing for any other value.
std::optional<MemoryPressure> memoryPressure(std::int32_t rawValue);
constexpr std::int32_t rawValue(MemoryPressure pressure) { return static_cast<std::int32_t>(pressure); }

// The localized label: "memory.pressure.normal", "memory.pressure.urgent",
// "memory.pressure.critical" or "memory.pressure.unknown".
std::string label(MemoryPressure pressure);

} // namespace duruzivoza
