#pragma once

#include "Measurement/EntryReader.h"
#include "Measurement/FileFacts.h"
#include "Measurement/IdentitySet.h"
#include "Measurement/PathSpellings.h"
#include "Measurement/PrivacyGate.h"
#include "Platform/CloneIdentity.h"
#include "Platform/CloneProbe.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// The one place where disk usage is added up. Every file-system object is
// counted once by its (device, inode), however many paths, hard links or
// overlapping roots lead to it; a copy-on-write clone family is counted once,
// by its first member met. A folder counts its own blocks, as `du` does, so a
// tree's allocated total is what `du -s` reports for it. What removing the
// measured paths would not free (hard links outside, blocks shared with
// clones outside, objects other rows also reach) is worked out separately on
// demand.
//
// Measurements are grouped in numbered sections (one per row of a scan).
// Failures never stop a measurement: all are counted, the first 500 are kept
// with their paths. A walk cut short by its stop token is remembered, so a
// section that contains one is known to be a lower bound.
//
// One task owns a sizer; it is not safe for concurrent use. Copying copies
// the whole state.
class DeduplicatingSizer {
public:
    static constexpr std::size_t recordedFailureLimit = 500;

    struct IdentityKey {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const IdentityKey&) const = default;
    };

    struct UnreadableEntry {
        std::filesystem::path url;
        std::optional<std::int32_t> errnoValue;
        bool operator==(const UnreadableEntry&) const = default;
    };

    // A snapshot of the running totals.
    struct Mark {
        std::int64_t allocatedBytes = 0;
        std::int64_t logicalBytes = 0;
        std::int64_t files = 0;
        std::int64_t unreadableFiles = 0;
        std::int64_t recordedFailures = 0;
        // Walks that were stopped before they reached the end of their tree.
        std::int64_t stoppedWalks = 0;
        bool operator==(const Mark&) const = default;
    };

    // What was counted between a mark and now.
    struct Section {
        std::int64_t allocatedBytes = 0;
        std::int64_t logicalBytes = 0;
        std::int64_t files = 0;
        std::int64_t unreadableFiles = 0;
        std::int64_t stoppedWalks = 0;
        bool hasUnreadableFiles() const { return unreadableFiles > 0; }
        bool isCutShort() const { return stoppedWalks > 0; }
        // The figures are a lower bound: something could not be read, or a
        // walk was stopped.
        bool isPartial() const { return hasUnreadableFiles() || isCutShort(); }
        bool operator==(const Section&) const = default;
    };

    // A sizer whose walks keep out of the privacy-guarded places of the gate's
    // home, asking `clones` the clone question and reading through `reader`.
    explicit DeduplicatingSizer(PrivacyGate gate, std::shared_ptr<const CloneProbe> clones = nullptr,
                                std::shared_ptr<const EntryReader> reader = nullptr);

    // Starts the next section; sections are numbered from 1.
    void beginSection();
    Mark mark() const;

    // Measures and counts one entry, without looking below it.
    void add(const std::filesystem::path& url);
    // Counts one entry whose facts the caller has read already.
    void add(const FileFacts& facts, const std::filesystem::path& url);
    // The same for an entry a walk met, with both its spellings known.
    void add(const FileFacts& facts, PathSpellingsView spellings);
    // Measures and counts an entry and, when it is a folder, everything below
    // it that the privacy gate lets through. The stop token is tested before
    // each entry below the root.
    void addRecursively(const std::filesystem::path& url, std::stop_token stop = {});

    // From now on, walks stay on their root's own mount: an entry below a
    // root that lies on another device, or whose resolved path is one of
    // `mountPoints` (a bind mount shares its device), is neither counted nor
    // entered.
    void keepToOneMount(std::vector<std::string> mountPoints);
    // Entries passed over by keepToOneMount.
    std::int64_t otherMountsPassedOver() const { return otherMountsPassedOver_; }

    Section section(const Mark& since) const;
    std::vector<UnreadableEntry> unreadableEntries(const Mark& since) const;

    std::int64_t openSection() const { return openSection_; }
    std::int64_t sectionsBegun() const { return sectionsBegun_; }
    std::int64_t totalAllocatedBytes() const { return totalAllocatedBytes_; }
    std::int64_t totalLogicalBytes() const { return totalLogicalBytes_; }
    std::int64_t countedFiles() const { return countedFiles_; }
    std::int64_t countedDirectories() const { return countedDirectories_; }
    std::int64_t datalessFiles() const { return datalessFiles_; }
    std::int64_t duplicateIdentityFiles() const { return duplicateIdentityFiles_; }
    std::int64_t duplicateCloneFiles() const { return duplicateCloneFiles_; }
    std::int64_t sparseFiles() const { return sparseFiles_; }
    std::int64_t sparseAllocatedBytes() const { return sparseAllocatedBytes_; }
    std::int64_t unreadableFiles() const { return unreadableFiles_; }
    std::int64_t skippedProtectedPaths() const { return skippedProtectedPaths_; }
    const std::vector<UnreadableEntry>& unreadableEntries() const { return unreadableEntries_; }
    std::int64_t cloneStatusUnknownFiles() const { return cloneStatusUnknownFiles_; }
    std::int64_t stoppedWalks() const { return stoppedWalks_; }
    // Some walk was stopped: every total is a lower bound.
    bool wasCutShort() const { return stoppedWalks_ > 0; }

    // Result figures, computed on demand.
    std::int64_t externallyLinkedBytes() const;
    std::int64_t externallyLinkedFiles() const;
    std::int64_t sharedCloneBytes() const;
    std::int64_t sharedCloneFiles() const;
    std::int64_t sharedBetweenRowsBytes() const;
    std::int64_t sharedBetweenRowsFiles() const;
    bool hasUnfreeableBytes() const;
    // Unfreeable and between-rows parts of the files counted between two marks.
    std::int64_t unfreeableBytes(const Mark& start, const Mark& end) const;
    std::int64_t reclaimableAllocatedBytes() const;

    // Bookkeeping sizes, for measuring the sizer itself.
    std::size_t seenIdentityCount() const { return seenIdentities_.size(); }
    std::size_t countedInodeRecords() const { return countedInodes_.size(); }

private:
    struct IdentityKeyHash {
        std::size_t operator()(const IdentityKey& key) const noexcept {
            return static_cast<std::size_t>((key.inode * 0x9E3779B97F4A7C15ull) ^ (key.device + 0x632BE59BD9B4E019ull));
        }
    };

    struct CountedInode {
        std::int64_t allocated = 0;
        std::uint16_t linkCount = 0;
        std::int64_t sequence = 0;
        std::int64_t section = 0;
        std::optional<std::uint64_t> cloneID;
        std::vector<std::uint64_t> pathHashes;
        std::vector<std::int64_t> otherSections;
    };

    struct CloneFamily {
        std::uint32_t referenceCount = 0;
        std::int64_t memberCount = 0;
        std::int64_t privateBytes = 0;
        std::optional<IdentityKey> countedMember;
    };

    // How an entry was reached: its path as spelled and, when already known,
    // its resolved spelling (worked out from the path otherwise).
    struct EntryPath {
        std::string_view path;
        std::string_view resolved;
    };

    class Walker;
    friend class Walker;

    std::optional<FileFacts> measuredFacts(const std::filesystem::path& url);
    FileFacts factsFrom(const struct stat& status, std::string_view path) const;
    void recordMeasurementFailure(std::string_view path, int errnoValue);
    void add(const FileFacts& facts, EntryPath entry);
    void registerMember(const CloneIdentity& identity);
    void noteSecondPath(const IdentityKey& key, EntryPath entry);
    void noteSecondMember(std::uint64_t cloneID);
    bool volumeMayShareData(std::uint64_t device, std::string_view path);
    static std::uint64_t pathHash(EntryPath entry);

    bool isExternallyLinked(const CountedInode& record) const;
    std::int64_t cloneSharedPart(const CountedInode& record) const;
    std::int64_t unfreeablePart(const CountedInode& record) const;
    std::int64_t betweenRowsPart(const CountedInode& record) const;

    PrivacyGate gate_;
    std::shared_ptr<const CloneProbe> clones_;
    std::shared_ptr<const EntryReader> reader_;

    std::int64_t openSection_ = 0;
    std::int64_t sectionsBegun_ = 0;
    IdentitySet seenIdentities_;
    std::unordered_set<std::uint64_t> seenCloneIDs_;
    std::unordered_map<IdentityKey, CountedInode, IdentityKeyHash> countedInodes_;
    std::unordered_map<std::uint64_t, CloneFamily> cloneFamilies_;
    std::int64_t totalAllocatedBytes_ = 0;
    std::int64_t totalLogicalBytes_ = 0;
    std::int64_t countedFiles_ = 0;
    std::int64_t countedDirectories_ = 0;
    std::int64_t datalessFiles_ = 0;
    std::int64_t duplicateIdentityFiles_ = 0;
    std::int64_t duplicateCloneFiles_ = 0;
    std::int64_t sparseFiles_ = 0;
    std::int64_t sparseAllocatedBytes_ = 0;
    std::int64_t unreadableFiles_ = 0;
    std::int64_t skippedProtectedPaths_ = 0;
    std::vector<UnreadableEntry> unreadableEntries_;
    std::int64_t cloneStatusUnknownFiles_ = 0;
    std::int64_t stoppedWalks_ = 0;
    bool keepsToOneMount_ = false;
    std::vector<std::string> otherMountPoints_;
    std::int64_t otherMountsPassedOver_ = 0;
    // Devices already asked whether their files can be clones.
    std::vector<std::pair<std::uint64_t, bool>> cloneCapableDevices_;
};

} // namespace duruzivoza
