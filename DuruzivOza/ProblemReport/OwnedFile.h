#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace duruzivoza::OwnedFile {

// A file of the current user read whole: opened without following a link at
// the last component and without blocking, and refused unless it is a regular
// file owned by `owner`. Absent when nothing is there; any other failure
// throws std::system_error (ELOOP for a link, EPERM for another owner's file,
// EINVAL for something that is not a regular file).
std::optional<std::string> read(const std::filesystem::path& file, uid_t owner);

} // namespace duruzivoza::OwnedFile
