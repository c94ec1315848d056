#pragma once

#include "Measurement/PathContainment.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// An entry of a swept Library folder named after an application no
// installed application claims.
struct LibraryLeftover {
    std::filesystem::path url;
    std::string identifier;
    ResidueKind kind = ResidueKind::data;
    // The name of an installed application of the same maker.
    std::optional<std::string> makerStillInstalled;
    friend bool operator==(const LibraryLeftover&, const LibraryLeftover&) = default;
};

// What applications that are gone left in the swept Library folders.
class LeftoverInventory {
public:
    // `systemPrefixes`: the beginnings of the identifiers of the operating
    // system's own software, whose entries are never leftovers (none here:
    // this system's software names nothing in the swept folders). `mounts`:
    // the mount table the home's places are checked against; empty: no mount
    // is known.
    LeftoverInventory(const std::filesystem::path& homeDirectory, std::optional<UninstallerCatalogue> catalogue,
                      const PathContainment::MountTableReader& mounts, std::vector<std::string> systemPrefixes = {});

    // Nothing at all when the installed list is incomplete. Entries named
    // after the operating system's identifiers, claimed by an installed application,
    // whose location key is in `claimedKeys` (places other modules own), or
    // that lead out of their folder are passed over; so is every entry that
    // is a link or is reached through a linked folder below the home that
    // leads out of it (a linked Library or support folder): emptying it
    // would remove what lies elsewhere. `reporting` is called
    // with each leftover before it is recorded.
    std::vector<LibraryLeftover> leftovers(const InstalledApplications& installed,
                                           const std::function<void(const std::filesystem::path&)>& reporting,
                                           const std::set<std::string>& claimedKeys = {}) const;

    // The identifier a name carries once ".binarycookies", ".savedState" and
    // ".plist" are removed: three or more non-empty dotted pieces, no space,
    // not hidden, and usable as a file name.
    static std::optional<std::string> identifier(std::string_view name);

    const UninstallerCatalogue& catalogue() const { return catalogue_; }

private:
    UninstallerCatalogue catalogue_;
    PathContainment homeContainment_;
    std::vector<std::string> systemPrefixes_;
};

} // namespace duruzivoza
