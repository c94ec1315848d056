#pragma once

#include "Platform/FileExtent.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace duruzivoza {

class CloneLookup;

// The copy-on-write clone family a file's data belongs to.
struct CloneIdentity {
    // The family's identifier: files whose data were cloned from one another share it.
    std::uint64_t id = 0;
    // How many files share the family's data, on the whole volume (1: not cloned).
    std::uint32_t referenceCount = 0;
    // Bytes of this file that no other family member shares; never negative.
    std::int64_t privateBytes = 0;

    friend bool operator==(const CloneIdentity&, const CloneIdentity&) = default;

    // Asks the file system about the path itself (a symbolic link is not
    // followed) through the live probe. Never fails: any problem is `unknown`.
    static CloneLookup read(const std::filesystem::path& path);

    // The identity an extent map describes. Pure, so the mapping can be
    // checked with tables; see ExtentTally for the rules.
    static CloneLookup fromExtents(std::span<const FileExtent> extents, std::uint64_t volumeKey, std::uint64_t inode,
                                   std::int64_t allocatedBytes);
};

// The answer of a clone question.
class CloneLookup {
public:
    enum class Kind { identified, unknown };

    static CloneLookup identified(CloneIdentity identity) { return CloneLookup(identity); }
    static CloneLookup unknown() { return CloneLookup(std::nullopt); }
    // A file whose data no other file shares: its own family of one, all of its
    // allocated bytes private. `inode` stands in as the family id.
    static CloneLookup notCloned(std::uint64_t inode, std::int64_t allocatedBytes);

    Kind kind() const { return identity_ ? Kind::identified : Kind::unknown; }
    bool isIdentified() const { return identity_.has_value(); }
    // The identity when identified.
    const std::optional<CloneIdentity>& identity() const { return identity_; }

    friend bool operator==(const CloneLookup&, const CloneLookup&) = default;

private:
    explicit CloneLookup(std::optional<CloneIdentity> identity) : identity_(identity) {}

    std::optional<CloneIdentity> identity_;
};

// Gathers a file's extent map, batch by batch, into a clone identity without
// holding the extents themselves.
//
// Linux tells whether an extent is shared, not with how many files, and names
// no clone family. So:
// - no shared extent: not cloned; reference count 1, all allocated bytes
//   private, the inode as id;
// - some shared extent: reference count 2, the least the flag proves (a family
//   whose other members are measured too is then wholly reclaimable, and one
//   with members left outside keeps its shared blocks out of the reclaimable
//   figure); the bytes of the extents that are not shared are private, at most
//   the file's allocated bytes (compressed extents report their length before
//   compression); the id
//   is the device position of the file's first shared extent (in file order),
//   mixed with `volumeKey` so that equal positions on two file systems do not
//   meet. Two full clones therefore share their id; a partial clone takes the
//   id of the first family it shares data with;
// - shared extents whose location the file system does not report: unknown.
// Extents of length 0 are ignored.
class ExtentTally {
public:
    void add(const FileExtent& extent);
    void add(std::span<const FileExtent> extents) {
        for (const auto& extent : extents) {
            add(extent);
        }
    }

    // `allocatedBytes` is the file's st_blocks × 512.
    CloneLookup lookup(std::uint64_t volumeKey, std::uint64_t inode, std::int64_t allocatedBytes) const;

private:
    std::uint64_t privateBytes_ = 0;
    bool sawShared_ = false;
    std::optional<std::uint64_t> firstSharedLogical_;
    std::uint64_t firstSharedPhysical_ = 0;
};

} // namespace duruzivoza
