#include "Platform/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>

namespace duruzivoza::ExtendedAttributes {

std::string storedName(std::string_view name) { return "user." + std::string(name); }

std::optional<std::string> read(const std::filesystem::path& path, std::string_view name) {
    const std::string stored = storedName(name);
    ssize_t size = ::lgetxattr(path.c_str(), stored.c_str(), nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ssize_t read = ::lgetxattr(path.c_str(), stored.c_str(), bytes.data(), bytes.size());
    if (read != size) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace duruzivoza::ExtendedAttributes
