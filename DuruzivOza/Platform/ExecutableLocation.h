#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza::ExecutableLocation {

// The running program's own executable file (/proc/self/exe resolved; when
// the file was replaced while running, the place it was replaced at); absent
// when the kernel does not tell.
std::optional<std::filesystem::path> executable();

// The program's place from the text of its /proc/<pid>/exe link: the
// kernel's " (deleted)" mark of a file replaced while running is taken off.
std::filesystem::path placeOf(std::string linkText);

// The folder holding it.
std::optional<std::filesystem::path> folder();

} // namespace duruzivoza::ExecutableLocation
