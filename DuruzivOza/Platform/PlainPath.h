#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The one rule for a plain full path, asked by every check on the way to a
// removal and by the check of folders named from outside. A plain full path
// begins with "/", holds no NUL byte (the system calls would stop reading it
// there and reach another place), and has no part that is "." or "..".
// Repeated slashes and slashes at the end name the same entry and are
// dropped, so the plain form has no empty part; a trailing slash never makes
// a link's target the entry.
//
// Whether the root itself is plain is the caller's choice: a folder to search
// or to open may be "/"; an entry to examine or to act on never is, since it
// is not a name in a folder.
class PlainPath {
public:
    enum class Root { allowed, refused };

    // The plain form of `text`, or absent when it is not a plain full path.
    static std::optional<std::string> text(std::string_view text, Root root);
    static std::optional<std::filesystem::path> of(const std::filesystem::path& path, Root root);

    // Whether `name` names one entry of a folder: not empty, not "." or "..",
    // without a slash or a NUL byte.
    static bool isEntryName(std::string_view name);
};

} // namespace duruzivoza
