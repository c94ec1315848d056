#pragma once

#include "Measurement/DeduplicatingSizer.h"
#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"
#include "Model/UnreadablePath.h"
#include "Platform/VolumeSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// Turns a module's catalogue locations into measured rows. All locations of
// one module scan go through one measurer and so through one sizer: each
// measured location is a section of it, a file reached by two rows counts in
// the first only, and the module's total never counts anything twice.
// Afterwards the measurer lowers each measured row's reclaimable size by what
// removing that row alone would not free, and offers up to three note rows
// that say how much was held back and why.
//
// Owned by one scan; not copyable, so that no row is measured with a second,
// separate sizer by accident.
class LocationMeasurer {
public:
    // Which volume holds a path (the mount point), absent when unknown.
    using VolumeLookup = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // A measurer over a fresh sizer that keeps out of the privacy-guarded
    // places of `home`; walks stop when `stop` fires.
    LocationMeasurer(const std::filesystem::path& home, std::stop_token stop, VolumeLookup volumeOf);
    // A measurer over the given (normally fresh) sizer. `volumeOf` names the
    // volume of each row's place (volumesReadOnce() over the running
    // system's volumes in the program); empty: no row names a volume.
    LocationMeasurer(DeduplicatingSizer sizer, std::stop_token stop, VolumeLookup volumeOf);

    // The volume holding a path as `source` reads it, the mount table read on
    // the first call only: one scan sees one mount table. Copies share that
    // reading; callable from any thread.
    static VolumeLookup volumesReadOnce(VolumeSource source);

    LocationMeasurer(const LocationMeasurer&) = delete;
    LocationMeasurer& operator=(const LocationMeasurer&) = delete;
    LocationMeasurer(LocationMeasurer&&) = default;
    LocationMeasurer& operator=(LocationMeasurer&&) = default;
    ~LocationMeasurer() = default;

    // The location's row, measured when its sizing says so; none when the
    // place is missing and the location is not to be shown then.
    std::optional<CleanupItem> item(const CleanupLocation& location);

    // The same rows in the same order, measured rows' reclaimable bytes
    // lowered by what removing them alone would not free (never below 0).
    std::vector<CleanupItem> correctingSharedBytes(const std::vector<CleanupItem>& rows) const;

    // Note rows: hard-linked files with links outside the measured places,
    // clones sharing blocks with files outside, and files counted under one
    // row but reached from others. None when the bytes concerned are 0.
    std::optional<CleanupItem> externalLinkNote(const std::string& id, const std::string& groupID) const;
    std::optional<CleanupItem> sharedCloneNote(const std::string& id, const std::string& groupID) const;
    std::optional<CleanupItem> sharedBetweenRowsNote(const std::string& id, const std::string& groupID) const;

    const DeduplicatingSizer& sizer() const { return sizer_; }
    // Every failure recorded while measuring (at most 500), with the location's url as root.
    const std::vector<UnreadablePath>& unreadablePaths() const { return unreadablePaths_; }
    std::int64_t unreadableFileCount() const { return unreadableFileCount_; }

private:
    struct MeasuredSection {
        DeduplicatingSizer::Mark start;
        DeduplicatingSizer::Mark end;
    };

    struct Sizes {
        std::int64_t logicalBytes = 0;
        std::optional<std::int64_t> reclaimableBytes;
        bool isPartial = false;
    };

    Sizes measure(const CleanupLocation& location, bool isPresent);
    std::optional<std::filesystem::path> volume(const CleanupLocation& location) const;

    DeduplicatingSizer sizer_;
    std::stop_token stop_;
    VolumeLookup volumeOf_;
    std::vector<UnreadablePath> unreadablePaths_;
    std::int64_t unreadableFileCount_ = 0;
    std::map<std::string, MeasuredSection> measuredSections_;
};

} // namespace duruzivoza
