#include "Modules/UserJunk/UserJunkCleaner.h"

#include "Model/InformingRow.h"
#include "Model/ModuleIdentity.h"
#include "Modules/UserJunk/JunkGroup.h"
#include "Platform/UserFolders.h"
#include "Services/AITools/FolderListing.h"
#include "Support/ByteCountText.h"
#include "Support/DateText.h"
#include "Support/DirectoryReadability.h"
#include "Support/DurationText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <unistd.h>

#include <algorithm>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

constexpr double secondsPerDay = 86'400;

std::string dayText(double days) { return DurationText::days(days * secondsPerDay); }

std::string rowID(std::string_view prefix, const fs::path& place, UniqueRowIDs& ids) {
    const auto canonical = PathIdentity::canonical(place);
    return ids.claim(std::string(prefix) + PathIdentity::slug(canonical), canonical);
}

// The measuring state of one scan: the rows so far and every place that
// could not be read, in the order met (the guard's and the measurer's).
struct ScanState {
    LocationMeasurer measurer;
    const ScanProgressHandler& progress;
    std::vector<CleanupItem> items;
    std::vector<UnreadablePath> unreadable;
    std::int64_t unreadableCount = 0;
    std::size_t measurerPathsTaken = 0;
    std::int64_t measurerCountTaken = 0;

    void report(const std::string& subject, std::size_t found) const {
        if (progress) {
            progress(ScanProgress{subject, static_cast<std::int64_t>(found)});
        }
    }

    std::optional<CleanupItem> measure(const CleanupLocation& location) {
        auto item = measurer.item(location);
        const auto& paths = measurer.unreadablePaths();
        unreadable.insert(unreadable.end(), paths.begin() + static_cast<std::ptrdiff_t>(measurerPathsTaken),
                          paths.end());
        measurerPathsTaken = paths.size();
        unreadableCount += measurer.unreadableFileCount() - measurerCountTaken;
        measurerCountTaken = measurer.unreadableFileCount();
        return item;
    }

    // Reports the row and appends its measured item, if any.
    void emit(const CleanupLocation& location) {
        report(location.url ? location.url->native() : location.title, items.size());
        if (auto item = measure(location)) {
            items.push_back(std::move(*item));
        }
    }
};

// The bin without its items that are, hold or lie inside one of the
// program's folders, nor their records.
TrashBin withoutProgramFolders(TrashBin bin, const ProgramFolders& folders) {
    std::unordered_set<std::string> refused;
    for (const auto& entry : bin.entries) {
        if (folders.touches(entry)) {
            refused.insert(entry.filename().native() + ".trashinfo");
        }
    }
    std::erase_if(bin.entries, [&](const fs::path& entry) { return folders.touches(entry); });
    const auto records = bin.url / "info";
    std::erase_if(bin.removalPaths, [&](const fs::path& path) {
        return folders.touches(path) || (path.parent_path() == records && refused.contains(path.filename().native()));
    });
    return bin;
}

} // namespace

UserJunkCleaner::UserJunkCleaner(fs::path homeDirectory, UserJunkSections sections, TrashInventory trash,
                                 std::optional<DownloadsInventory> downloads, AttachedDiskImages::Query attachedImages,
                                 Clock now, UserJunkSeams seams)
    : home_(std::move(homeDirectory)), sections_(sections), trash_(std::move(trash)),
      downloads_(downloads
                     ? std::move(*downloads)
                     : DownloadsInventory(UserFolders::userDirectory(home_, "DOWNLOAD", "Downloads"), std::move(now))),
      attachedImages_(attachedImages ? std::move(attachedImages) : AttachedDiskImages::Query(AttachedDiskImages::live)),
      seams_(std::move(seams)) {
    if (!seams_.denialCode) {
        seams_.denialCode = [](const fs::path& path) { return DirectoryReadability::denialCode(path); };
    }
    if (!seams_.programFolders) {
        seams_.programFolders = ProgramFolders(ProgramFolders::byDefault(home_));
    }
}

std::string UserJunkCleaner::title() const { return L("junk.module.title"); }

std::vector<std::string> UserJunkCleaner::plannedGroupIDs() const {
    return ModuleIdentities::userJunkPlannedGroupIDs(sections_);
}

Availability UserJunkCleaner::probe(std::stop_token) const { return Availability::available(); }

ScanResult UserJunkCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    ScanState state{LocationMeasurer(DeduplicatingSizer(PrivacyGate(home_)), stopToken, seams_.volumeOf),
                    progress,
                    {},
                    {},
                    0,
                    0,
                    0};
    UniqueRowIDs ids;

    // A place that exists but cannot be opened is recorded and shown once.
    auto guardRoot = [&](const fs::path& place, std::string_view groupID) {
        if (!somethingExists(place)) {
            return false;
        }
        const auto denied = seams_.denialCode(place);
        if (!denied) {
            return true;
        }
        state.unreadable.push_back(UnreadablePath{place, std::nullopt, *denied});
        ++state.unreadableCount;
        state.items.push_back(permissionItem(place, std::string(groupID), ids));
        return false;
    };

    if (sections_.contains(UserJunkSections::trash())) {
        for (const auto& candidate : trash_.candidates()) {
            if (stopToken.stop_requested()) {
                break;
            }
            if (!guardRoot(candidate.url, JunkGroup::trash)) {
                continue;
            }
            // In the freedesktop layout the items live in "files".
            if (candidate.layout == TrashLayout::freedesktop && somethingExists(candidate.url / "files") &&
                !guardRoot(candidate.url / "files", JunkGroup::trash)) {
                continue;
            }
            if (auto bin = trash_.bin(candidate)) {
                if (auto kept = withoutProgramFolders(std::move(*bin), *seams_.programFolders);
                    !kept.removalPaths.empty()) {
                    state.emit(trashLocation(kept, ids));
                }
            }
        }
    }

    if (sections_.contains(UserJunkSections::deviceBackups()) && !stopToken.stop_requested() && seams_.deviceFiles) {
        for (const auto& location : seams_.deviceFiles(guardRoot, ids)) {
            state.emit(location);
        }
    }

    if (sections_.contains(UserJunkSections::mail()) && !stopToken.stop_requested() && seams_.mailPlaces) {
        for (const auto& location : seams_.mailPlaces()) {
            if (location.sizing.kind() == LocationSizing::Kind::measured && location.url &&
                !guardRoot(*location.url, location.groupID)) {
                continue;
            }
            state.emit(location);
        }
    }

    std::vector<StaleDownload> staleList;
    std::vector<CleanupItem> measuredStale;
    if (!sections_.contains(UserJunkSections::staleDownloads())) {
        state.items.push_back(skippedDownloadsItem());
    } else if (!stopToken.stop_requested() && guardRoot(downloads_.directory(), JunkGroup::downloads)) {
        const auto& programFolders = *seams_.programFolders;
        auto installers = downloads_.installers();
        std::erase_if(installers, [&](const fs::path& installer) { return programFolders.touches(installer); });
        std::unordered_set<std::string> installerKeys;
        std::optional<AttachedDiskImages::Paths> attached;
        if (!installers.empty()) {
            attached = attachedImages_();
        }
        for (const auto& installer : installers) {
            const auto key = PathIdentity::canonical(installer);
            installerKeys.insert(key);
            std::optional<bool> isAttached = false;
            if (attached) {
                isAttached = attached->contains(key);
            } else if (DownloadsInventory::isDiskImage(installer)) {
                // Unknown is not "detached".
                isAttached = std::nullopt;
            }
            state.emit(installerLocation(installer, isAttached, ids));
        }
        for (auto& entry : downloads_.staleEntries()) {
            if (!installerKeys.contains(PathIdentity::canonical(entry.url)) && !programFolders.touches(entry.url)) {
                staleList.push_back(std::move(entry));
            }
        }
        for (const auto& entry : staleList) {
            if (stopToken.stop_requested()) {
                break;
            }
            state.report(entry.url.native(), measuredStale.size());
            if (auto item = state.measure(downloadLocation(entry, ids))) {
                measuredStale.push_back(std::move(*item));
            }
        }
    }

    auto items = state.measurer.correctingSharedBytes(state.items);
    measuredStale = state.measurer.correctingSharedBytes(measuredStale);

    if (!staleList.empty()) {
        std::stable_sort(measuredStale.begin(), measuredStale.end(),
                         [](const CleanupItem& left, const CleanupItem& right) {
                             return left.reclaimableBytes.value_or(0) > right.reclaimableBytes.value_or(0);
                         });
        if (measuredStale.size() > DownloadsInventory::maximumRows) {
            std::vector<CleanupItem> folded(measuredStale.begin() + DownloadsInventory::maximumRows,
                                            measuredStale.end());
            measuredStale.resize(DownloadsInventory::maximumRows);
            items.insert(items.end(), measuredStale.begin(), measuredStale.end());
            items.push_back(remainderItem(folded));
        } else {
            items.insert(items.end(), measuredStale.begin(), measuredStale.end());
        }
        const bool usedModification = std::any_of(
            staleList.begin(), staleList.end(), [](const StaleDownload& entry) { return entry.usedModificationDate; });
        items.push_back(criterionItem(usedModification));
    }

    const std::string notes(JunkGroup::notes);
    for (auto note : {state.measurer.externalLinkNote("junk.note.external-links", notes),
                      state.measurer.sharedCloneNote("junk.note.shared-clones", notes),
                      state.measurer.sharedBetweenRowsNote("junk.note.shared-rows", notes)}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }
    return ScanResult(std::move(items), std::move(state.unreadable), state.unreadableCount, {}, {});
}

CleanupLocation UserJunkCleaner::byPreference() const {
    CleanupLocation location;
    location.sizing = LocationSizing::measured();
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    return location;
}

CleanupLocation UserJunkCleaner::trashLocation(const TrashBin& bin, UniqueRowIDs& ids) const {
    CleanupLocation location;
    location.id = rowID("junk.trash.", bin.url, ids);
    location.groupID = std::string(JunkGroup::trash);
    location.title = bin.isHomeTrash ? L("junk.trash.home.title")
                                     : L("junk.trash.volume.title", bin.volumeName.value_or(bin.url.native()));
    location.url = bin.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::off;
    // Emptying the Trash deletes: moving its items to the Trash again means nothing.
    location.method = RemovalMethod::permanent();
    location.reversibility = Reversibility::none;
    location.warning = L("junk.trash.warning");
    location.removalPaths = bin.removalPaths;
    // An item that is a link (a command or a unit's switch an uninstall put
    // here) goes as the link, with its record: what it leads to stays.
    location.removesLinksAsEntries = true;
    return location;
}

CleanupLocation UserJunkCleaner::installerLocation(const fs::path& installer, std::optional<bool> isAttached,
                                                   UniqueRowIDs& ids) const {
    auto location = byPreference();
    location.id = rowID("junk.installer.", installer, ids);
    location.groupID = std::string(JunkGroup::installers);
    location.title = installer.filename().native();
    location.url = installer;
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.warning = L("junk.installer.warning");
    if (!isAttached) {
        location.preconditions = {
            Precondition{L("junk.installer.precondition.unknown"), false, PreconditionCheck::statedAtScanTime()}};
    } else if (*isAttached) {
        location.preconditions = {
            Precondition{L("junk.installer.precondition"), false, PreconditionCheck::statedAtScanTime()}};
    }
    return location;
}

CleanupLocation UserJunkCleaner::downloadLocation(const StaleDownload& entry, UniqueRowIDs& ids) const {
    auto location = byPreference();
    location.id = rowID("junk.downloads.", entry.url, ids);
    location.groupID = std::string(JunkGroup::downloads);
    location.title = entry.url.filename().native();
    location.url = entry.url;
    location.evidence = EvidenceLevel::weak;
    location.risk = RiskTier::off;
    location.warning = L("junk.downloads.warning", dayText(static_cast<double>(entry.ageDays)));
    return location;
}

CleanupItem UserJunkCleaner::permissionItem(const fs::path& place, const std::string& groupID,
                                            UniqueRowIDs& ids) const {
    auto item =
        InformingRow{rowID("junk.permission.", place, ids), std::string(groupID),
                     L("junk.permission.title", HomeRelativePath::display(place, home_)), L("junk.permission.reason")}
            .item();
    item.path = place;
    item.warning = L("junk.permission.warning");
    return item;
}

CleanupItem UserJunkCleaner::skippedDownloadsItem() {
    auto item = InformingRow{"junk.downloads.off", std::string(JunkGroup::downloads), L("junk.downloads.off.title"),
                             L("junk.downloads.off.reason")}
                    .item();
    item.warning = L("junk.downloads.off.warning", dayText(30));
    return item;
}

CleanupItem UserJunkCleaner::remainderItem(const std::vector<CleanupItem>& folded) const {
    std::int64_t logical = 0;
    std::int64_t reclaimable = 0;
    for (const auto& row : folded) {
        logical += row.logicalBytes;
        reclaimable += row.reclaimableBytes.value_or(0);
    }
    auto item = InformingRow{"junk.downloads.remainder", std::string(JunkGroup::downloads),
                             L("junk.downloads.remainder.title", static_cast<std::int64_t>(folded.size())),
                             L("junk.downloads.remainder.reason")}
                    .item();
    item.path = downloads_.directory();
    item.evidence = EvidenceLevel::weak;
    item.logicalBytes = logical;
    item.warning = L("junk.downloads.remainder.warning", ByteCountText::file(reclaimable),
                     static_cast<std::int64_t>(DownloadsInventory::maximumRows));
    return item;
}

CleanupItem UserJunkCleaner::criterionItem(bool usedModificationDate) {
    auto item = InformingRow{"junk.downloads.criterion", std::string(JunkGroup::downloads),
                             usedModificationDate ? L("junk.downloads.criterion.modified.title", dayText(30))
                                                  : L("junk.downloads.criterion.added.title", dayText(30)),
                             L("junk.downloads.criterion.reason")}
                    .item();
    if (usedModificationDate) {
        item.warning = L("junk.downloads.criterion.modified.warning");
    }
    return item;
}

} // namespace duruzivoza
