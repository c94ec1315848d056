#pragma once

#include "Platform/MountInfo.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// Whether a place a scan found really lies inside the folder the scan
// searched. A row is offered only for places that do: the place itself is no
// symbolic link, and its real location (every link above it resolved) lies
// strictly inside the searched folder's own real location. A link between the
// searched folder and the place may stay inside it; one that leads out makes
// the place someone else's. Links above the searched folder (a home reached
// through "/home -> /data/home") change nothing, since both sides are taken
// at their real location.
//
// A bind mount between the searched folder and the place shows another
// folder's files under a name inside it, and counts as leading out; so does a
// mount on the place itself. A separate file system mounted there as a whole
// (a disk, a tmpfs) really is inside.
class PathContainment {
public:
    enum class Verdict {
        inside,
        // Not below the searched folder as written, or with "." or ".." in it.
        notBelow,
        // The place itself is a symbolic link.
        placeIsLink,
        // Its real location is outside the searched folder.
        leadsOut,
        // A bind mount lies between the searched folder and the place, or a
        // mount on the place itself.
        throughMount,
        // Nothing is there.
        missing,
        // The place or the searched folder could not be examined.
        unreadable,
        // One of the program's own folders, inside one or holding one
        // (ScanContainment's verdict; never this check's).
        programFolder,
        // The entry recorded for the place was found in another folder than
        // the one the place lies in now, or outside the searched folder
        // (ScanContainment's verdict, from recordsHere()).
        changed,
    };

    // The mount table's text, absent when it cannot be read (then mounts are
    // not looked at: links still are).
    using MountTableReader = std::function<std::optional<std::string>()>;

    // `searchedFolder` as the module names it; its real location is resolved
    // once, here. `mounts` is read once, here (Live::mountTable() in the
    // program); empty: no mount is known (mounts are not looked at).
    PathContainment(std::filesystem::path searchedFolder, const MountTableReader& mounts);

    Verdict check(const std::filesystem::path& place) const;
    bool contains(const std::filesystem::path& place) const { return check(place) == Verdict::inside; }

    // Whether the entry recorded for `place` in `recordedParent` (its folder
    // with every link resolved when it was recorded, ScanIdentity) is still
    // the place's entry: that folder lies inside the searched folder's real
    // location, and the folder holding `place` resolves to that very folder
    // now. A place whose folder no longer resolves is held to the first rule
    // alone (the removal skips what is gone). A folder swapped for a link
    // while the entry was recorded, and put back since, fails the check: the
    // removal would otherwise act where the link led.
    bool recordsHere(const std::filesystem::path& place, const std::filesystem::path& recordedParent) const;

    const std::filesystem::path& searchedFolder() const { return searched_; }

    // The verdict's name, for logs and test messages.
    static const char* name(Verdict verdict);

    // Whether `path` lies strictly below `folder`, comparing whole
    // components of the two texts as they are.
    static bool isStrictlyBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

    // The place of the first folder of `folders` that lexically holds
    // `place` at any depth; the deepest such folder wins.
    static std::optional<std::filesystem::path> searchedFolderOf(const std::filesystem::path& place,
                                                                 const std::vector<std::filesystem::path>& folders);

private:
    std::filesystem::path searched_;
    std::optional<std::filesystem::path> realSearched_;
    std::vector<MountInfoEntry> mounts_;
};

} // namespace duruzivoza
