#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::ExtendedAttributes {

// The bytes of one extended attribute of the entry itself (a symbolic link
// answers for itself). `name` is the attribute's own name; this system keeps
// such attributes in the "user." namespace, which is put before it. The size
// is asked first and the value read into exactly that many bytes; nothing when
// the attribute is absent, empty or unreadable, or changed between the two
// reads.
std::optional<std::string> read(const std::filesystem::path& path, std::string_view name);

// The names of the entry's own extended attributes, as the system lists
// them (with their namespace, "user.a"); names that are not valid UTF-8 and
// empty pieces are left out. Empty when there are none or they cannot be listed.
std::vector<std::string> names(const std::filesystem::path& path);

// The value of the attribute with its full name ("user.a"), as read();
// nothing when absent, empty or unreadable.
std::optional<std::string> readNamed(const std::filesystem::path& path, const std::string& fullName);

// The name as this system stores it: "user." followed by `name`.
std::string storedName(std::string_view name);

} // namespace duruzivoza::ExtendedAttributes
