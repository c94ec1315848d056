#include "Platform/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>

namespace duruzivoza::ExtendedAttributes {
namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07u;
        } else {
            return false;
        }
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            point = (point << 6) | (next & 0x3Fu);
        }
        if ((extra == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (extra == 3 && (point < 0x10000 || point > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string storedName(std::string_view name) { return "user." + std::string(name); }

std::optional<std::string> read(const std::filesystem::path& path, std::string_view name) {
    return readNamed(path, storedName(name));
}

std::optional<std::string> readNamed(const std::filesystem::path& path, const std::string& stored) {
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

std::vector<std::string> names(const std::filesystem::path& path) {
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    ssize_t listed = ::llistxattr(path.c_str(), list.data(), list.size());
    if (listed <= 0) {
        return {};
    }
    list.resize(static_cast<std::size_t>(listed));
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\0', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            std::string name = list.substr(start, end - start);
            if (isUtf8(name)) {
                result.push_back(std::move(name));
            }
        }
        start = end + 1;
    }
    return result;
}

} // namespace duruzivoza::ExtendedAttributes
