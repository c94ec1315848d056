#pragma once

#include "Modules/BrowserPrivacy/BrowserEngine.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One browser as the catalogue knows it: where its data and caches live and
// how its installation is recognised. The beta and developer editions share
// the release edition's folders, so one descriptor stands for all of them.
struct BrowserDescriptor {
    // Short lower-case id; row ids are built from it.
    std::string id{};
    // One of the BrowserGroup ids.
    std::string groupID{};
    BrowserEngine engine = BrowserEngine::chromium;
    // Application bundle names without ".app", release edition first.
    std::vector<std::string> applicationNames{};
    // The data folder; profiles live in or under it.
    std::filesystem::path supportDirectory{};
    std::filesystem::path cacheDirectory{};
    // The sandbox container's Library folder and the container's name (a
    // sandboxed browser only).
    std::optional<std::filesystem::path> containerDirectory{};
    std::string containerIdentifier{};

    // Installed programs that are not bundles (this system's packages):
    // installation folders in search order (release edition first), the
    // program names looked for in the system's program folders, and the
    // desktop entry names that announce the browser. All empty for a browser
    // that is found by its application bundles.
    std::vector<std::filesystem::path> installationFolders{};
    std::vector<std::string> programNames{};
    std::vector<std::string> desktopEntries{};
    // The snap names and the Flatpak application ids the browser is packaged
    // as, and for each Flatpak the folder its program runs from inside its
    // sandbox (what the process table shows as its executable's folder).
    std::vector<std::string> snaps{};
    struct Flatpak {
        std::string applicationID;
        std::filesystem::path programFolder;
        friend bool operator==(const Flatpak&, const Flatpak&) = default;
    };
    std::vector<Flatpak> flatpaks{};
    // A profile list file ("profiles.ini") that names the profile folders;
    // absent where profiles are found by listing the data folder.
    std::optional<std::filesystem::path> profileList{};
    // The folders the browser's sandboxed packages keep the same data in: a
    // Flatpak's below ~/.var/app/<id>, a snap's below ~/snap/<name>. Each is
    // laid out as the folders above, its profiles read beside theirs.
    struct DataFolders {
        std::filesystem::path supportDirectory;
        std::filesystem::path cacheDirectory;
        // The sandbox's own profile list, where the browser has one.
        std::optional<std::filesystem::path> profileList;
        friend bool operator==(const DataFolders&, const DataFolders&) = default;
    };
    std::vector<DataFolders> sandboxFolders{};
    // One of this system's counterparts: its profiles also hold the places
    // current builds here use (LinuxBrowserPlaces).
    bool isCounterpart = false;

    // The same browser read from each sandbox folder alone: its data, cache
    // and profile list folders those of the sandbox, no sandboxes of its own.
    std::vector<BrowserDescriptor> inSandboxes() const {
        std::vector<BrowserDescriptor> sandboxed;
        for (const auto& sandbox : sandboxFolders) {
            auto copy = *this;
            copy.supportDirectory = sandbox.supportDirectory;
            copy.cacheDirectory = sandbox.cacheDirectory;
            copy.profileList = sandbox.profileList;
            copy.sandboxFolders.clear();
            sandboxed.push_back(std::move(copy));
        }
        return sandboxed;
    }
    // The data folder and each sandbox's, in that order.
    std::vector<std::filesystem::path> dataDirectories() const {
        std::vector<std::filesystem::path> folders{supportDirectory};
        for (const auto& sandbox : sandboxFolders) {
            folders.push_back(sandbox.supportDirectory);
        }
        return folders;
    }

    bool carriesCryptoWallet() const { return id == "brave"; }
    bool carriesOnDeviceModel() const { return id == "chrome" || id == "edge"; }

    friend bool operator==(const BrowserDescriptor&, const BrowserDescriptor&) = default;
};

} // namespace duruzivoza
