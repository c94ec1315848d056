#pragma once

#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// What the installed applications of this system account for on disk: the
// programs their entries start, each matched as it is (a package's program,
// an AppImage file, the launcher of a Flatpak or snap), and the folders their
// installations fill, matched by what lies inside (a user-local application
// folder, a Flatpak's or a snap's own folder). A program of an autostart entry
// or unit that is none of these belongs to no installed application.
struct LinuxApplicationPlaces {
    // Each once, in the applications' order.
    std::vector<std::filesystem::path> programs{};
    std::vector<std::filesystem::path> folders{};

    // Reads nothing: the applications already know their programs and places;
    // a Flatpak's folder is "app/<id>" of its installation, a snap's
    // "<name>" of the mounted snaps (`locations` tells where those are).
    static LinuxApplicationPlaces of(const LinuxApplications& applications, const XdgLocations& locations);
    // The same without the Flatpak and snap folders, where it is not known
    // where those installations lie.
    static LinuxApplicationPlaces of(const LinuxApplications& applications);

    // The program is one of `programs`, or lies inside one of `folders`;
    // compared as given, after links are resolved on both sides.
    bool accountsFor(const std::filesystem::path& program) const;

    friend bool operator==(const LinuxApplicationPlaces&, const LinuxApplicationPlaces&) = default;
};

} // namespace duruzivoza
