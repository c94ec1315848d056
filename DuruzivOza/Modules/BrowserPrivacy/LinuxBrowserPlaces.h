#pragma once

#include "Modules/BrowserPrivacy/BrowserDataKind.h"
#include "Modules/BrowserPrivacy/BrowserDescriptor.h"

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// Where the browsers live on this system, beside the places the catalogue
// keeps under the home folder: the one table of every counterpart.
namespace LinuxBrowserPlaces {

// The user's and the system's base folders the counterparts are found under.
struct Folders {
    // $XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME.
    std::filesystem::path configHome{};
    std::filesystem::path cacheHome{};
    std::filesystem::path dataHome{};
    // The root installed programs are looked for under ("/").
    std::filesystem::path systemRoot{};
    // The home folder (Firefox keeps its data in ~/.mozilla).
    std::filesystem::path home{};

    // The XDG defaults under a home folder.
    static Folders inHome(const std::filesystem::path& home, const std::filesystem::path& systemRoot);
    // The current user's folders from the environment.
    static Folders current(const std::filesystem::path& systemRoot = "/");
};

// The counterparts of one of the catalogue's browsers (by its id), in search
// order, each with its Flatpak's and snap's data folders (sandboxFolders);
// none for a browser that does not exist here.
std::vector<BrowserDescriptor> counterparts(const std::string& browserID, const Folders& folders);

// The system's program folders, in search order.
std::vector<std::filesystem::path> programFolders(const Folders& folders);
// Where the browser's snaps are mounted when installed ("/snap/<name>"): its
// programs run from below them.
std::vector<std::filesystem::path> snapFolders(const Folders& folders, const BrowserDescriptor& browser);
// The folder a Flatpak keeps the user's data of one kind in, below its
// sandbox in the home folder (~/.var/app/<id>/<kind>: "config", "cache",
// "data", or the sandbox itself for ""), whatever the session's XDG folders.
std::filesystem::path flatpakData(const Folders& folders, const BrowserDescriptor::Flatpak& flatpak, const char* kind);
// A snap's folder of the user's data (~/snap/<name>), holding "common" and
// "current" (the snap's home, a link to its revision's folder).
std::filesystem::path snapData(const Folders& folders, const std::string& name);
// Where a Flatpak is installed, for the user and for the system.
std::vector<std::filesystem::path> flatpakInstallations(const Folders& folders,
                                                        const BrowserDescriptor::Flatpak& flatpak);
// The folders desktop entries are read from, in search order.
std::vector<std::filesystem::path> desktopEntryFolders(const Folders& folders);

// Names inside a Chromium profile that current builds here use besides the
// catalogue's names: plain entries and SQLite stores (with companions).
std::vector<std::string> chromiumEntries(BrowserDataKind kind);
std::vector<std::string> chromiumDatabases(BrowserDataKind kind);
// A SQLite store and the table whose rows a kind counts.
struct CountedStore {
    std::string file;
    std::string table;
};
std::vector<CountedStore> chromiumCountedStores(BrowserDataKind kind);

} // namespace LinuxBrowserPlaces

} // namespace duruzivoza
