#include "Measurement/VolumeCapacity.h"

#include "Measurement/VolumeCapacityError.h"
#include "Measurement/VolumeMounts.h"
#include "Support/EngineError.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <utility>

namespace duruzivoza::VolumeCapacity {
namespace {

namespace fs = std::filesystem;

FileSystemStatistics statisticsOf(const fs::path& path, const VolumeSource& source) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) {
        throw VolumeReadError(path, errno);
    }
    // A link belongs to the volume it lies on, not to the one it points into.
    fs::path subject = path;
    if (S_ISLNK(facts.st_mode)) {
        subject = path.has_parent_path() ? path.parent_path() : fs::path(".");
    }
    auto reading = source.statistics(subject);
    if (!reading.statistics) {
        throw VolumeReadError(path, reading.errnoValue);
    }
    if (reading.statistics->fragmentSize == 0) {
        throw VolumeCapacityError::capacityUnavailable(path);
    }
    return *reading.statistics;
}

} // namespace

std::optional<fs::path> volumeURL(const fs::path& path, const VolumeSource& source) {
    auto entry = VolumeMounts::entryHolding(path, source);
    if (!entry) {
        return std::nullopt;
    }
    return entry->mountPoint;
}

std::optional<std::string> volumeName(const fs::path& path, const VolumeSource& source) {
    auto entry = VolumeMounts::entryHolding(path, source);
    if (!entry) {
        return std::nullopt;
    }
    return source.label(entry->source);
}

std::int64_t availableBytes(const fs::path& path, const VolumeSource& source) {
    auto statistics = statisticsOf(path, source);
    return VolumeMounts::bytes(statistics.availableBlocks, statistics.fragmentSize);
}

std::int64_t totalBytes(const fs::path& path, const VolumeSource& source) {
    auto statistics = statisticsOf(path, source);
    return VolumeMounts::bytes(statistics.totalBlocks, statistics.fragmentSize);
}

std::vector<VolumeGain> measureGains(const std::vector<VolumeTarget>& targets, const VolumeProbe& probe,
                                     const std::function<void()>& operation) {
    struct Before {
        std::optional<std::int64_t> bytes;
        std::string failure;
    };
    std::vector<Before> before;
    before.reserve(targets.size());
    for (const auto& target : targets) {
        try {
            before.push_back({probe.availableBytes(target.url), {}});
        } catch (...) {
            before.push_back({std::nullopt, describe(std::current_exception())});
        }
    }

    if (operation) {
        operation();
    }

    std::vector<VolumeGain> gains;
    gains.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        VolumeGain gain{targets[i].url, targets[i].name, std::nullopt, std::nullopt};
        if (!before[i].bytes) {
            gain.failure = before[i].failure;
        } else {
            try {
                std::int64_t after = probe.availableBytes(targets[i].url);
                gain.gainBytes = after - *before[i].bytes;
            } catch (...) {
                gain.failure = describe(std::current_exception());
            }
        }
        gains.push_back(std::move(gain));
    }
    return gains;
}

} // namespace duruzivoza::VolumeCapacity

namespace duruzivoza {

VolumeProbe VolumeProbe::over(VolumeSource source) {
    auto shared = std::make_shared<const VolumeSource>(std::move(source));
    return VolumeProbe{
        [shared](const std::filesystem::path& path) { return VolumeCapacity::volumeURL(path, *shared); },
        [shared](const std::filesystem::path& path) { return VolumeCapacity::volumeName(path, *shared); },
        [shared](const std::filesystem::path& path) { return VolumeCapacity::availableBytes(path, *shared); },
    };
}

} // namespace duruzivoza
