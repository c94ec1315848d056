#include "Support/ExecutablePath.h"

#include <array>
#include <regex>

namespace duruzivoza::ExecutablePath {

bool isSystem(std::string_view path) {
    static constexpr std::array<std::string_view, 5> prefixes = {"/System/", "/usr/bin/", "/usr/sbin/", "/usr/libexec/",
                                                                 "/sbin/"};
    for (auto prefix : prefixes) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool isSystemService(std::string_view path) {
    return isSystem(path) && path.find(".xpc/Contents/MacOS/") != std::string_view::npos;
}

bool isBundleMain(std::string_view path) {
    static const std::regex pattern(R"(\.(app|appex|xpc)/Contents/MacOS/[^/]+$)");
    return std::regex_search(path.begin(), path.end(), pattern);
}

bool isInsideApplication(std::string_view path) {
    return path.find(".app/Contents/") != std::string_view::npos && path.find(".framework/") == std::string_view::npos;
}

std::optional<std::string> outermostBundle(std::string_view path) {
    static constexpr std::array<std::string_view, 3> markers = {".app/", ".systemextension/", ".appex/"};
    // Earliest occurrence; ties keep the earlier marker of the list.
    std::size_t bestPosition = std::string_view::npos;
    std::size_t bestLength = 0;
    for (auto marker : markers) {
        auto position = path.find(marker);
        if (position != std::string_view::npos && position < bestPosition) {
            bestPosition = position;
            bestLength = marker.size();
        }
    }
    if (bestPosition == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path.substr(0, bestPosition + bestLength - 1));
}

std::optional<std::string> outermostApplication(std::string_view path) {
    auto position = path.find(".app/");
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    auto before = path.substr(0, position);
    if (before.find(".framework/") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path.substr(0, position + 4));
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace duruzivoza::ExecutablePath
