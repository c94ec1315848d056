#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duruzivoza::DockerNames {

// The first `count` characters of a text (Unicode scalars, so a multi-byte
// character is never cut); the whole text when it is shorter.
std::string prefix(std::string_view text, std::size_t count);

// An engine id as people read it: one leading "sha256:" removed, then the
// first 12 characters.
std::string shortID(std::string_view id);

} // namespace duruzivoza::DockerNames
