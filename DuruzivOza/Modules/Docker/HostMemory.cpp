#include "Modules/Docker/HostMemory.h"

#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace duruzivoza::HostMemory {

std::optional<std::int64_t> totalBytes(std::string_view meminfo) {
    constexpr std::string_view label = "MemTotal:";
    std::size_t lineStart = 0;
    while (lineStart < meminfo.size()) {
        auto lineEnd = meminfo.find('\n', lineStart);
        auto line = meminfo.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                : lineEnd - lineStart);
        lineStart = lineEnd == std::string_view::npos ? meminfo.size() : lineEnd + 1;
        if (line.substr(0, label.size()) != label) {
            continue;
        }
        line.remove_prefix(label.size());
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

std::optional<std::int64_t> readTotalBytes(const std::filesystem::path& file) {
    // The figure is on the first line; a few kilobytes hold the whole file.
    auto contents = RegularFile::read(file, {.maxBytes = 1024 * 1024, .oversize = RegularFile::Oversize::truncate});
    if (!contents) {
        return std::nullopt;
    }
    return totalBytes(*contents);
}

Reader live() {
    return [] { return readTotalBytes(); };
}

} // namespace duruzivoza::HostMemory
