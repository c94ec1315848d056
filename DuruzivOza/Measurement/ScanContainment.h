#pragma once

#include "Measurement/PathContainment.h"
#include "Model/ScanResult.h"
#include "Platform/ProgramFolders.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The last word on a module's rows before they are shown: a row that would
// move or delete files is kept only when every one of its paths lies inside
// the folder that was searched for it (PathContainment), and every kept path
// carries the identity of the entry found there, taken now, at scan time,
// where the module has not recorded one. A place that is a link, or leads out
// of its folder through a link or a bind mount, is passed over: a row of
// several places keeps the others, a row left with none goes. Nothing
// outside the searched folders is ever offered. A row that removes links as
// links (CleanupItem::removesLinkItself, and the Trash's items of
// CleanupItem::removesLinksAsEntries) keeps a link whose folder really lies
// inside the folder searched for it; what the link leads to is never touched.
//
// The folder searched for a path is the deepest of the searched folders that
// holds it as written (the home folder, the user's own folders, the temporary
// folders, the system root); a path under none of them is held by "/".
//
// The entry recorded for each place (its ScanIdentity, taken by the module
// while it measured) is checked too: it must have been found in the folder
// the place lies in now, inside the searched folder, or the place goes as
// changed since the scan. A folder swapped for a link while the module
// measured, and put back before this check, would otherwise lead the removal
// to the entry the link led to. The copy a duplicate row keeps is held to
// the same rule; when it fails, the whole row goes.
//
// The program's own folders (ProgramFolders) are never offered either: a
// place that is one, lies inside one or holds one is passed over the same way.
// A row that keeps only some of its places has its figures measured again
// on the places it keeps, so it never claims the bytes of those it lost.
class ScanContainment {
public:
    // What the places a row keeps hold: logical bytes, bytes on disk, and
    // whether that is a lower bound.
    struct Figures {
        std::int64_t logicalBytes = 0;
        std::int64_t allocatedBytes = 0;
        bool isPartial = false;
    };
    using Measure = std::function<Figures(const std::vector<std::filesystem::path>&)>;

    // `programFolders` are the program's own folders (ProgramFolders), never
    // offered; `measure` measures the places a row keeps again (see
    // measuring()). `mounts` is read once, here (Live::mountTable() in the
    // program); empty: no mount is known.
    ScanContainment(std::vector<std::filesystem::path> searchedFolders, PathContainment::MountTableReader mounts,
                    std::vector<std::filesystem::path> programFolders, Measure measure);

    struct PassedOver {
        std::string itemID;
        std::filesystem::path path;
        PathContainment::Verdict verdict;
    };

    // Drops the rows that fail, fills in missing identities of the others,
    // and answers what was passed over, in row order.
    std::vector<PassedOver> apply(ScanResult& result) const;

    // Whether the row moves or deletes files by path.
    static bool actsOnPaths(const CleanupItem& item);

    // The folders the live modules search, from the environment: the home
    // folder, its XDG folders, the user's own folders ("user-dirs.dirs"),
    // the temporary folders and the system root.
    static std::vector<std::filesystem::path> liveSearchedFolders(const std::filesystem::path& systemRoot = "/");

    // The kept places measured with a fresh sizer behind the privacy gate of
    // `home` (links not followed, one walk per place).
    static Measure measuring(const std::filesystem::path& home);

private:
    const PathContainment& containmentFor(const std::filesystem::path& path) const;
    // Whether a folder holding a link really lies inside the folder searched
    // for it.
    bool holdsLink(const std::filesystem::path& folder) const;
    // The kept copy of a duplicate row whose recorded entry is no longer
    // that place's (PathContainment::recordsHere), if any.
    std::optional<std::filesystem::path> keptCopyChanged(const CleanupItem& item) const;

    std::vector<PathContainment> containments_;
    ProgramFolders programFolders_;
    Measure measure_;
};

} // namespace duruzivoza
