#pragma once

#include "Measurement/PathContainment.h"
#include "Measurement/ProtectedFolders.h"
#include "Modules/Uninstaller/TargetResidue.h"
#include "Platform/ProgramFolders.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A folder of an application that is no longer installed.
struct Leftover {
    std::filesystem::path url;
    std::string identifier; // the id the folder is named by; the package's name for a removed package's
    // Found by a name the package manager's records give (a removed
    // package's name or a name its file list holds), not by an identifier:
    // a hint, never chosen for the user.
    bool byNameOnly = false;
    friend bool operator==(const Leftover&, const Leftover&) = default;
};

// A package the package manager removed and that is not installed now.
struct RemovedPackage {
    std::string name;
    // The files its list still names: dpkg keeps the list of a package
    // removed with its configuration (what could not go: its configuration
    // files, folders still holding something) until it is purged. Empty once
    // purged.
    std::vector<std::string> keptFiles{};
    friend bool operator==(const RemovedPackage&, const RemovedPackage&) = default;
};

// What one installed application left in the home folder: its folders in the
// four XDG homes (by identifier or name token), ~/.<token>, ~/.var/app/<id>,
// ~/snap/<name>, the user's autostart and desktop entries of it and its hicolor
// icons; and the pieces that start it: the program links in ~/.local/bin and
// ~/bin that lead into its folder or to its AppImage, and the user's systemd
// services whose program is its own (with the links that switch them on).
// Each candidate is placed once: claimed by another
// module, gated, answered for by another installed application, a package or
// a program on PATH (shared, never offered), or offered. A slot is examined
// without following links and judged as every scan's places are
// (PathContainment): a slot that is a symbolic link, whose real location is
// not inside the real location of the home (or XDG home) it was found in, or
// that a bind mount shows there from elsewhere, is never offered; so a linked
// applications, autostart or icons folder yields nothing. The one exception is
// a link that is itself the piece (a program link, a unit's switch): it is
// offered as the link, only while the folder holding it really lies inside
// the home, and what it leads to is never touched. The program's own folders
// (ProgramFolders) and the XDG homes' well-known places
// (XdgLocations::isWellKnown) are never residue nor a leftover. A match by a
// name (a token, a hidden folder) is only a hint: it is shared whenever any
// other installed application, package or program on PATH answers for the
// name; a match by identifier whenever another application claims it,
// letters compared without case.
class ResidueInventory {
public:
    // `mounts` gives the mount table, read once here; empty: no mount is
    // known.
    ResidueInventory(XdgLocations locations, const std::vector<std::filesystem::path>& claimedByOtherModules,
                     const PathContainment::MountTableReader& mounts);

    TargetResidue residue(const LinuxApplication& target, const LinuxApplications& among,
                          const DebianPackageDatabase& packages) const;

    // Folders in ~/.var/app and reverse-domain named folders ("tld.maker.App")
    // of the four XDG homes whose id no installed application claims (letters
    // compared without case), in folder order then name order; then, by name
    // only, the folders of the four XDG homes a removed package answers for:
    // named exactly as the package, or as a file its kept list names that no
    // installed package of `packages` lists too, and for which no installed
    // application's name token, no installed package and no program on PATH
    // answers (names compared as name tokens are), with the package name as
    // their id. The homes' well-known places, places other modules claim and
    // the program's own folders are never leftovers.
    std::vector<Leftover> leftovers(const LinuxApplications& among, const DebianPackageDatabase& packages = {},
                                    const std::vector<RemovedPackage>& removed = {}) const;

    // The slot may be offered: written below `folder`, not a symbolic link
    // itself, its real location inside the real location of `folder`, and no
    // bind mount between them (the mount table of `mounts`; empty: no mount
    // is known).
    static bool isOfferable(const std::filesystem::path& slot, const std::filesystem::path& folder,
                            const PathContainment::MountTableReader& mounts);

    // The four XDG homes with the kind of what they hold.
    std::vector<std::pair<std::filesystem::path, ResidueKind>> homes() const;

    // The program's own folders of these homes, nothing of which is offered.
    const ProgramFolders& programFolders() const { return programFolders_; }

    // Whether a command (an Exec or ExecStart value's arguments) starts the
    // application: its program (a bare name looked up on PATH, links
    // resolved) is the application's own program, lies in its folder or is
    // its AppImage; or it runs the application's Flatpak or snap.
    bool startsApplication(const std::vector<std::string>& arguments, const LinuxApplication& application) const;
    // A bare program name as PATH finds it (the first executable file of that
    // name in the PATH folders), the path as this system sees it; absent when
    // none is there. A name with a "/" is not looked up.
    std::optional<std::filesystem::path> lookUpProgram(const std::string& name) const;
    // The folders whose program links are looked at: ~/.local/bin and ~/bin.
    std::vector<std::filesystem::path> programLinkFolders() const;
    // The values of one key of one group of a systemd unit file ("Service",
    // "ExecStart"), in file order, as systemd reads them: comments and other
    // groups skipped, a line continued with a backslash joined, blanks around
    // the key and the value dropped; a value holding a NUL byte is left out.
    // A file with a line that starts like a group header but is none
    // ("[Service]junk") gives nothing: systemd refuses to load it.
    static std::vector<std::string> unitValues(std::string_view text, std::string_view group, std::string_view key);

    const XdgLocations& locations() const { return locations_; }

private:
    // The judge of the slots found in one folder, made once per folder and scan.
    using Containments = std::map<std::filesystem::path, PathContainment>;
    bool offers(const std::filesystem::path& slot, const std::filesystem::path& folder,
                Containments& containments) const;
    // A link that is itself the piece: the link, in a folder that really lies
    // inside the home folder.
    bool offersLink(const std::filesystem::path& link, Containments& containments) const;
    // Who answers for a name, by its normalised form: the installed
    // applications (by their tokens), the installed packages (by name) and
    // the programs on PATH (by file name); `except`'s own (the same
    // application installed once more, its package and its programs) left
    // out.
    std::map<std::string, std::vector<std::filesystem::path>> nameClaims(const LinuxApplications& among,
                                                                         const DebianPackageDatabase& packages,
                                                                         const LinuxApplication* except) const;

    XdgLocations locations_;
    std::optional<std::string> mountTable_;
    std::set<std::string> claimed_;
    ProtectedFolders protectedFolders_;
    // The program's own folders in these homes: never residue or a leftover.
    ProgramFolders programFolders_;
};

// The entries of a folder, hidden ones included, sorted by their composed
// names; none when it cannot be listed.
std::vector<std::filesystem::path> sortedChildren(const std::filesystem::path& folder, bool includesHidden = true);

} // namespace duruzivoza
