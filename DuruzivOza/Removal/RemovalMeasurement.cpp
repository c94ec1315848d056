#include "Removal/RemovalMeasurement.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/PathSpellings.h"
#include "Platform/FileSystemCalls.h"
#include "Platform/MountInfo.h"

#include <string>

namespace duruzivoza {

std::vector<std::string> RemovalMeasurement::mountPointsBelow(const std::filesystem::path& path) {
    std::string table;
    if (FileSystemCalls::shared()->readMountTable(table) != 0) {
        return {};
    }
    const std::string root = PathText::resolved(path);
    std::vector<std::string> below;
    for (const auto& mount : MountInfo::parse(table)) {
        const std::string& point = mount.mountPoint.native();
        if (PathText::liesIn(point, root) && point != root) {
            below.push_back(point);
        }
    }
    return below;
}

std::filesystem::path RemovalMeasurement::placeOf(const VerifiedEntry& entry) {
    return std::filesystem::path("/proc/self/fd") / std::to_string(entry.parent.get()) / entry.name;
}

RemovalMeasurement RemovalMeasurement::of(const std::filesystem::path& path, const std::filesystem::path& home,
                                          std::shared_ptr<const EntryReader> reader) {
    DeduplicatingSizer sizer(PrivacyGate(home), nullptr, std::move(reader));
    // What a removal frees lies on the path's own mount: another file system
    // below it is never removed with it, so it is never counted.
    sizer.keepToOneMount(mountPointsBelow(path));
    sizer.addRecursively(path);
    return RemovalMeasurement{sizer.totalLogicalBytes(), sizer.reclaimableAllocatedBytes(), sizer.unreadableFiles(),
                              sizer.cloneStatusUnknownFiles()};
}

} // namespace duruzivoza
