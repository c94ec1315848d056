#include "Platform/PlainPath.h"

namespace duruzivoza {

std::optional<std::string> PlainPath::text(std::string_view text, Root root) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto part = text.substr(at, end - at);
        if (part == "." || part == "..") {
            return std::nullopt;
        }
        if (!part.empty()) {
            plain += '/';
            plain += part;
        }
        at = end + 1;
    }
    if (plain.empty()) {
        if (root == Root::refused) {
            return std::nullopt;
        }
        plain = "/";
    }
    return plain;
}

std::optional<std::filesystem::path> PlainPath::of(const std::filesystem::path& path, Root root) {
    auto plain = text(path.native(), root);
    if (!plain) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*plain));
}

bool PlainPath::isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace duruzivoza
