#pragma once

#include "Measurement/MountedVolumes.h"
#include "Platform/FileSystemCalls.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// How a Trash folder keeps what it holds.
enum class TrashLayout {
    // The items are the folder's own children ("~/.Trash", "<volume>/.Trashes/<uid>").
    plain,
    // The freedesktop layout: the items are the children of "files", each
    // with its record "info/<name>.trashinfo".
    freedesktop,
};

// One Trash folder that may exist.
struct TrashCandidate {
    std::filesystem::path url;
    // Absent for the home Trash.
    std::optional<std::string> volumeName;
    bool isHomeTrash = false;
    TrashLayout layout = TrashLayout::plain;

    friend bool operator==(const TrashCandidate&, const TrashCandidate&) = default;
};

// A Trash folder that exists and holds something.
struct TrashBin {
    std::filesystem::path url;
    std::optional<std::string> volumeName;
    bool isHomeTrash = false;
    TrashLayout layout = TrashLayout::plain;
    // The items, sorted by path (plain text order).
    std::vector<std::filesystem::path> entries;
    // What emptying the folder removes: each item, and in the freedesktop
    // layout right after it its ".trashinfo" record when there is one. Only
    // the items and their own records: nothing else in "info" is touched.
    std::vector<std::filesystem::path> removalPaths;

    friend bool operator==(const TrashBin&, const TrashBin&) = default;
};

// Finds the user's Trash folders and lists what each holds. It neither
// measures nor removes anything.
//
// The candidates: the home Trash "<home>/.Trash" and "$XDG_DATA_HOME/Trash";
// on every writable volume "<volume>/.Trashes/<uid>", and the user's
// freedesktop Trash folders of that volume as the desktop Trash finds them
// (Trash::existingVolumeTrashes: a valid "<volume>/.Trash/<uid>" and
// "<volume>/.Trash-<uid>"). A candidate that is itself a symbolic link is
// left out, and never read: emptying it would reach wherever it leads. Places
// reached twice count once, the first in that order winning; the list is
// sorted by path.
class TrashInventory {
public:
    using VolumeLister = std::function<std::vector<ListedVolume>()>;

    struct Volume {
        std::filesystem::path url;
        std::optional<std::string> name;

        friend bool operator==(const Volume&, const Volume&) = default;
    };

    // `volumes` lists the mounted volumes (MountedVolumes::listed over the
    // running system's VolumeSource in the program).
    TrashInventory(std::filesystem::path homeDirectory, std::uint32_t userID, std::filesystem::path dataHome,
                   VolumeLister volumes, std::shared_ptr<const FileSystemCalls> calls = FileSystemCalls::shared());

    const std::filesystem::path& home() const { return home_; }
    std::uint32_t userID() const { return userID_; }
    const std::filesystem::path& dataHome() const { return dataHome_; }

    // The Trash folders to look at, in path order. Asks for the volumes afresh.
    std::vector<TrashCandidate> candidates() const;

    // The listed folder; nothing when it is a link, cannot be listed or holds
    // nothing.
    // Never reports an error.
    std::optional<TrashBin> bin(const TrashCandidate& candidate) const;

    // The volumes that are not read-only, in the order given.
    static std::vector<Volume> eligibleVolumes(const std::vector<ListedVolume>& volumes);

private:
    std::filesystem::path home_;
    std::uint32_t userID_;
    std::filesystem::path dataHome_;
    VolumeLister volumes_;
    std::shared_ptr<const FileSystemCalls> calls_;
};

} // namespace duruzivoza
