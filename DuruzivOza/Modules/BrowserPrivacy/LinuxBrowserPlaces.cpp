#include "Modules/BrowserPrivacy/LinuxBrowserPlaces.h"

#include "Modules/BrowserPrivacy/BrowserGroup.h"
#include "Platform/UserFolders.h"

namespace duruzivoza::LinuxBrowserPlaces {
namespace fs = std::filesystem;

Folders Folders::inHome(const fs::path& home, const fs::path& systemRoot) {
    return {home / ".config", home / ".cache", home / ".local/share", systemRoot, home};
}

Folders Folders::current(const fs::path& systemRoot) {
    return {UserFolders::configHome(), UserFolders::cacheHome(), UserFolders::dataHome(), systemRoot,
            UserFolders::home()};
}

namespace {

struct Row {
    const char* catalogueID;
    const char* id;
    const char* groupID;
    BrowserEngine engine;
    // Below $XDG_CONFIG_HOME (or the home folder for Firefox) and $XDG_CACHE_HOME.
    const char* support;
    const char* cache;
    bool supportInHome;
    std::vector<const char*> installationFolders;
    std::vector<const char*> programs;
    std::vector<const char*> desktopEntries;
    const char* profileList;
    std::vector<const char*> snaps;
    std::vector<BrowserDescriptor::Flatpak> flatpaks;
    // Where the snap keeps its data folder, below ~/snap/<name>: in "common"
    // where the browser moved it there, else in "current" (the snap's home,
    // with its own .config).
    const char* snapSupport = nullptr;
};

const std::vector<Row>& table() {
    static const std::vector<Row> rows{
        {"chrome",
         "chrome",
         BrowserGroup::chrome,
         BrowserEngine::chromium,
         "google-chrome",
         "google-chrome",
         false,
         {"opt/google/chrome", "opt/google/chrome-beta", "opt/google/chrome-unstable"},
         {"google-chrome", "google-chrome-stable", "google-chrome-beta", "google-chrome-unstable"},
         {"google-chrome.desktop", "google-chrome-beta.desktop", "google-chrome-unstable.desktop"},
         nullptr,
         {},
         {{"com.google.Chrome", "/app/extra"}}},
        // Chromium has no edition of its own in the catalogue; it stands
        // beside Chrome, under its own name.
        {"chrome",
         "chromium",
         BrowserGroup::chromium,
         BrowserEngine::chromium,
         "chromium",
         "chromium",
         false,
         {"usr/lib/chromium", "usr/lib/chromium-browser"},
         {"chromium", "chromium-browser"},
         {"chromium.desktop", "chromium-browser.desktop"},
         nullptr,
         {"chromium"},
         {{"org.chromium.Chromium", "/app/chromium"}},
         "common/chromium"},
        {"brave",
         "brave",
         BrowserGroup::brave,
         BrowserEngine::chromium,
         "BraveSoftware/Brave-Browser",
         "BraveSoftware/Brave-Browser",
         false,
         {"opt/brave.com/brave", "opt/brave.com/brave-beta", "opt/brave.com/brave-nightly"},
         {"brave-browser", "brave-browser-stable", "brave-browser-beta", "brave-browser-nightly"},
         {"brave-browser.desktop", "brave-browser-beta.desktop", "brave-browser-nightly.desktop"},
         nullptr,
         {"brave"},
         {{"com.brave.Browser", "/app/brave"}},
         "current/.config/BraveSoftware/Brave-Browser"},
        {"edge",
         "edge",
         BrowserGroup::edge,
         BrowserEngine::chromium,
         "microsoft-edge",
         "microsoft-edge",
         false,
         {"opt/microsoft/msedge", "opt/microsoft/msedge-beta", "opt/microsoft/msedge-dev"},
         {"microsoft-edge", "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev"},
         {"microsoft-edge.desktop", "microsoft-edge-beta.desktop", "microsoft-edge-dev.desktop"},
         nullptr,
         {},
         {{"com.microsoft.Edge", "/app/extra"}}},
        {"firefox",
         "firefox",
         BrowserGroup::firefox,
         BrowserEngine::gecko,
         ".mozilla/firefox",
         "mozilla/firefox",
         true,
         {"usr/lib/firefox", "usr/lib/firefox-esr", "opt/firefox"},
         {"firefox", "firefox-esr"},
         {"firefox.desktop", "firefox-esr.desktop"},
         "profiles.ini",
         {"firefox"},
         {{"org.mozilla.firefox", "/app/lib/firefox"}},
         "common/.mozilla/firefox"},
    };
    return rows;
}

BrowserDescriptor::DataFolders sandbox(const fs::path& support, const fs::path& cache, const char* profileList) {
    BrowserDescriptor::DataFolders folders{support, cache, std::nullopt};
    if (profileList != nullptr) {
        folders.profileList = support / profileList;
    }
    return folders;
}

} // namespace

fs::path flatpakData(const Folders& folders, const BrowserDescriptor::Flatpak& flatpak, const char* kind) {
    const auto base = folders.home / ".var/app" / flatpak.applicationID;
    return *kind == '\0' ? base : base / kind;
}

fs::path snapData(const Folders& folders, const std::string& name) { return folders.home / "snap" / name; }

std::vector<BrowserDescriptor> counterparts(const std::string& browserID, const Folders& folders) {
    std::vector<BrowserDescriptor> found;
    for (const auto& row : table()) {
        if (browserID != row.catalogueID) {
            continue;
        }
        BrowserDescriptor descriptor;
        descriptor.id = row.id;
        descriptor.groupID = row.groupID;
        descriptor.engine = row.engine;
        descriptor.isCounterpart = true;
        descriptor.supportDirectory = (row.supportInHome ? folders.home : folders.configHome) / row.support;
        descriptor.cacheDirectory = folders.cacheHome / row.cache;
        for (const char* folder : row.installationFolders) {
            descriptor.installationFolders.push_back(folders.systemRoot / folder);
        }
        descriptor.programNames.assign(row.programs.begin(), row.programs.end());
        descriptor.desktopEntries.assign(row.desktopEntries.begin(), row.desktopEntries.end());
        descriptor.snaps.assign(row.snaps.begin(), row.snaps.end());
        descriptor.flatpaks = row.flatpaks;
        if (row.profileList != nullptr) {
            descriptor.profileList = descriptor.supportDirectory / row.profileList;
        }
        for (const auto& flatpak : row.flatpaks) {
            descriptor.sandboxFolders.push_back(
                sandbox(flatpakData(folders, flatpak, row.supportInHome ? "" : "config") / row.support,
                        flatpakData(folders, flatpak, "cache") / row.cache, row.profileList));
        }
        if (row.snapSupport != nullptr) {
            for (const char* name : row.snaps) {
                const auto data = snapData(folders, name);
                descriptor.sandboxFolders.push_back(
                    sandbox(data / row.snapSupport, data / "common/.cache" / row.cache, row.profileList));
            }
        }
        found.push_back(std::move(descriptor));
    }
    return found;
}

std::vector<fs::path> programFolders(const Folders& folders) {
    return {folders.systemRoot / "usr/bin", folders.systemRoot / "usr/local/bin", folders.systemRoot / "bin"};
}

std::vector<fs::path> snapFolders(const Folders& folders, const BrowserDescriptor& browser) {
    std::vector<fs::path> found;
    for (const auto& name : browser.snaps) {
        found.push_back(folders.systemRoot / "snap" / name);
    }
    return found;
}

std::vector<fs::path> flatpakInstallations(const Folders& folders, const BrowserDescriptor::Flatpak& flatpak) {
    return {folders.dataHome / "flatpak/app" / flatpak.applicationID,
            folders.systemRoot / "var/lib/flatpak/app" / flatpak.applicationID};
}

std::vector<fs::path> desktopEntryFolders(const Folders& folders) {
    return {folders.dataHome / "applications", folders.systemRoot / "usr/local/share/applications",
            folders.systemRoot / "usr/share/applications"};
}

std::vector<std::string> chromiumEntries(BrowserDataKind) { return {}; }

std::vector<std::string> chromiumDatabases(BrowserDataKind kind) {
    // Cookies moved into the profile's "Network" folder.
    if (kind == BrowserDataKind::cookies) {
        return {"Network/Cookies"};
    }
    return {};
}

std::vector<CountedStore> chromiumCountedStores(BrowserDataKind kind) {
    if (kind == BrowserDataKind::cookies) {
        return {{"Network/Cookies", "cookies"}};
    }
    return {};
}

} // namespace duruzivoza::LinuxBrowserPlaces
