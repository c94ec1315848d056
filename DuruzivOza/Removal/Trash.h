#pragma once

#include "Platform/FileSystemCalls.h"
#include "Platform/VolumeSource.h"
#include "Removal/VerifiedEntry.h"
#include "Support/Clock.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The Trash of the desktop, laid out as freedesktop.org describes it.
//
// An item on the volume of the user's data folder goes to the home Trash,
// "$XDG_DATA_HOME/Trash"; an item on another volume goes to that volume's
// Trash below its top folder: "$topdir/.Trash/$uid" when "$topdir/.Trash" is
// a real folder (not a link) with the sticky bit set, else "$topdir/.Trash-$uid"
// (made when missing). Either is used only when it is a real folder owned by
// the user and not writable by group or others; otherwise the volume has no
// usable Trash. The top folder is that of the mount holding the item's
// parent folder, never the item itself.
//
// A mount point, and a folder with a mount anywhere below it, never go to the
// Trash (TrashError otherFileSystem): the move would carry the other file
// system along.
//
// The move is one rename: nothing is ever copied and then deleted. An item
// whose volume offers no usable Trash stays where it is (TrashError
// noUsableTrash). Before the move, the item's ".trashinfo" file (its original
// path, percent-encoded, and the local deletion time) is created exclusively
// under the name the item will take in "files"; that name is the item's own,
// or "name 2", "name 3"... ("report 2.pdf" for "report.pdf") when it is taken.
// When the move fails the information file is removed again.
class Trash {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    // The top folder (mount point) of the volume holding a path.
    using TopDirectoryLookup = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    static constexpr std::size_t nameLimit = 255;
    static constexpr std::size_t maximumAttempts = 10000;

    Trash(std::filesystem::path dataHome, uid_t userID, TopDirectoryLookup topDirectory,
          std::shared_ptr<const FileSystemCalls> calls, Clock now);

    // Moves the item at `path` (the entry itself: a link is moved as the link)
    // to the Trash and answers its new place in a Trash "files" folder; a
    // folder's place ends with a slash. Throws TrashError.
    std::filesystem::path moveToTrash(const std::filesystem::path& path) const;

    // Moves the verified entry with one rename from its open parent folder;
    // nothing is looked up by path between the verification and the move.
    std::filesystem::path moveToTrash(const VerifiedEntry& entry) const;

    const std::filesystem::path& homeTrash() const { return homeTrash_; }

    // The home Trash below a data folder ("$XDG_DATA_HOME/Trash").
    static std::filesystem::path homeTrashFolder(const std::filesystem::path& dataHome);
    // Whether a folder name is that of a volume's Trash: ".Trash" (with the
    // users' folders in it) or ".Trash-<uid>".
    static bool isVolumeTrashName(std::string_view name) { return name == ".Trash" || name.starts_with(".Trash-"); }

    // The rules a volume's Trash folder must meet, shared by the move and by
    // the scan that lists what the Trash folders hold.
    // The administrator's shared ".Trash": a real folder with the sticky bit.
    static bool isSharedTrashFolder(const EntryStatus& status);
    // A per-user Trash folder: a real folder (not a link) of the user's that
    // neither group nor others may write to.
    static bool isUsableTrashFolder(const EntryStatus& status, uid_t userID);
    // The user's Trash folders that stand now on the volume whose top folder
    // is `topDirectory`, in the order a move tries them: "$topdir/.Trash/$uid"
    // (only inside a shared ".Trash"), then "$topdir/.Trash-$uid". Nothing is
    // made and no link is followed.
    static std::vector<std::filesystem::path>
    existingVolumeTrashes(const std::filesystem::path& topDirectory, uid_t userID,
                          const FileSystemCalls& calls = *FileSystemCalls::shared());

    // The name of the `attempt`-th try (1 is the name itself), kept short
    // enough that the name with ".trashinfo" is a valid file name; never
    // empty, "." or "..".
    static std::string candidateName(const std::string& name, std::size_t attempt, bool isDirectory);

    // A path as the Trash information file writes it: every byte but letters,
    // digits, "-", "_", ".", "~" and "/" as %XX.
    static std::string percentEncoded(const std::string& path);

    // The content of a ".trashinfo" file.
    static std::string infoText(const std::string& encodedPath, TimePoint deletedAt);

private:
    struct Folder {
        ScopedDescriptor descriptor;
        std::filesystem::path root;
        // For a volume's Trash, the top folder the recorded path is relative to.
        std::optional<std::filesystem::path> topDirectory;
    };

    std::optional<std::filesystem::path> moveInto(const Folder& folder, const VerifiedEntry& entry) const;
    std::optional<Folder> volumeTrash(const std::filesystem::path& topDirectory) const;
    bool ensureFolder(const std::filesystem::path& folder) const;

    std::filesystem::path homeTrash_;
    uid_t userID_;
    TopDirectoryLookup topDirectory_;
    std::shared_ptr<const FileSystemCalls> calls_;
    Clock now_;
};

} // namespace duruzivoza
