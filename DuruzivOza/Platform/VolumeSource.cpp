#include "Platform/VolumeSource.h"

#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Reads a small file of the kernel's pseudo file systems; never blocks on a FIFO.
std::optional<std::string> readSmallFile(const fs::path& path, std::size_t limit) {
    return RegularFile::read(path, {.maxBytes = limit, .oversize = RegularFile::Oversize::truncate});
}

FileSystemStatisticsReading liveStatistics(const fs::path& path) {
    struct statvfs facts {};
    int result = 0;
    do {
        result = ::statvfs(path.c_str(), &facts);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return {std::nullopt, errno};
    }
    FileSystemStatistics statistics;
    statistics.fragmentSize = facts.f_frsize != 0 ? facts.f_frsize : facts.f_bsize;
    statistics.totalBlocks = facts.f_blocks;
    statistics.freeBlocks = facts.f_bfree;
    statistics.availableBlocks = facts.f_bavail;
    statistics.isReadOnly = (facts.f_flag & ST_RDONLY) != 0;
    return {statistics, 0};
}

// The device node a mount source names, inside the given root; empty when the
// source is no device path.
fs::path deviceNode(const fs::path& root, const std::string& source) {
    if (source.size() < 6 || source.compare(0, 5, "/dev/") != 0) {
        return {};
    }
    std::error_code error;
    auto node = fs::canonical(root / source.substr(1), error);
    return error ? fs::path() : node;
}

// udev writes unsafe characters of a label as "\xHH".
std::string decodeUdevName(std::string_view name) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
            hex(name[i + 3]) >= 0) {
            result.push_back(static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3])));
            i += 3;
        } else {
            result.push_back(name[i]);
        }
    }
    return result;
}

std::optional<std::string> labelBelow(const fs::path& root, const std::string& source) {
    auto node = deviceNode(root, source);
    if (node.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    for (fs::directory_iterator it(root / "dev/disk/by-label", error), end; !error && it != end; it.increment(error)) {
        std::error_code resolveError;
        auto target = fs::canonical(it->path(), resolveError);
        if (!resolveError && target == node) {
            auto label = decodeUdevName(it->path().filename().string());
            if (!label.empty()) {
                return label;
            }
        }
    }
    return std::nullopt;
}

std::optional<bool> removableBelow(const fs::path& root, const std::string& source) {
    auto node = deviceNode(root, source);
    if (node.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    auto device = fs::canonical(root / "sys/class/block" / node.filename(), error);
    if (error) {
        return std::nullopt;
    }
    // A partition's flag is its disk's.
    auto disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
    auto text = readSmallFile(root / "sys/block" / disk.filename() / "removable", 64);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    if ((*text)[0] == '1') {
        return true;
    }
    if ((*text)[0] == '0') {
        return false;
    }
    return std::nullopt;
}

} // namespace

const VolumeSource& VolumeSource::live() {
    static const VolumeSource source = below("/");
    return source;
}

VolumeSource VolumeSource::below(const fs::path& root) {
    VolumeSource source;
    source.mountInfo = [root] { return readSmallFile(root / "proc/self/mountinfo", 64 * 1024 * 1024); };
    source.statistics = liveStatistics;
    source.label = [root](const std::string& device) { return labelBelow(root, device); };
    source.isRemovable = [root](const std::string& device) { return removableBelow(root, device); };
    return source;
}

} // namespace duruzivoza
