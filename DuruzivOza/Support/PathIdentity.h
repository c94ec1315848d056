#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza::PathIdentity {

// The texts stable item ids are built from.

// The path with every symbolic link resolved, "." and ".." removed and no
// redundant separators. Parts that do not exist are kept as written.
std::string canonical(const std::filesystem::path& path);

// The path with its parent folder resolved and standardized and the last
// component kept: a symbolic link is identified by where it lies, not by what
// it points to.
std::string location(const std::filesystem::path& path);

// An identifier-safe form of a text: letters, marks and digits of every
// script, "-" and "_" stay; everything else becomes "-"; leading and trailing
// "-" are removed.
std::string slug(std::string_view text);

} // namespace duruzivoza::PathIdentity
