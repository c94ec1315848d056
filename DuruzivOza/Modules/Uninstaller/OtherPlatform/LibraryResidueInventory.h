#pragma once

#include "Measurement/PathContainment.h"
#include "Measurement/ProtectedFolders.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/ResidueInventory.h"
#include "Modules/Uninstaller/TargetResidue.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Services/LinuxApplications/ApplicationBundle.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

// What one application left in the user's home Library. Every candidate is
// placed once: a finding the uninstaller may offer, a place another module
// claims, a place behind a privacy gate, or a place another installed
// application answers for too. A finding is offered only when its location
// lies inside the folder it was built in or listed from, so a link or a name
// never leads a removal out of the Library.
class LibraryResidueInventory {
public:
    // `mounts`: the mount table the home's places are checked against; empty:
    // no mount is known.
    LibraryResidueInventory(std::filesystem::path homeDirectory, std::optional<UninstallerCatalogue> catalogue,
                            const std::vector<std::filesystem::path>& claimedByOtherModules,
                            const PathContainment::MountTableReader& mounts);

    TargetResidue residue(const ApplicationBundle& bundle, const InstalledApplications& among) const;

    struct NamedMatches {
        std::vector<ResidueFinding> findings;
        std::vector<SharedFolder> sharedFolders;
    };
    NamedMatches namedMatches(const ApplicationBundle& bundle) const;
    std::vector<ResidueFinding> partitionMatches(const ApplicationBundle& bundle) const;
    std::vector<std::filesystem::path> dotDirectories(const ApplicationBundle& bundle) const;
    std::vector<GroupContainerUse> groupContainers(const ApplicationBundle& bundle,
                                                   const std::vector<ApplicationBundle>& among) const;

    const UninstallerCatalogue& catalogue() const { return catalogue_; }
    const std::set<std::string>& claimed() const { return claimed_; }

private:
    struct MakerChildren {
        std::vector<std::filesystem::path> matched;
        std::vector<std::string> others;
    };
    std::vector<std::filesystem::path> byHostPreferences(const std::string& identifier) const;
    MakerChildren childrenOfMakerFolder(const std::filesystem::path& folder, const ApplicationBundle& bundle) const;

    UninstallerCatalogue catalogue_;
    std::filesystem::path home_;
    std::set<std::string> claimed_;
    ProtectedFolders protectedFolders_;
    PathContainment homeContainment_;
};

} // namespace duruzivoza
