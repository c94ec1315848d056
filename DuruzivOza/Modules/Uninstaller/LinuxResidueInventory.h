#pragma once

#include "Measurement/ProtectedFolders.h"
#include "Modules/Uninstaller/DebianPackageDatabase.h"
#include "Modules/Uninstaller/LinuxApplications.h"
#include "Modules/Uninstaller/TargetResidue.h"
#include "Modules/Uninstaller/XdgLocations.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

// A folder of an application that is no longer installed.
struct LinuxLeftover {
    std::filesystem::path url;
    std::string identifier; // the id the folder is named by
    friend bool operator==(const LinuxLeftover&, const LinuxLeftover&) = default;
};

// What one installed application left in the home folder: its folders in the
// four XDG homes (by identifier or name token), ~/.<token>, ~/.var/app/<id>,
// ~/snap/<name>, the user's autostart and desktop entries of it and its hicolor
// icons. Each candidate is placed once, as ResidueInventory does: claimed by
// another module, gated, answered for by another installed application, a
// package or a program on PATH (shared, never offered), or offered. A slot is
// examined without following links: a slot that is a symbolic link, or whose
// real location is not inside the real location of the folder it was found
// in, is never offered.
class LinuxResidueInventory {
public:
    LinuxResidueInventory(XdgLocations locations, const std::vector<std::filesystem::path>& claimedByOtherModules);

    TargetResidue residue(const LinuxApplication& target, const LinuxApplications& among,
                          const DebianPackageDatabase& packages) const;

    // Folders in ~/.var/app and reverse-domain named folders ("tld.maker.App")
    // of the four XDG homes whose id no installed application claims, in
    // folder order then name order. Places other modules claim are left out.
    std::vector<LinuxLeftover> leftovers(const LinuxApplications& among) const;

    // The slot may be offered: not a symbolic link itself, and its real
    // location lies inside the real location of `folder`.
    static bool isOfferable(const std::filesystem::path& slot, const std::filesystem::path& folder);

    // The four XDG homes with the kind of what they hold.
    std::vector<std::pair<std::filesystem::path, ResidueKind>> homes() const;

    const XdgLocations& locations() const { return locations_; }

private:
    XdgLocations locations_;
    std::set<std::string> claimed_;
    ProtectedFolders protectedFolders_;
};

} // namespace duruzivoza
