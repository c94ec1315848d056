#pragma once

#include <filesystem>
#include <optional>

namespace duruzivoza::ExecutableLocation {

// The running program's own executable file (/proc/self/exe resolved); absent
// when the kernel does not tell.
std::optional<std::filesystem::path> executable();

// The folder holding it.
std::optional<std::filesystem::path> folder();

} // namespace duruzivoza::ExecutableLocation
