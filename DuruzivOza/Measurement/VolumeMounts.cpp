#include "Measurement/VolumeMounts.h"

#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <limits>

namespace duruzivoza::VolumeMounts {

std::optional<MountInfoEntry> entryHolding(const std::filesystem::path& path, const VolumeSource& source) {
    struct stat facts {};
    if (path.empty() || ::lstat(path.c_str(), &facts) != 0) {
        return std::nullopt;
    }
    auto table = source.mountInfo();
    if (!table) {
        return std::nullopt;
    }
    std::string located = PathIdentity::location(path);
    std::optional<MountInfoEntry> best;
    std::size_t bestLength = 0;
    for (auto& entry : MountInfo::parse(*table)) {
        std::string mountPoint = entry.mountPoint.string();
        bool holds = mountPoint == "/" || located == mountPoint ||
                     (located.size() > mountPoint.size() && located.compare(0, mountPoint.size(), mountPoint) == 0 &&
                      located[mountPoint.size()] == '/');
        if (holds && (!best || mountPoint.size() >= bestLength)) {
            bestLength = mountPoint.size();
            best = std::move(entry);
        }
    }
    return best;
}

std::int64_t bytes(std::uint64_t blocks, std::uint64_t unit) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(blocks, unit, &product) ||
        product > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(product);
}

} // namespace duruzivoza::VolumeMounts
