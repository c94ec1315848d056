#include "Modules/UserJunk/TrashInventory.h"

#include "Removal/Trash.h"
#include "Services/AITools/FolderListing.h"
#include "Support/PathIdentity.h"
#include "Support/TextOrder.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

void sortByPath(std::vector<fs::path>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& left, const fs::path& right) {
        return TextOrder::plainLess(left.native(), right.native());
    });
}

// A record that belongs to the item: a regular file, never a folder or link.
bool isRecord(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the path itself is a symbolic link.
bool isLink(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

TrashInventory::TrashInventory(fs::path homeDirectory, std::uint32_t userID, fs::path dataHome, VolumeLister volumes,
                               std::shared_ptr<const FileSystemCalls> calls)
    : home_(std::move(homeDirectory)), userID_(userID), dataHome_(std::move(dataHome)), volumes_(std::move(volumes)),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()) {}

std::vector<TrashInventory::Volume> TrashInventory::eligibleVolumes(const std::vector<ListedVolume>& volumes) {
    std::vector<Volume> eligible;
    for (const auto& volume : volumes) {
        if (!volume.isReadOnly) {
            eligible.push_back({volume.url, volume.name});
        }
    }
    return eligible;
}

std::vector<TrashCandidate> TrashInventory::candidates() const {
    std::vector<TrashCandidate> listed{
        {home_ / ".Trash", std::nullopt, true, TrashLayout::plain},
        {Trash::homeTrashFolder(dataHome_), std::nullopt, true, TrashLayout::freedesktop},
    };
    const std::string uid = std::to_string(userID_);
    for (const auto& volume : eligibleVolumes(volumes_())) {
        listed.push_back({volume.url / ".Trashes" / uid, volume.name, false, TrashLayout::plain});
        for (auto& folder : Trash::existingVolumeTrashes(volume.url, static_cast<uid_t>(userID_), *calls_)) {
            listed.push_back({std::move(folder), volume.name, false, TrashLayout::freedesktop});
        }
    }

    std::vector<TrashCandidate> kept;
    std::unordered_set<std::string> seen;
    for (auto& candidate : listed) {
        // A Trash folder that is itself a link is no Trash of this user's:
        // emptying it would reach wherever the link leads.
        if (isLink(candidate.url)) {
            continue;
        }
        if (seen.insert(PathIdentity::canonical(candidate.url)).second) {
            kept.push_back(std::move(candidate));
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TrashCandidate& left, const TrashCandidate& right) {
        return TextOrder::plainLess(left.url.native(), right.url.native());
    });
    return kept;
}

std::optional<TrashBin> TrashInventory::bin(const TrashCandidate& candidate) const {
    const bool freedesktop = candidate.layout == TrashLayout::freedesktop;
    // As the desktop Trash does, "files" and "info" are used only as real
    // folders: through a link, emptying would reach somewhere else.
    // Nor is a Trash folder that is a link read.
    if (isLink(candidate.url)) {
        return std::nullopt;
    }
    auto listing = FolderListing::of(freedesktop ? candidate.url / "files" : candidate.url, true, false);
    if (!listing.succeeded() || listing.entries.empty()) {
        return std::nullopt;
    }
    TrashBin bin{candidate.url,    candidate.volumeName,       candidate.isHomeTrash,
                 candidate.layout, std::move(listing.entries), {}};
    sortByPath(bin.entries);
    const bool hasRecords = freedesktop && isRealFolder(candidate.url / "info");
    for (const auto& entry : bin.entries) {
        bin.removalPaths.push_back(entry);
        if (hasRecords) {
            auto record = candidate.url / "info" / (entry.filename().native() + ".trashinfo");
            if (isRecord(record)) {
                bin.removalPaths.push_back(std::move(record));
            }
        }
    }
    return bin;
}

} // namespace duruzivoza
