#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza::PidNamespace {

// Whether the process is the first process of its pid namespace (pid 1 of the
// system, or a container's init): the last number of the "NSpid:" line of
// /proc/<pid>/status is 1. Absent when the status cannot be read or has no
// such line.
std::optional<bool> isNamespaceInit(const std::filesystem::path& procRoot, std::int32_t pid);

} // namespace duruzivoza::PidNamespace
