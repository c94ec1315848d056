#include "Support/Meminfo.h"

#include <charconv>
#include <cstdint>

namespace duruzivoza::Meminfo {

std::optional<std::int64_t> bytes(std::string_view meminfo, std::string_view name) {
    std::size_t lineStart = 0;
    while (lineStart < meminfo.size()) {
        auto lineEnd = meminfo.find('\n', lineStart);
        auto line =
            meminfo.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        lineStart = lineEnd == std::string_view::npos ? meminfo.size() : lineEnd + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') {
            continue;
        }
        line.remove_prefix(name.size() + 1);
        auto digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(digits);
        std::int64_t kibibytes = 0;
        auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kibibytes);
        if (error != std::errc() || kibibytes < 0 || kibibytes > INT64_MAX / 1024) {
            return std::nullopt;
        }
        std::string_view unit(end, static_cast<std::size_t>(line.data() + line.size() - end));
        auto unitStart = unit.find_first_not_of(" \t");
        if (unitStart == std::string_view::npos || unit.substr(unitStart, 2) != "kB") {
            return std::nullopt;
        }
        return kibibytes * 1024;
    }
    return std::nullopt;
}

} // namespace duruzivoza::Meminfo
