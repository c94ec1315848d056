#pragma once

#include "Measurement/PathContainment.h"
#include "Model/ScanResult.h"

#include <filesystem>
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
// links (CleanupItem::removesLinkItself) keeps a link whose folder really lies
// inside the folder searched for it; what the link leads to is never touched.
//
// The folder searched for a path is the deepest of the searched folders that
// holds it as written (the home folder, the user's own folders, the temporary
// folders, the system root); a path under none of them is held by "/".
class ScanContainment {
public:
    explicit ScanContainment(std::vector<std::filesystem::path> searchedFolders,
                             PathContainment::MountTableReader mounts = nullptr);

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

private:
    const PathContainment& containmentFor(const std::filesystem::path& path) const;
    // Whether a folder holding a link really lies inside the folder searched
    // for it.
    bool holdsLink(const std::filesystem::path& folder) const;

    std::vector<PathContainment> containments_;
};

} // namespace duruzivoza
