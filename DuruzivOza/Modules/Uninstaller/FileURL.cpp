#include "Modules/Uninstaller/FileURL.h"

#include "Support/AsciiText.h"
#include "Support/PercentEncoding.h"

#include <algorithm>
#include <string>

namespace duruzivoza::FileURL {

std::optional<std::filesystem::path> path(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.size() < scheme.size() || !equalsCaseless(text.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    text.remove_prefix(scheme.size());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto host = text.substr(0, slash);
    if (!host.empty() && !equalsCaseless(host, "localhost")) {
        return std::nullopt;
    }
    const auto encoded = text.substr(slash);
    if (encoded.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '\0') {
            return std::nullopt;
        }
        if (c != '%') {
            decoded.push_back(c);
            continue;
        }
        if (i + 2 >= encoded.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(encoded[i + 1]);
        const int low = hexDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
            return std::nullopt;
        }
        decoded.push_back(byte);
        i += 2;
    }
    return std::filesystem::path(decoded);
}

} // namespace duruzivoza::FileURL
