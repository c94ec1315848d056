#pragma once

#include "Model/UnreadablePath.h"
#include "Modules/LargeAndDuplicate/ContentAddressedStore.h"
#include "Modules/LargeAndDuplicate/ContentDigest.h"
#include "Modules/LargeAndDuplicate/FileInventory.h"
#include "Platform/CloneIdentity.h"
#include "Platform/CloneProbe.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One file of a duplicate set and what can still differ between equal copies.
// Where most files are copies a search holds hundreds of thousands of
// members, so a member is kept small: its path is an entry of the name table
// its set shares with the walk (`DuplicateSet::path` builds the text), its
// size is the set's, and its attributes are stored only where it has any.
class DuplicateMember {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    DuplicateMember() = default;
    DuplicateMember(FileNameTable::Index name, std::int64_t allocatedBytes, std::optional<CloneIdentity> clone,
                    const ExtendedAttributeSignature& attributes, std::optional<TimePoint> modifiedAt);

    FileNameTable::Index name() const { return name_; }
    std::int64_t allocatedBytes() const { return allocatedBytes_; }
    std::optional<CloneIdentity> clone() const;
    // A file without attributes answers `ExtendedAttributeSignature::none()`.
    const ExtendedAttributeSignature& attributes() const;
    std::optional<TimePoint> modifiedAt() const;

private:
    std::int64_t allocatedBytes_ = 0;
    std::uint64_t cloneID_ = 0;
    std::int64_t clonePrivateBytes_ = 0;
    TimePoint::rep modifiedAt_ = 0;
    // Null where the file has no attributes.
    std::shared_ptr<const ExtendedAttributeSignature> attributes_{};
    FileNameTable::Index name_ = FileNameTable::none;
    std::uint32_t cloneReferences_ = 0;
    bool hasClone_ = false;
    bool hasModifiedAt_ = false;
};

// Files with byte-for-byte equal contents; the first member is the copy that stays.
struct DuplicateSet {
    std::vector<DuplicateMember> members{};
    std::int64_t logicalBytes = 0;
    // The table the members' names are entries of.
    std::shared_ptr<const FileNameTable> names{};

    // A member's full path.
    std::string path(const DuplicateMember& member) const;
    // A member as a scanned file: its path and sizes.
    ScannedFile file(const DuplicateMember& member) const;

    // The first member's clone identity when every member is a clone (count
    // 2 or more) of that one family.
    std::optional<CloneIdentity> cloneFamily() const;
    // The set holds at least as many members as the family is known to have.
    bool reachedWholeCloneFamily() const;
    // What removing every member but the first would free: their allocated
    // bytes, or for a clone family only their private bytes (the shared
    // blocks stay with the kept copy).
    std::int64_t indicativeBytes() const;
    bool hasDifferingAttributes() const;
    // The store of the first member, in member order, that lies in one.
    std::optional<ContentAddressedStore> contentAddressedStore() const;
    // logicalBytes × (members − 1), held at the largest value.
    std::int64_t extraCopyBytes() const;
};

struct DuplicateFinderResult {
    std::vector<DuplicateSet> sets{};
    // Files whose contents could not be digested, in the order met.
    std::vector<UnreadablePath> unreadable{};
    bool wasStopped = false;
};

// Sorts out files whose contents are equal, in three narrowing stages: equal
// size, equal sample digest (first and last 64 KiB), equal full digest. A
// file is read only when another file has its size, and read in full only
// when another also shares its sample; a file of at most 64 KiB is read once.
//
// The digests of a stage are computed on a few worker threads, each with one
// reused 1 MiB buffer, and consumed in the stages' own order, so sets,
// unreadable list and progress calls are those of a run on one thread. A
// thread takes the files of one folder at a time and opens them relative to
// that folder, opened once, rather than each by its whole path. The
// members' clone identities, attributes and dates are read on the same
// threads once the stages are done. The stop token is tested per file.
class DuplicateFinder {
public:
    using Reporting = std::function<void(std::string_view path, std::int64_t count)>;

    // Both readers are called from the worker threads.
    struct Parts {
        std::shared_ptr<const CloneProbe> clones;
        std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>
            modificationDate;
        // Worker threads reading digests (at least 1).
        std::size_t threads = defaultThreads();
    };

    static std::size_t defaultThreads();

    DuplicateFinder();
    explicit DuplicateFinder(Parts parts);

    // The files of a walk, their paths in `names`, which the sets keep.
    // Paths are built only while a file is read, reported or set aside.
    DuplicateFinderResult sets(std::shared_ptr<const FileNameTable> names, const std::vector<FileRecord>& files,
                               std::stop_token stop, const Reporting& reporting) const;
    // The same for files known by their paths.
    DuplicateFinderResult sets(const std::vector<ScannedFile>& files, std::stop_token stop,
                               const Reporting& reporting) const;

    // One set of equal files: members fewest path components first, then by path.
    DuplicateSet set(std::vector<ScannedFile> files, std::int64_t logicalBytes) const;

private:
    struct Found {
        FileNameTable::Index name;
        std::int64_t allocatedBytes;
    };
    DuplicateSet set(std::shared_ptr<const FileNameTable> names, std::vector<Found> files,
                     std::int64_t logicalBytes) const;

    Parts parts_;
};

} // namespace duruzivoza
