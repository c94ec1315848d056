#include "Platform/CloneIdentity.h"

#include "Platform/LiveCloneProbe.h"

#include <algorithm>
#include <limits>

namespace duruzivoza {
namespace {

// A fixed 64-bit mix (splitmix64's finaliser); only equality within one run matters.
std::uint64_t mixed(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

std::int64_t clampedToSigned(std::uint64_t bytes) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > largest ? largest : bytes);
}

} // namespace

CloneLookup CloneLookup::notCloned(std::uint64_t inode, std::int64_t allocatedBytes) {
    return identified(CloneIdentity{inode, 1, allocatedBytes < 0 ? 0 : allocatedBytes});
}

CloneLookup CloneIdentity::read(const std::filesystem::path& path) { return LiveCloneProbe().read(path); }

CloneLookup CloneIdentity::fromExtents(std::span<const FileExtent> extents, std::uint64_t volumeKey,
                                       std::uint64_t inode, std::int64_t allocatedBytes) {
    ExtentTally tally;
    tally.add(extents);
    return tally.lookup(volumeKey, inode, allocatedBytes);
}

void ExtentTally::add(const FileExtent& extent) {
    if (extent.length == 0) {
        return;
    }
    if ((extent.flags & FileExtent::shared) == 0) {
        constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
        privateBytes_ = extent.length > largest - privateBytes_ ? largest : privateBytes_ + extent.length;
        return;
    }
    sawShared_ = true;
    if ((extent.flags & FileExtent::unknownLocation) != 0) {
        return;
    }
    if (!firstSharedLogical_ || extent.logicalOffset < *firstSharedLogical_) {
        firstSharedLogical_ = extent.logicalOffset;
        firstSharedPhysical_ = extent.physicalOffset;
    }
}

CloneLookup ExtentTally::lookup(std::uint64_t volumeKey, std::uint64_t inode, std::int64_t allocatedBytes) const {
    if (allocatedBytes < 0) {
        allocatedBytes = 0;
    }
    if (!sawShared_) {
        return CloneLookup::notCloned(inode, allocatedBytes);
    }
    if (!firstSharedLogical_) {
        return CloneLookup::unknown();
    }
    std::int64_t privateBytes = std::min(clampedToSigned(privateBytes_), allocatedBytes);
    return CloneLookup::identified(CloneIdentity{firstSharedPhysical_ ^ mixed(volumeKey), 2, privateBytes});
}

} // namespace duruzivoza
