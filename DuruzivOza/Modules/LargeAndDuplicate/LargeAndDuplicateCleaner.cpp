#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/LocationMeasurer.h"
#include "Measurement/PrivacyGate.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Model/InformingRow.h"
#include "Model/ModuleIdentity.h"
#include "Platform/LiveCloneProbe.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/FileDates.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace duruzivoza {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view middleDot = " \u00B7 ";

std::int64_t saturatingAdd(std::int64_t sum, std::int64_t bytes) {
    if (bytes <= 0) {
        return sum;
    }
    return bytes > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                  : sum + bytes;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

std::string fileName(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::int64_t count(std::size_t value) { return static_cast<std::int64_t>(value); }

// An information row: shown, never selectable.
CleanupItem infoRow(std::string id, std::string_view groupID, std::string title, std::optional<fs::path> path,
                    std::int64_t logicalBytes, std::string_view reasonKey, Reversibility reversibility,
                    std::string warning) {
    auto item = InformingRow{std::move(id),      std::string(groupID),    std::move(title), L(reasonKey),
                             std::move(warning), ResourceDimension::disk, reversibility}
                    .item();
    item.path = std::move(path);
    item.logicalBytes = logicalBytes;
    return item;
}

CleanupItem noteRow(std::string id, std::string title, std::string warning) {
    return infoRow(std::move(id), LargeFileGroup::notes, std::move(title), std::nullopt, 0, "large.note.reason",
                   Reversibility::full, std::move(warning));
}

} // namespace

LargeAndDuplicateCleaner::LargeAndDuplicateCleaner(fs::path homeDirectory, LargeFileThresholds thresholds,
                                                   bool scansPersonalFolders, Clock now)
    : LargeAndDuplicateCleaner(std::move(homeDirectory), thresholds, scansPersonalFolders, std::move(now), Parts{}) {}

LargeAndDuplicateCleaner::LargeAndDuplicateCleaner(fs::path homeDirectory, LargeFileThresholds thresholds,
                                                   bool scansPersonalFolders, Clock now, Parts parts)
    : home_(std::move(homeDirectory)), thresholds_(thresholds), scansPersonalFolders_(scansPersonalFolders),
      catalogue_(home_, scansPersonalFolders,
                 parts.managedFolders ? *parts.managedFolders : LargeFileCatalogue::liveManagedFolders()),
      now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }), parts_(std::move(parts)) {
    if (!parts_.reader) {
        parts_.reader = EntryReader::shared();
    }
    if (!parts_.clones) {
        parts_.clones = LiveCloneProbe::shared();
    }
    if (!parts_.age) {
        parts_.age = [](const fs::path& url) { return FileAgeReader::age(url); };
    }
    if (!parts_.programFolders) {
        parts_.programFolders = ProgramFolders(ProgramFolders::byDefault(home_));
    }
}

std::string LargeAndDuplicateCleaner::id() const { return std::string(ModuleIdentities::largeAndDuplicate.id); }

std::string LargeAndDuplicateCleaner::title() const { return L(ModuleIdentities::largeAndDuplicate.titleKey); }

ResourceDimension LargeAndDuplicateCleaner::dimension() const { return ResourceDimension::disk; }

std::vector<std::string> LargeAndDuplicateCleaner::plannedGroupIDs() const {
    return duruzivoza::plannedGroupIDs(ModuleIdentities::largeAndDuplicate);
}

Availability LargeAndDuplicateCleaner::probe(std::stop_token) const { return Availability::available(); }

std::string LargeAndDuplicateCleaner::display(const fs::path& path) const {
    return HomeRelativePath::display(path, home_);
}

std::vector<ScannedFile> LargeAndDuplicateCleaner::largestFirst(std::vector<ScannedFile> files) {
    std::stable_sort(files.begin(), files.end(), [](const ScannedFile& left, const ScannedFile& right) {
        if (left.allocatedBytes != right.allocatedBytes) {
            return left.allocatedBytes > right.allocatedBytes;
        }
        return left.url < right.url;
    });
    return files;
}

std::vector<FileRecord> LargeAndDuplicateCleaner::largestFirst(const FileInventoryResult& inventory,
                                                               std::vector<FileRecord> files) {
    // Paths are built only to settle equal sizes.
    std::stable_sort(files.begin(), files.end(), [&](const FileRecord& left, const FileRecord& right) {
        if (left.allocatedBytes != right.allocatedBytes) {
            return left.allocatedBytes > right.allocatedBytes;
        }
        return inventory.path(left) < inventory.path(right);
    });
    return files;
}

ScanResult LargeAndDuplicateCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    auto report = [&](std::string_view path, std::int64_t found) {
        if (progress) {
            progress(ScanProgress{std::string(path), found});
        }
    };
    // 1-2.
    const bool policyHeld = DatalessIOPolicy::apply();
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home_), parts_.clones, parts_.reader), stopToken,
                              parts_.volumeOf);
    UniqueRowIDs ids;
    std::vector<CleanupItem> items;
    std::vector<UnreadablePath> rootFailures;
    std::int64_t rootFailureCount = 0;

    // 3-4. The walk.
    auto roots = readableRoots(items, rootFailures, rootFailureCount, ids);
    FileInventory::Parts walkParts;
    walkParts.reader = parts_.reader;
    walkParts.gate = std::make_shared<const PrivacyGate>(home_);
    if (parts_.mountsNotEntered) {
        walkParts.mountsNotEntered = *parts_.mountsNotEntered;
    } else if (auto table = parts_.mountTable ? parts_.mountTable() : std::nullopt) {
        walkParts.mountsNotEntered = FileInventory::mountsNotEntered(*table);
    }
    walkParts.folderReportInterval = parts_.folderReportInterval;
    FileInventory inventory(std::move(roots), catalogue_.excludedDirectories(), thresholds_, std::move(walkParts));
    FileInventoryResult found = inventory.scan(stopToken, report);
    // The program's own files are never offered, nor read for their contents.
    std::erase_if(found.candidates,
                  [&](const FileRecord& file) { return parts_.programFolders->touches(found.path(file)); });

    // 5. Equal contents.
    DuplicateFinder::Parts finderParts;
    finderParts.clones = parts_.clones;
    finderParts.threads = parts_.digestThreads;
    const DuplicateFinderResult duplicates =
        DuplicateFinder(std::move(finderParts)).sets(found.names, found.candidates, stopToken, report);

    // 6-9. Offered rows, each file at most once.
    std::unordered_set<std::string> spokenFor;
    std::vector<CleanupItem> offered = duplicateRows(duplicates.sets, spokenFor, measurer, ids);
    std::vector<FileRecord> remaining;
    for (const auto& file : found.candidates) {
        if (!spokenFor.contains(PathIdentity::canonical(found.path(file)))) {
            remaining.push_back(file);
        }
    }
    remaining = largestFirst(found, std::move(remaining));
    const std::size_t largestCount = std::min(remaining.size(), thresholds_.maximumRows);
    for (std::size_t i = 0; i < largestCount && !stopToken.stop_requested(); ++i) {
        const ScannedFile file = found.scanned(remaining[i]);
        spokenFor.insert(PathIdentity::canonical(file.url));
        auto location = fileLocation(file, LargeFileGroup::largest, "large.largest", L("large.largest.warning"), ids);
        if (auto item = measurer.item(location)) {
            offered.push_back(std::move(*item));
        }
    }
    AgeCriterion criterion;
    std::vector<FileRecord> rest(remaining.begin() + static_cast<std::ptrdiff_t>(largestCount), remaining.end());
    std::vector<FileRecord>().swap(remaining);
    auto old = oldFileRows(found, rest, spokenFor, measurer, ids, criterion);
    offered.insert(offered.end(), std::make_move_iterator(old.begin()), std::make_move_iterator(old.end()));

    // 13 (before the correction).
    const bool hasRemovableRow =
        std::any_of(offered.begin(), offered.end(), [](const CleanupItem& row) { return row.risk != RiskTier::info; });
    // 10.
    for (auto& row : measurer.correctingSharedBytes(offered)) {
        items.push_back(std::move(row));
    }
    // 11.
    for (auto& row : sparseRows(found.sparse, ids)) {
        items.push_back(std::move(row));
    }
    for (auto& row : packageRows(found.packages, found, ids)) {
        items.push_back(std::move(row));
    }
    // 12, 14.
    std::vector<FileRecord> unlisted;
    for (const auto& file : found.candidates) {
        if (!spokenFor.contains(PathIdentity::canonical(found.path(file)))) {
            unlisted.push_back(file);
        }
    }
    for (auto& row : notes(found, duplicates, unlisted, criterion, policyHeld, hasRemovableRow)) {
        items.push_back(std::move(row));
    }
    // 15.
    const std::string notesGroup(LargeFileGroup::notes);
    for (auto note : {measurer.externalLinkNote("large.note.external-links", notesGroup),
                      measurer.sharedCloneNote("large.note.shared-clones", notesGroup),
                      measurer.sharedBetweenRowsNote("large.note.shared-rows", notesGroup)}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }
    // 16.
    std::vector<UnreadablePath> unreadable = rootFailures;
    unreadable.insert(unreadable.end(), measurer.unreadablePaths().begin(), measurer.unreadablePaths().end());
    unreadable.insert(unreadable.end(), found.unreadable.begin(), found.unreadable.end());
    return ScanResult(std::move(items), std::move(unreadable),
                      rootFailureCount + measurer.unreadableFileCount() + found.unreadableCount, {}, {});
}

std::vector<FileRoot> LargeAndDuplicateCleaner::readableRoots(std::vector<CleanupItem>& items,
                                                              std::vector<UnreadablePath>& unreadable,
                                                              std::int64_t& unreadableCount, UniqueRowIDs& ids) const {
    std::vector<FileRoot> kept;
    for (const auto& root : catalogue_.roots()) {
        struct stat status {};
        if (parts_.reader->statAt(AT_FDCWD, root.url.c_str(), status) == -ENOENT) {
            continue;
        }
        const int descriptor = parts_.reader->openDirectoryAt(AT_FDCWD, root.url.c_str());
        if (descriptor >= 0) {
            ::close(descriptor);
            kept.push_back(root);
            continue;
        }
        if (descriptor == -ENOTDIR || descriptor == -ELOOP) {
            // A file or a link where the folder should be: nothing to walk,
            // and nothing the user could grant.
            continue;
        }
        unreadable.push_back(UnreadablePath{root.url, std::nullopt, -descriptor});
        unreadableCount += 1;
        const std::string canonical = PathIdentity::canonical(root.url);
        auto row = infoRow(ids.claim("large.permission." + PathIdentity::slug(canonical), canonical),
                           LargeFileGroup::notes, L("large.permission.title", display(root.url)), root.url, 0,
                           "large.permission.reason", Reversibility::none, L("large.permission.warning"));
        items.push_back(std::move(row));
    }
    return kept;
}

std::vector<CleanupItem> LargeAndDuplicateCleaner::duplicateRows(const std::vector<DuplicateSet>& sets,
                                                                 std::unordered_set<std::string>& spokenFor,
                                                                 LocationMeasurer& measurer, UniqueRowIDs& ids) const {
    std::vector<CleanupItem> rows;
    std::int64_t furtherBytes = 0;
    std::size_t furtherSets = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (const auto& member : sets[s].members) {
            spokenFor.insert(PathIdentity::canonical(sets[s].path(member)));
        }
        if (s < thresholds_.maximumRows) {
            if (auto item = measurer.item(duplicateLocation(sets[s], ids))) {
                rows.push_back(std::move(*item));
            }
        } else {
            furtherSets += 1;
            furtherBytes = saturatingAdd(furtherBytes, sets[s].indicativeBytes());
        }
    }
    if (furtherSets > 0) {
        rows.push_back(
            infoRow("large.duplicates.remainder", LargeFileGroup::duplicates,
                    L("large.remainder.duplicates.title", count(furtherSets)), std::nullopt, 0,
                    "large.remainder.reason", Reversibility::none,
                    L("large.remainder.warning", ByteCountText::file(furtherBytes), count(thresholds_.maximumRows))));
    }
    return rows;
}

CleanupLocation LargeAndDuplicateCleaner::duplicateLocation(const DuplicateSet& set, UniqueRowIDs& ids) const {
    const auto store = set.contentAddressedStore();
    const auto family = set.cloneFamily();
    const ScannedFile first = set.file(set.members.front());
    const std::string canonical = PathIdentity::canonical(first.url);

    CleanupLocation location;
    location.id = ids.claim("large.duplicate." + PathIdentity::slug(canonical), canonical);
    location.groupID = std::string(LargeFileGroup::duplicates);
    location.title =
        L(family ? "large.clone.title" : "large.duplicate.title", fileName(first.url), count(set.members.size()));
    location.url = first.url;
    // The first member always stays: the last copy is never taken, clones
    // included (a clone count read here is only a lower bound).
    for (std::size_t i = 1; i < set.members.size(); ++i) {
        location.removalPaths.push_back(set.path(set.members[i]));
    }
    if (family) {
        // Removing clones frees only what each removed one holds alone.
        location.sizing = LocationSizing::reported(
            set.logicalBytes > 0 && set.members.size() > 1 ? set.extraCopyBytes() : 0, set.indicativeBytes());
    } else {
        location.sizing = LocationSizing::measured();
    }
    location.evidence = EvidenceLevel::certain;
    location.risk = store ? RiskTier::locked : RiskTier::off;
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    location.warning = duplicateWarning(set, store);
    for (const auto& member : set.members) {
        const std::string path = set.path(member);
        location.preconditions.push_back(
            Precondition{L("large.file.precondition", display(path)), true,
                         PreconditionCheck::contentUnchanged(path, member.modifiedAt(), member.allocatedBytes())});
    }
    // Dates and sizes can be put back after a rewrite in place: right before
    // each copy goes, its bytes are compared with the kept copy's, both
    // reached as the scan saw them (without an identity for the kept copy,
    // nothing of the set goes).
    location.preconditions.push_back(
        Precondition{L("large.duplicate.precondition", display(first.url)), true,
                     PreconditionCheck::sameContentAs(first.url, ScanIdentityProbe::examine(first.url))});
    location.showsWhenMissing = false;
    return location;
}

std::string LargeAndDuplicateCleaner::duplicateWarning(const DuplicateSet& set,
                                                       std::optional<ContentAddressedStore> store) const {
    std::vector<std::string> parts;
    if (auto family = set.cloneFamily()) {
        parts.push_back(L("large.clone.warning", ByteCountText::file(set.indicativeBytes())));
        if (!set.reachedWholeCloneFamily()) {
            parts.push_back(L("large.clone.split.warning",
                              static_cast<std::int64_t>(family->referenceCount) - count(set.members.size())));
        }
    } else {
        parts.push_back(L("large.duplicate.warning", display(set.path(set.members.front()))));
    }
    if (store) {
        parts.push_back(L("large.duplicate.store.warning", ContentAddressedStores::label(*store)));
    }
    if (set.hasDifferingAttributes()) {
        parts.push_back(L("large.duplicate.attributes.warning"));
    }
    parts.push_back(L("large.duplicate.members", memberList(set)));
    return joined(parts, " ");
}

std::string LargeAndDuplicateCleaner::memberList(const DuplicateSet& set) const {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < set.members.size() && i < 6; ++i) {
        shown.push_back(display(set.path(set.members[i])));
    }
    std::string text = joined(shown, middleDot);
    if (set.members.size() > 6) {
        text += " " + L("large.duplicate.members.more", count(set.members.size() - 6));
    }
    return text;
}

CleanupLocation LargeAndDuplicateCleaner::fileLocation(const ScannedFile& file, std::string_view groupID,
                                                       std::string_view idPrefix, const std::string& warning,
                                                       UniqueRowIDs& ids) const {
    const auto store = ContentAddressedStores::owning(file.url);
    const std::string canonical = PathIdentity::canonical(file.url);
    CleanupLocation location;
    location.id = ids.claim(std::string(idPrefix) + "." + PathIdentity::slug(canonical), canonical);
    location.groupID = std::string(groupID);
    location.title = fileName(file.url);
    location.url = file.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::certain;
    location.risk = store ? RiskTier::locked : RiskTier::off;
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    std::vector<std::string> parts{warning};
    if (store) {
        parts.push_back(L("large.duplicate.store.warning", ContentAddressedStores::label(*store)));
    }
    parts.push_back(L("large.file.location", display(file.url)));
    location.warning = joined(parts, " ");
    location.preconditions.push_back(Precondition{
        L("large.file.precondition", display(file.url)), true,
        PreconditionCheck::contentUnchanged(file.url, FileDates::modificationDate(file.url), file.allocatedBytes)});
    location.showsWhenMissing = false;
    return location;
}

std::vector<CleanupItem> LargeAndDuplicateCleaner::oldFileRows(const FileInventoryResult& inventory,
                                                               const std::vector<FileRecord>& files,
                                                               std::unordered_set<std::string>& spokenFor,
                                                               LocationMeasurer& measurer, UniqueRowIDs& ids,
                                                               AgeCriterion& criterion) const {
    const Date cutOff =
        now_() - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(thresholds_.ageWindow));
    std::vector<ScannedFile> old;
    std::vector<std::pair<std::string, Date>> ages;
    for (const auto& record : files) {
        const ScannedFile file = inventory.scanned(record);
        auto age = parts_.age(file.url);
        if (!age || !(age->date < cutOff)) {
            continue;
        }
        criterion.usedModificationDate = criterion.usedModificationDate || age->usedModificationDate;
        old.push_back(file);
        ages.emplace_back(file.url, age->date);
    }
    old = largestFirst(std::move(old));
    std::vector<CleanupItem> rows;
    for (std::size_t i = 0; i < old.size() && i < thresholds_.maximumRows; ++i) {
        spokenFor.insert(PathIdentity::canonical(old[i].url));
        Date date{};
        for (const auto& [path, when] : ages) {
            if (path == old[i].url) {
                date = when;
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(now_() - date).count();
        auto location = fileLocation(old[i], LargeFileGroup::old, "large.old",
                                     L("large.old.warning", DurationText::days(seconds)), ids);
        if (auto item = measurer.item(location)) {
            rows.push_back(std::move(*item));
        }
    }
    return rows;
}

std::vector<CleanupItem> LargeAndDuplicateCleaner::sparseRows(const std::vector<ScannedFile>& sparse,
                                                              UniqueRowIDs& ids) const {
    std::vector<CleanupItem> rows;
    const auto ordered = largestFirst(sparse);
    for (std::size_t i = 0; i < ordered.size() && i < thresholds_.maximumRows; ++i) {
        const auto& file = ordered[i];
        const std::string canonical = PathIdentity::canonical(file.url);
        rows.push_back(infoRow(ids.claim("large.sparse." + PathIdentity::slug(canonical), canonical),
                               LargeFileGroup::virtualDisks, fileName(file.url), file.url, file.logicalBytes,
                               "large.sparse.reason", Reversibility::none,
                               L("large.sparse.warning", ByteCountText::file(file.logicalBytes),
                                 ByteCountText::file(file.allocatedBytes), display(file.url))));
    }
    if (rows.empty()) {
        return rows;
    }
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    for (const auto& file : sparse) {
        logical = saturatingAdd(logical, file.logicalBytes);
        allocated = saturatingAdd(allocated, file.allocatedBytes);
    }
    rows.push_back(
        noteRow("large.note.sparse", L("large.note.sparse.title", count(sparse.size())),
                L("large.note.sparse.warning", ByteCountText::file(logical), ByteCountText::file(allocated))));
    return rows;
}

std::vector<CleanupItem> LargeAndDuplicateCleaner::packageRows(const std::vector<ScannedPackage>& packages,
                                                               const FileInventoryResult& inventory,
                                                               UniqueRowIDs& ids) const {
    std::vector<CleanupItem> rows;
    if (packages.empty()) {
        return rows;
    }
    std::vector<ScannedPackage> large;
    for (const auto& package : packages) {
        if (package.allocatedBytes >= thresholds_.minimumBytes) {
            large.push_back(package);
        }
    }
    std::stable_sort(large.begin(), large.end(), [](const ScannedPackage& left, const ScannedPackage& right) {
        if (left.allocatedBytes != right.allocatedBytes) {
            return left.allocatedBytes > right.allocatedBytes;
        }
        return left.url.native() < right.url.native();
    });
    for (std::size_t i = 0; i < large.size() && i < thresholds_.maximumRows; ++i) {
        const auto& package = large[i];
        const std::string canonical = PathIdentity::canonical(package.url);
        rows.push_back(infoRow(ids.claim("large.package." + PathIdentity::slug(canonical), canonical),
                               LargeFileGroup::packages, fileName(package.url), package.url, package.logicalBytes,
                               "large.package.reason", Reversibility::none,
                               L("large.package.warning", package.fileCount,
                                 ByteCountText::file(package.allocatedBytes), display(package.url))));
    }
    rows.push_back(noteRow(
        "large.note.packages", L("large.note.packages.title", count(packages.size())),
        L("large.note.packages.warning", inventory.filesInPackages, ByteCountText::file(inventory.bytesInPackages))));
    return rows;
}

std::vector<CleanupItem> LargeAndDuplicateCleaner::notes(const FileInventoryResult& inventory,
                                                         const DuplicateFinderResult& duplicates,
                                                         const std::vector<FileRecord>& unlisted,
                                                         AgeCriterion criterion, bool policyHeld,
                                                         bool hasRemovableRow) const {
    std::vector<CleanupItem> rows;
    rows.push_back(noteRow("large.note.scope", L("large.note.scope.title", inventory.filesRead),
                           L("large.note.scope.warning", ByteCountText::file(thresholds_.minimumBytes),
                             DurationText::days(thresholds_.ageWindow))));
    if (!unlisted.empty()) {
        std::int64_t bytes = 0;
        for (const auto& file : unlisted) {
            bytes = saturatingAdd(bytes, file.allocatedBytes);
        }
        rows.push_back(
            noteRow("large.note.unlisted", L("large.note.unlisted.title", count(unlisted.size())),
                    L("large.note.unlisted.warning", ByteCountText::file(bytes), count(thresholds_.maximumRows))));
    }
    if (auto folders = catalogue_.unscannedPersonalFolders(); !folders.empty()) {
        std::vector<std::string> shown;
        for (const auto& folder : folders) {
            shown.push_back(display(folder));
        }
        rows.push_back(noteRow("large.note.personal", L("large.note.personal.title"),
                               L("large.note.personal.warning", joined(shown, middleDot))));
    }
    if (criterion.usedModificationDate) {
        rows.push_back(
            noteRow("large.note.criterion", L("large.note.criterion.title"), L("large.note.criterion.warning")));
    }
    if (inventory.symbolicLinks > 0) {
        rows.push_back(noteRow("large.note.symlinks", L("large.note.symlinks.title", inventory.symbolicLinks),
                               L("large.note.symlinks.warning")));
    }
    if (inventory.datalessFiles > 0) {
        rows.push_back(noteRow("large.note.dataless", L("large.note.dataless.title", inventory.datalessFiles),
                               L("large.note.dataless.warning")));
    }
    if (inventory.hardLinkedNames > 0) {
        rows.push_back(noteRow("large.note.hardlinks", L("large.note.hardlinks.title", inventory.hardLinkedNames),
                               L("large.note.hardlinks.warning")));
    }
    if (!duplicates.unreadable.empty()) {
        rows.push_back(noteRow("large.note.unread", L("large.note.unread.title", count(duplicates.unreadable.size())),
                               L("large.note.unread.warning")));
    }
    if (!policyHeld) {
        rows.push_back(noteRow("large.note.policy", L("large.note.policy.title"), L("large.note.policy.warning")));
    }
    if (!hasRemovableRow) {
        rows.push_back(noteRow("large.note.nothing", L("large.note.nothing.title"),
                               L("large.note.nothing.warning", ByteCountText::file(thresholds_.minimumBytes))));
    }
    return rows;
}

} // namespace duruzivoza
