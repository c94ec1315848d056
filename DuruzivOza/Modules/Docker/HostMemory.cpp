#include "Modules/Docker/HostMemory.h"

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
    int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    // The figure is on the first line; a few kilobytes hold the whole file.
    std::string contents;
    char buffer[8192];
    while (contents.size() < 1024 * 1024) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            contents.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(descriptor);
    return totalBytes(contents);
}

Reader live() {
    return [] { return readTotalBytes(); };
}

} // namespace duruzivoza::HostMemory
