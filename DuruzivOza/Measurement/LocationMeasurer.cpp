#include "Measurement/LocationMeasurer.h"

#include "Measurement/ScanIdentityProbe.h"
#include "Measurement/VolumeCapacity.h"
#include "Model/InformingRow.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace duruzivoza {
namespace {

// A note on bytes the figures leave out or count once for several places;
// none when there are no such bytes.
std::optional<CleanupItem> sharedBytesNote(const std::string& id, const std::string& groupID, std::int64_t bytes,
                                           std::string title, std::string reason, std::string warning) {
    if (bytes < 1) {
        return std::nullopt;
    }
    return InformingRow{.id = id,
                        .groupID = groupID,
                        .title = std::move(title),
                        .reason = std::move(reason),
                        .warning = std::move(warning),
                        .reversibility = Reversibility::full}
        .item();
}

// Something exists at the path; a final symbolic link is followed, so a
// dangling link counts as missing.
bool existsAt(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool linkAt(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

LocationMeasurer::LocationMeasurer(const std::filesystem::path& home, std::stop_token stop, VolumeLookup volumeOf)
    : LocationMeasurer(DeduplicatingSizer(PrivacyGate(home)), std::move(stop), std::move(volumeOf)) {}

LocationMeasurer::LocationMeasurer(DeduplicatingSizer sizer, std::stop_token stop, VolumeLookup volumeOf)
    : sizer_(std::move(sizer)), stop_(std::move(stop)), volumeOf_(std::move(volumeOf)) {}

LocationMeasurer::VolumeLookup LocationMeasurer::volumesReadOnce(VolumeSource source) {
    // Read on the first row, not on every row.
    struct Table {
        std::once_flag once;
        std::optional<std::string> text;
    };
    auto table = std::make_shared<Table>();
    source.mountInfo = [read = std::move(source.mountInfo), table] {
        std::call_once(table->once, [&] { table->text = read ? read() : std::nullopt; });
        return table->text;
    };
    return [source = std::move(source)](const std::filesystem::path& path) {
        return VolumeCapacity::volumeURL(path, source);
    };
}

std::optional<CleanupItem> LocationMeasurer::item(const CleanupLocation& location) {
    bool isPresent = !location.url || (location.removesLinkItself ? linkAt(*location.url) : existsAt(*location.url));
    if (!isPresent && !location.showsWhenMissing) {
        return std::nullopt;
    }

    Sizes sizes;
    switch (location.sizing.kind()) {
    case LocationSizing::Kind::reported: {
        const auto* figures = location.sizing.reportedFigures();
        sizes.logicalBytes = figures->logicalBytes.value_or(0);
        sizes.reclaimableBytes = figures->reclaimableBytes;
        break;
    }
    case LocationSizing::Kind::notSized:
        break;
    case LocationSizing::Kind::measured:
        sizes = measure(location, isPresent);
        break;
    }

    CleanupItem row(location);
    row.groupID = location.groupID;
    row.path = location.url;
    row.dimension = ResourceDimension::disk;
    row.logicalBytes = sizes.logicalBytes;
    row.reclaimableBytes = sizes.reclaimableBytes;
    if (isPresent) {
        // What each removal path is now, as measured: the removal acts only
        // on that entry.
        for (const auto& path : row.effectiveRemovalPaths()) {
            if (auto identity = ScanIdentityProbe::examine(path)) {
                row.scanIdentities.push_back(std::move(*identity));
            }
        }
    }
    row.isPartialMeasurement = sizes.isPartial;
    row.volumeURL = volume(location);
    return row;
}

LocationMeasurer::Sizes LocationMeasurer::measure(const CleanupLocation& location, bool isPresent) {
    std::vector<std::filesystem::path> paths;
    if (!location.removalPaths.empty()) {
        paths = location.removalPaths;
    } else if (location.url) {
        paths.push_back(*location.url);
    }
    if (paths.empty() || !isPresent) {
        return Sizes{};
    }

    sizer_.beginSection();
    auto start = sizer_.mark();
    for (const auto& path : paths) {
        sizer_.addRecursively(path, stop_);
    }
    auto end = sizer_.mark();
    auto section = sizer_.section(start);

    unreadableFileCount_ += section.unreadableFiles;
    for (auto& entry : sizer_.unreadableEntries(start)) {
        unreadablePaths_.push_back(UnreadablePath{std::move(entry.url), location.url, entry.errnoValue});
    }
    measuredSections_[location.id] = MeasuredSection{start, end};

    Sizes sizes;
    sizes.logicalBytes = end.logicalBytes - start.logicalBytes;
    sizes.reclaimableBytes = end.allocatedBytes - start.allocatedBytes;
    // A walk cut short by the scan's stop leaves a figure that is too small,
    // just like a place that could not be read.
    sizes.isPartial = section.isPartial();
    return sizes;
}

std::optional<std::filesystem::path> LocationMeasurer::volume(const CleanupLocation& location) const {
    if (!volumeOf_) {
        return std::nullopt;
    }
    if (location.url) {
        return volumeOf_(*location.url);
    }
    if (!location.removalPaths.empty()) {
        return volumeOf_(location.removalPaths.front());
    }
    return std::nullopt;
}

std::vector<CleanupItem> LocationMeasurer::correctingSharedBytes(const std::vector<CleanupItem>& rows) const {
    if (!sizer_.hasUnfreeableBytes()) {
        return rows;
    }
    std::vector<CleanupItem> corrected;
    corrected.reserve(rows.size());
    for (const auto& row : rows) {
        auto section = measuredSections_.find(row.id);
        if (section == measuredSections_.end() || !row.reclaimableBytes) {
            corrected.push_back(row);
            continue;
        }
        auto unfreeable = sizer_.unfreeableBytes(section->second.start, section->second.end);
        if (unfreeable >= 1) {
            auto lowered = std::max<std::int64_t>(*row.reclaimableBytes - unfreeable, 0);
            corrected.push_back(row.withReclaimableBytes(lowered));
        } else {
            corrected.push_back(row);
        }
    }
    return corrected;
}

std::optional<CleanupItem> LocationMeasurer::externalLinkNote(const std::string& id, const std::string& groupID) const {
    const auto bytes = sizer_.externallyLinkedBytes();
    return sharedBytesNote(id, groupID, bytes, L("measurement.external_links.title", sizer_.externallyLinkedFiles()),
                           L("measurement.external_links.reason"),
                           L("measurement.external_links.warning", ByteCountText::file(bytes)));
}

std::optional<CleanupItem> LocationMeasurer::sharedCloneNote(const std::string& id, const std::string& groupID) const {
    const auto bytes = sizer_.sharedCloneBytes();
    return sharedBytesNote(id, groupID, bytes, L("measurement.shared_clones.title", sizer_.sharedCloneFiles()),
                           L("measurement.shared_clones.reason"),
                           L("measurement.shared_clones.warning", ByteCountText::file(bytes)));
}

std::optional<CleanupItem> LocationMeasurer::sharedBetweenRowsNote(const std::string& id,
                                                                   const std::string& groupID) const {
    const auto bytes = sizer_.sharedBetweenRowsBytes();
    return sharedBytesNote(id, groupID, bytes, L("measurement.shared_rows.title", sizer_.sharedBetweenRowsFiles()),
                           L("measurement.shared_rows.reason"),
                           L("measurement.shared_rows.warning", ByteCountText::file(bytes)));
}

} // namespace duruzivoza
