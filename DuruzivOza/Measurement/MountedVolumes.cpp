#include "Measurement/MountedVolumes.h"

#include "Measurement/VolumeCapacity.h"
#include "Measurement/VolumeMounts.h"
#include "Platform/MountInfo.h"
#include "Support/TextOrder.h"

#include <algorithm>
#include <memory>

namespace duruzivoza::MountedVolumes {
namespace {

std::vector<MountInfoEntry> visibleEntries(const VolumeSource& source) {
    auto table = source.mountInfo();
    if (!table) {
        return {};
    }
    return MountInfo::visibleVolumes(MountInfo::parse(*table));
}

} // namespace

std::vector<ListedVolume> listed(const VolumeSource& source) {
    std::vector<ListedVolume> volumes;
    for (const auto& entry : visibleEntries(source)) {
        volumes.push_back({entry.mountPoint, source.label(entry.source), entry.isReadOnly()});
    }
    return volumes;
}

std::vector<std::filesystem::path> listedURLs(const VolumeSource& source) {
    std::vector<std::filesystem::path> urls;
    for (auto& volume : listed(source)) {
        urls.push_back(std::move(volume.url));
    }
    return urls;
}

std::vector<VolumeReading> readings(const VolumeSource& source) {
    auto bootPath = VolumeCapacity::volumeURL("/", source);

    std::vector<VolumeReading> volumes;
    for (const auto& entry : visibleEntries(source)) {
        auto reading = source.statistics(entry.mountPoint);
        if (!reading.statistics || reading.statistics->fragmentSize == 0) {
            continue;
        }
        const auto& statistics = *reading.statistics;
        std::int64_t total = VolumeMounts::bytes(statistics.totalBlocks, statistics.fragmentSize);
        if (total < 1) {
            continue;
        }
        // Linux has one free-space figure: what an ordinary user may still fill.
        std::int64_t available = VolumeMounts::bytes(statistics.availableBlocks, statistics.fragmentSize);

        VolumeReading volume;
        volume.url = entry.mountPoint;
        volume.name = source.label(entry.source).value_or(entry.mountPoint.string());
        volume.totalBytes = total;
        volume.availableBytes = std::min(available, total);
        auto removable = source.isRemovable(entry.source);
        volume.isInternal = removable ? !*removable : true;
        volume.isReadOnly = entry.isReadOnly() || statistics.isReadOnly;
        volume.isBoot = bootPath && *bootPath == entry.mountPoint;
        volumes.push_back(std::move(volume));
    }

    std::stable_sort(volumes.begin(), volumes.end(), [&](const VolumeReading& left, const VolumeReading& right) {
        if (left.isBoot != right.isBoot) {
            return left.isBoot;
        }
        // Names as people sort them: digits by their value, case not deciding.
        return TextOrder::finderLess(left.name, right.name);
    });
    return volumes;
}

} // namespace duruzivoza::MountedVolumes
