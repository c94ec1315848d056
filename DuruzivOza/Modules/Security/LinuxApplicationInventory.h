#pragma once

#include "Measurement/ProtectedFolders.h"
#include "Modules/Security/ApplicationInventory.h"
#include "Modules/Security/ProgramWritability.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace duruzivoza {

// The security audit's applications on this system: the installed
// applications every module reads (desktop entries), each recorded like a
// bundle. Nothing here checks signatures or notarisation, so both read as
// unavailable; what is read for real is where the application came from (the
// download attributes of its AppImage or folder) and whether another user
// could change its program.
struct LinuxApplicationInventory {
    using ApplicationSource = std::function<LinuxApplications(std::stop_token)>;
    using WritabilityTest = std::function<ProgramWritability(const std::filesystem::path&)>;

    ApplicationSource applications;
    ApplicationInventory::ProvenanceReading provenanceOf;
    WritabilityTest writabilityOf;
    // Where the applications' installations lie (the Flatpak and snap
    // folders); absent, only their programs and own places are accounted for.
    std::optional<XdgLocations> locations{};

    LinuxApplicationInventory(ApplicationSource applications, ApplicationInventory::ProvenanceReading provenanceOf,
                              WritabilityTest writabilityOf, std::optional<XdgLocations> locations = std::nullopt);
    // The live inventory: the desktop entries of `locations` with the package
    // database under its system root, the live provenance reader, and the
    // writability of each program for the user `userID` (personal folders of
    // the locations' home are never examined).
    LinuxApplicationInventory(const XdgLocations& locations, std::uint32_t userID);

    // One record per distinct place (an AppImage or application folder shared
    // by two desktop entries is recorded once, under the first); `reporting`
    // hears each place before it is read. Folders of desktop entries that
    // could not be listed are failures. The result's programs and folders
    // are what the applications account for (LinuxApplicationPlaces). Never
    // throws.
    ApplicationInventory::Result scan(std::stop_token stop,
                                      const std::function<void(const std::filesystem::path&)>& reporting = {}) const;

    // The place an application is recorded under: its AppImage or its folder,
    // else its desktop entry.
    static const std::filesystem::path& place(const LinuxApplication& application);
    // The signature of every application here: neither the signature nor the
    // notarisation can be checked on this system.
    static ApplicationSignature unavailableSignature();

    // Whether another user than `userID` and the administrator could change
    // the program: its file or the folder holding it (links followed) has a
    // group or other write bit, or belongs to someone else. A gated place, an
    // empty path or one where nothing exists is `notChecked`.
    static ProgramWritability writability(const std::filesystem::path& program, std::uint32_t userID,
                                          const ProtectedFolders& gated);
};

} // namespace duruzivoza
