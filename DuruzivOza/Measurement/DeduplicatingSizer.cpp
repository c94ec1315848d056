#include "Measurement/DeduplicatingSizer.h"

#include "Measurement/DirectoryWalk.h"
#include "Measurement/FileMeasurement.h"
#include "Measurement/FileMeasurementError.h"
#include "Platform/FileAttributes.h"
#include "Platform/LiveCloneProbe.h"
#include "Support/CleanerLog.h"
#include "Support/SaturatingSum.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <system_error>

namespace duruzivoza {

namespace {

std::string errorText(int errnoValue) { return std::generic_category().message(errnoValue); }

// Adds a non-negative figure to a running total, stopping at the largest
// figure instead of wrapping round: sparse files may each claim a length of
// nearly 2^63 bytes.
void addTo(std::int64_t& total, std::int64_t bytes) { total = saturatingAdd(total, bytes); }

} // namespace

// Counts what a walk meets below its root. Places that cannot be listed are
// held apart and handed to the sizer when the walk ends, after the entries
// that could not be examined.
class DeduplicatingSizer::Walker final : public DirectoryWalk::Visitor {
public:
    Walker(DeduplicatingSizer& sizer, const PathSpellings& root, std::uint64_t rootDevice)
        : sizer_(sizer), root_(root), rootIsGated_(sizer.gate_.isGated(PathSpellingsView(root))),
          rootDevice_(rootDevice) {}

    bool admits(const DirectoryWalk::Entry& entry) const override {
        return sizer_.gate_.mayDescend(entry.spellings, PathSpellingsView(root_), rootIsGated_);
    }

    bool visit(const DirectoryWalk::Entry& entry) override {
        if (entry.examination == nullptr) {
            // Refused by the gate. The gated place is still listed: what lies
            // below it is passed over (and counted) the same way.
            ++sizer_.skippedProtectedPaths_;
            return entry.type == DT_DIR;
        }
        if (entry.examination->error != 0) {
            sizer_.recordMeasurementFailure(entry.spellings.standardized, entry.examination->error);
            return false;
        }
        if (sizer_.keepsToOneMount_ && onOtherMount(entry)) {
            ++sizer_.otherMountsPassedOver_;
            return false;
        }
        FileFacts facts = sizer_.factsFrom(entry.examination->status, entry.spellings.standardized);
        sizer_.add(facts, EntryPath{entry.spellings.standardized, entry.spellings.resolved});
        return facts.isDirectory;
    }

    bool readsAhead(const DirectoryWalk::Entry& folder) const override {
        return !(sizer_.keepsToOneMount_ && onOtherMount(folder));
    }

    void listingFailed(std::string_view path, int errnoValue) override {
        CleanerLog::measurement().error("directory enumeration failed at %{private}s: %{private}s",
                                        {path, errorText(errnoValue)});
        ++failures_;
        if (kept_.size() < recordedFailureLimit) {
            kept_.push_back(UnreadableEntry{std::filesystem::path(path), errnoValue});
        }
    }

    void handOver() {
        sizer_.unreadableFiles_ += failures_;
        for (auto& entry : kept_) {
            if (sizer_.unreadableEntries_.size() >= recordedFailureLimit) {
                break;
            }
            sizer_.unreadableEntries_.push_back(std::move(entry));
        }
        kept_.clear();
        failures_ = 0;
    }

private:
    bool onOtherMount(const DirectoryWalk::Entry& entry) const {
        if (static_cast<std::uint64_t>(entry.examination->status.st_dev) != rootDevice_) {
            return true;
        }
        const auto& points = sizer_.otherMountPoints_;
        return !points.empty() && std::find(points.begin(), points.end(), entry.spellings.resolved) != points.end();
    }

    DeduplicatingSizer& sizer_;
    const PathSpellings& root_;
    bool rootIsGated_;
    std::uint64_t rootDevice_;
    std::int64_t failures_ = 0;
    std::vector<UnreadableEntry> kept_;
};

DeduplicatingSizer::DeduplicatingSizer(PrivacyGate gate, std::shared_ptr<const CloneProbe> clones,
                                       std::shared_ptr<const EntryReader> reader)
    : gate_(std::move(gate)), clones_(clones ? std::move(clones) : LiveCloneProbe::shared()),
      reader_(reader ? std::move(reader) : EntryReader::shared()) {}

void DeduplicatingSizer::keepToOneMount(std::vector<std::string> mountPoints) {
    keepsToOneMount_ = true;
    otherMountPoints_ = std::move(mountPoints);
}

void DeduplicatingSizer::beginSection() {
    sectionsBegun_ += 1;
    openSection_ = sectionsBegun_;
}

DeduplicatingSizer::Mark DeduplicatingSizer::mark() const {
    return Mark{totalAllocatedBytes_,
                totalLogicalBytes_,
                countedFiles_,
                unreadableFiles_,
                static_cast<std::int64_t>(unreadableEntries_.size()),
                stoppedWalks_};
}

DeduplicatingSizer::Section DeduplicatingSizer::section(const Mark& since) const {
    return Section{totalAllocatedBytes_ - since.allocatedBytes, totalLogicalBytes_ - since.logicalBytes,
                   countedFiles_ - since.files, unreadableFiles_ - since.unreadableFiles,
                   stoppedWalks_ - since.stoppedWalks};
}

std::vector<DeduplicatingSizer::UnreadableEntry> DeduplicatingSizer::unreadableEntries(const Mark& since) const {
    if (since.recordedFailures < 0 || static_cast<std::size_t>(since.recordedFailures) >= unreadableEntries_.size()) {
        return {};
    }
    return std::vector<UnreadableEntry>(unreadableEntries_.begin() + since.recordedFailures, unreadableEntries_.end());
}

void DeduplicatingSizer::recordMeasurementFailure(std::string_view path, int errnoValue) {
    auto error = FileMeasurementError::statFailed(std::string(path), errnoValue);
    CleanerLog::measurement().error("measurement failed: %{private}s", {error.description()});
    unreadableFiles_ += 1;
    if (unreadableEntries_.size() < recordedFailureLimit) {
        unreadableEntries_.push_back(UnreadableEntry{std::filesystem::path(path), errnoValue});
    }
}

std::optional<FileFacts> DeduplicatingSizer::measuredFacts(const std::filesystem::path& url) {
    struct stat status {};
    int error = -reader_->statAt(AT_FDCWD, url.c_str(), status);
    if (error != 0) {
        recordMeasurementFailure(url.native(), error);
        return std::nullopt;
    }
    return factsFrom(status, url.native());
}

FileFacts DeduplicatingSizer::factsFrom(const struct stat& status, std::string_view path) const {
    FileFacts facts = FileMeasurement::facts(status);
    if (facts.isSparse && FileAttributes::isCompressed(std::filesystem::path(path), status)) {
        // A compressed file holds fewer blocks than its length without any hole.
        facts = FileMeasurement::facts(status, FileMeasurement::compressedFlag);
    }
    return facts;
}

void DeduplicatingSizer::add(const std::filesystem::path& url) {
    if (auto facts = measuredFacts(url)) {
        add(*facts, EntryPath{url.native(), {}});
    }
}

void DeduplicatingSizer::add(const FileFacts& facts, const std::filesystem::path& url) {
    add(facts, EntryPath{url.native(), {}});
}

void DeduplicatingSizer::add(const FileFacts& facts, PathSpellingsView spellings) {
    add(facts, EntryPath{spellings.standardized, spellings.resolved});
}

void DeduplicatingSizer::addRecursively(const std::filesystem::path& url, std::stop_token stop) {
    auto facts = measuredFacts(url);
    if (!facts) {
        return;
    }
    add(*facts, EntryPath{url.native(), {}});
    if (!facts->isDirectory) {
        return;
    }
    auto root = PathSpellings::of(url);
    Walker walker(*this, root, facts->device);
    DirectoryWalk walk(*reader_, std::move(stop));
    auto outcome = walk.walk(url.native(), root, DirectoryWalk::Identity{facts->device, facts->inode}, walker);
    if (outcome == DirectoryWalk::Outcome::stopped) {
        stoppedWalks_ += 1;
    }
    walker.handOver();
}

std::uint64_t DeduplicatingSizer::pathHash(EntryPath entry) {
    if (!entry.resolved.empty()) {
        return std::hash<std::string_view>{}(entry.resolved);
    }
    return std::hash<std::string>{}(PathText::resolved(std::filesystem::path(entry.path)));
}

bool DeduplicatingSizer::volumeMayShareData(std::uint64_t device, std::string_view path) {
    for (const auto& [known, mayHold] : cloneCapableDevices_) {
        if (known == device) {
            return mayHold;
        }
    }
    bool mayHold = clones_->volumeMayShareData(std::filesystem::path(path));
    cloneCapableDevices_.emplace_back(device, mayHold);
    return mayHold;
}

void DeduplicatingSizer::add(const FileFacts& facts, EntryPath entry) {
    if (facts.isDataless) {
        datalessFiles_ += 1;
        return;
    }
    IdentityKey key{facts.device, facts.inode};
    if (!seenIdentities_.insert(key.device, key.inode)) {
        duplicateIdentityFiles_ += 1;
        noteSecondPath(key, entry);
        return;
    }
    if (facts.isDirectory) {
        // A folder holds blocks of its own (its listing, which grows with its
        // entries), and removing it frees them. Its link count counts its
        // subfolders, not other names for it, and it has no clones: it needs
        // no record.
        countedDirectories_ += 1;
        addTo(totalAllocatedBytes_, facts.allocatedBytes);
        return;
    }

    std::optional<std::uint64_t> cloneID;
    // Only a regular file's blocks can be shared with clones.
    if (facts.allocatedBytes > 0 && facts.isRegularFile && volumeMayShareData(facts.device, entry.path)) {
        auto lookup = clones_->read(std::filesystem::path(entry.path));
        if (const auto& identity = lookup.identity()) {
            if (identity->referenceCount > 1) {
                registerMember(*identity);
                if (!seenCloneIDs_.insert(identity->id).second) {
                    duplicateCloneFiles_ += 1;
                    noteSecondMember(identity->id);
                    return;
                }
                cloneID = identity->id;
            }
        } else {
            cloneStatusUnknownFiles_ += 1;
        }
    }

    addTo(totalAllocatedBytes_, facts.allocatedBytes);
    addTo(totalLogicalBytes_, facts.logicalBytes);
    std::int64_t sequence = countedFiles_;
    countedFiles_ += 1;

    if (facts.linkCount >= 2 || cloneID) {
        CountedInode record;
        record.allocated = facts.allocatedBytes;
        record.linkCount = facts.linkCount;
        record.sequence = sequence;
        record.section = openSection_;
        record.cloneID = cloneID;
        if (facts.linkCount >= 2) {
            record.pathHashes.push_back(pathHash(entry));
        }
        countedInodes_.emplace(key, std::move(record));
        if (cloneID) {
            auto family = cloneFamilies_.find(*cloneID);
            if (family != cloneFamilies_.end()) {
                family->second.countedMember = key;
            }
        }
    }

    if (facts.isSparse) {
        sparseFiles_ += 1;
        addTo(sparseAllocatedBytes_, facts.allocatedBytes);
    }
}

void DeduplicatingSizer::registerMember(const CloneIdentity& identity) {
    auto [family, isNew] = cloneFamilies_.try_emplace(identity.id);
    if (isNew) {
        family->second.referenceCount = identity.referenceCount;
        family->second.memberCount = 1;
        family->second.privateBytes = identity.privateBytes;
    } else {
        family->second.memberCount += 1;
        family->second.privateBytes += identity.privateBytes;
    }
}

void DeduplicatingSizer::noteSecondPath(const IdentityKey& key, EntryPath entry) {
    auto found = countedInodes_.find(key);
    if (found == countedInodes_.end() || found->second.linkCount < 2) {
        return;
    }
    auto& record = found->second;
    std::uint64_t hash = pathHash(entry);
    if (std::find(record.pathHashes.begin(), record.pathHashes.end(), hash) != record.pathHashes.end()) {
        return;
    }
    record.pathHashes.push_back(hash);
    if (record.section != openSection_ && std::find(record.otherSections.begin(), record.otherSections.end(),
                                                    openSection_) == record.otherSections.end()) {
        record.otherSections.push_back(openSection_);
    }
}

void DeduplicatingSizer::noteSecondMember(std::uint64_t cloneID) {
    auto family = cloneFamilies_.find(cloneID);
    if (family == cloneFamilies_.end() || !family->second.countedMember) {
        return;
    }
    auto found = countedInodes_.find(*family->second.countedMember);
    if (found == countedInodes_.end()) {
        return;
    }
    auto& record = found->second;
    if (record.section != openSection_ && std::find(record.otherSections.begin(), record.otherSections.end(),
                                                    openSection_) == record.otherSections.end()) {
        record.otherSections.push_back(openSection_);
    }
}

bool DeduplicatingSizer::isExternallyLinked(const CountedInode& record) const {
    return record.linkCount > 1 && record.pathHashes.size() < record.linkCount;
}

std::int64_t DeduplicatingSizer::cloneSharedPart(const CountedInode& record) const {
    if (!record.cloneID) {
        return 0;
    }
    auto family = cloneFamilies_.find(*record.cloneID);
    if (family == cloneFamilies_.end() ||
        family->second.memberCount >= static_cast<std::int64_t>(family->second.referenceCount)) {
        return 0;
    }
    return record.allocated - std::min(family->second.privateBytes, record.allocated);
}

std::int64_t DeduplicatingSizer::unfreeablePart(const CountedInode& record) const {
    return isExternallyLinked(record) ? record.allocated : cloneSharedPart(record);
}

std::int64_t DeduplicatingSizer::betweenRowsPart(const CountedInode& record) const {
    if (record.otherSections.empty()) {
        return 0;
    }
    return std::max<std::int64_t>(record.allocated - unfreeablePart(record), 0);
}

std::int64_t DeduplicatingSizer::externallyLinkedBytes() const {
    std::int64_t sum = 0;
    for (const auto& [key, record] : countedInodes_) {
        if (isExternallyLinked(record)) {
            sum += record.allocated;
        }
    }
    return sum;
}

std::int64_t DeduplicatingSizer::externallyLinkedFiles() const {
    std::int64_t count = 0;
    for (const auto& [key, record] : countedInodes_) {
        count += isExternallyLinked(record) ? 1 : 0;
    }
    return count;
}

std::int64_t DeduplicatingSizer::sharedCloneBytes() const {
    std::int64_t sum = 0;
    for (const auto& [key, record] : countedInodes_) {
        if (!isExternallyLinked(record)) {
            sum += cloneSharedPart(record);
        }
    }
    return sum;
}

std::int64_t DeduplicatingSizer::sharedCloneFiles() const {
    std::int64_t count = 0;
    for (const auto& [key, record] : countedInodes_) {
        if (!isExternallyLinked(record) && cloneSharedPart(record) > 0) {
            count += 1;
        }
    }
    return count;
}

std::int64_t DeduplicatingSizer::sharedBetweenRowsBytes() const {
    std::int64_t sum = 0;
    for (const auto& [key, record] : countedInodes_) {
        sum += betweenRowsPart(record);
    }
    return sum;
}

std::int64_t DeduplicatingSizer::sharedBetweenRowsFiles() const {
    std::int64_t count = 0;
    for (const auto& [key, record] : countedInodes_) {
        if (betweenRowsPart(record) > 0) {
            count += 1;
        }
    }
    return count;
}

bool DeduplicatingSizer::hasUnfreeableBytes() const {
    for (const auto& [key, record] : countedInodes_) {
        if (unfreeablePart(record) + betweenRowsPart(record) > 0) {
            return true;
        }
    }
    return false;
}

std::int64_t DeduplicatingSizer::unfreeableBytes(const Mark& start, const Mark& end) const {
    std::int64_t sum = 0;
    for (const auto& [key, record] : countedInodes_) {
        if (record.sequence >= start.files && record.sequence < end.files) {
            sum += unfreeablePart(record) + betweenRowsPart(record);
        }
    }
    return sum;
}

std::int64_t DeduplicatingSizer::reclaimableAllocatedBytes() const {
    std::int64_t unfreeable = 0;
    for (const auto& [key, record] : countedInodes_) {
        unfreeable += unfreeablePart(record);
    }
    return totalAllocatedBytes_ - unfreeable;
}

} // namespace duruzivoza
