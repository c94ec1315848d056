#include "Services/LinuxApplications/DpkgLog.h"

#include "Platform/UniqueDescriptor.h"
#include "Support/AsciiText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// "NNNN-NN-NN" or "NN:NN:NN" with `separator` at the marked places.
bool hasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'N' ? !isAsciiDigit(text[i]) : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// The next field of a line split at single spaces.
std::string_view nextField(std::string_view& rest) {
    const auto space = rest.find(' ');
    const auto field = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return field;
}

bool isArchitecture(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || c == '-'; });
}

// "dpkg.log", "dpkg.log.N" or "dpkg.log.N.gz"; whether it is compressed.
std::optional<bool> logName(std::string_view name) {
    constexpr std::string_view stem = "dpkg.log";
    if (!name.starts_with(stem)) {
        return std::nullopt;
    }
    name.remove_prefix(stem.size());
    if (name.empty()) {
        return false;
    }
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    name.remove_prefix(1);
    bool compressed = false;
    if (name.ends_with(".gz")) {
        compressed = true;
        name.remove_suffix(3);
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    return compressed;
}

// The text of one log, read without following a link; absent when it is not
// a regular file or cannot be read in full (up to the limit).
std::optional<std::string> logText(const fs::path& path, bool compressed) {
    UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    struct stat facts {};
    if (!file.isOpen() || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 65536> buffer{};
    if (!compressed) {
        while (text.size() < DpkgLog::textLimit) {
            const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
            if (count < 0) {
                return std::nullopt;
            }
            if (count == 0) {
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(count));
        }
        return text;
    }
    gzFile stream = ::gzdopen(file.release(), "rb");
    if (stream == nullptr) {
        return std::nullopt;
    }
    bool failed = false;
    while (text.size() < DpkgLog::textLimit) {
        const int count = ::gzread(stream, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0) {
            failed = true;
            break;
        }
        if (count == 0) {
            int error = Z_OK;
            ::gzerror(stream, &error);
            // A file cut short reads as an early end with an error kept.
            failed = error != Z_OK && error != Z_STREAM_END;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::gzclose(stream);
    if (failed) {
        return std::nullopt;
    }
    return text;
}

} // namespace

bool DpkgLog::isPackageName(std::string_view name) {
    if (name.size() < 2 || !(isAsciiDigit(name[0]) || (name[0] >= 'a' && name[0] <= 'z'))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.';
    });
}

std::set<std::string> DpkgLog::removedPackages(std::string_view text) {
    std::set<std::string> removed;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const auto date = nextField(line);
        const auto time = nextField(line);
        const auto action = nextField(line);
        const auto package = nextField(line);
        if (!hasShape(date, "NNNN-NN-NN") || !hasShape(time, "NN:NN:NN") || (action != "remove" && action != "purge") ||
            line.empty()) {
            continue;
        }
        const auto colon = package.find(':');
        const auto name = package.substr(0, colon);
        if (!isPackageName(name) || (colon != std::string_view::npos && !isArchitecture(package.substr(colon + 1)))) {
            continue;
        }
        removed.emplace(name);
    }
    return removed;
}

DpkgLog::Reading DpkgLog::read(const fs::path& systemRoot) {
    Reading reading;
    const fs::path folder = systemRoot / "var/log";
    std::error_code error;
    std::vector<std::pair<fs::path, bool>> logs;
    for (fs::directory_iterator entries(folder, error), end; !error && entries != end; entries.increment(error)) {
        if (auto compressed = logName(entries->path().filename().native())) {
            logs.emplace_back(entries->path(), *compressed);
        }
    }
    std::sort(logs.begin(), logs.end());
    for (const auto& [path, compressed] : logs) {
        const auto text = logText(path, compressed);
        if (!text) {
            reading.unreadable.push_back(path);
            continue;
        }
        reading.removed.merge(removedPackages(*text));
    }
    return reading;
}

} // namespace duruzivoza
