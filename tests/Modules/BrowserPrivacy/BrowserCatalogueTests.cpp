#include "Modules/BrowserPrivacy/BrowserCatalogue.h"
#include "Modules/BrowserPrivacy/BrowserGroup.h"
#include "Modules/BrowserPrivacy/OtherPlatform/OtherPlatformBrowsers.h"
#include "TestSupport/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace duruzivoza;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// A home and a system root in a temporary folder, with "/Applications" kept
// under the root.
struct Machine {
    test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");

    BrowserCatalogue catalogue(std::optional<std::vector<fs::path>> applications = std::nullopt) const {
        if (!applications) {
            applications = std::vector<fs::path>{root / "Applications", home / "Applications"};
        }
        return BrowserCatalogue(home, applications, LinuxBrowserPlaces::Folders::inHome(home, root),
                                OtherPlatformBrowsers::descriptors);
    }
};

std::vector<std::string> browserIDsOf(const std::vector<InstalledBrowser>& browsers) {
    std::vector<std::string> ids;
    for (const auto& browser : browsers) {
        ids.push_back(browser.descriptor.id);
    }
    return ids;
}

const BrowserDescriptor& byID(const std::vector<BrowserDescriptor>& all, const std::string& id) {
    for (const auto& descriptor : all) {
        if (descriptor.id == id) {
            return descriptor;
        }
    }
    throw std::runtime_error("no " + id);
}

} // namespace

TEST(BrowserCatalogue, DescriptorsKeepThePlacesUnderTheHomeAndAddTheCounterparts) {
    Machine machine;
    const auto all = machine.catalogue().descriptors();
    std::vector<std::string> ids;
    for (const auto& descriptor : all) {
        ids.push_back(descriptor.id + (descriptor.isCounterpart ? "+" : ""));
    }
    EXPECT_THAT(ids, ElementsAre("safari", "chrome", "chrome+", "chromium+", "brave", "brave+", "edge", "edge+",
                                 "firefox", "firefox+"));

    const auto& safari = all[0];
    EXPECT_EQ(safari.supportDirectory, machine.home / "Library/Safari");
    EXPECT_EQ(safari.containerDirectory, machine.home / "Library/Containers/com.apple.Safari/Data/Library");
    EXPECT_EQ(safari.cacheDirectory, machine.home / "Library/Containers/com.apple.Safari/Data/Library/Caches");
    EXPECT_EQ(all[1].supportDirectory, machine.home / "Library/Application Support/Google/Chrome");
    EXPECT_EQ(all[1].cacheDirectory, machine.home / "Library/Caches/Google/Chrome");
    EXPECT_EQ(all[1].containerDirectory, std::nullopt);
    EXPECT_EQ(all[2].supportDirectory, machine.home / ".config/google-chrome");
    EXPECT_EQ(all[3].supportDirectory, machine.home / ".config/chromium");
    EXPECT_EQ(all[3].cacheDirectory, machine.home / ".cache/chromium");
    EXPECT_EQ(all[3].groupID, BrowserGroup::chromium);
    EXPECT_EQ(all[5].supportDirectory, machine.home / ".config/BraveSoftware/Brave-Browser");
    EXPECT_EQ(all[7].supportDirectory, machine.home / ".config/microsoft-edge");
    EXPECT_EQ(all[9].supportDirectory, machine.home / ".mozilla/firefox");
    EXPECT_EQ(all[9].cacheDirectory, machine.home / ".cache/mozilla/firefox");
    EXPECT_EQ(all[9].profileList, machine.home / ".mozilla/firefox/profiles.ini");
    EXPECT_EQ(all[8].profileList, std::nullopt);

    for (const auto& descriptor : all) {
        EXPECT_EQ(descriptor.carriesCryptoWallet(), descriptor.id == "brave") << descriptor.id;
        EXPECT_EQ(descriptor.carriesOnDeviceModel(), descriptor.id == "chrome" || descriptor.id == "edge")
            << descriptor.id;
    }
}

TEST(BrowserCatalogue, ApplicationFoldersComeBeforeNames) {
    Machine machine;
    fs::create_directories(machine.root / "Applications/Google Chrome Canary.app");
    fs::create_directories(machine.home / "Applications/Google Chrome.app");
    const auto catalogue = machine.catalogue();
    const auto chrome = byID(catalogue.descriptors(), "chrome");
    EXPECT_EQ(catalogue.applicationURL(chrome), machine.root / "Applications/Google Chrome Canary.app");
    // Every edition is found, so all of them can be checked for running.
    EXPECT_THAT(catalogue.applicationURLs(chrome), ElementsAre(machine.root / "Applications/Google Chrome Canary.app",
                                                               machine.home / "Applications/Google Chrome.app"));
    EXPECT_EQ(machine.catalogue(std::vector<fs::path>{}).applicationURL(chrome), std::nullopt);
}

TEST(BrowserCatalogue, PresenceByApplicationOrLeftoverDataInCatalogueOrder) {
    Machine machine;
    // Created in reverse order: the answer keeps the catalogue's order.
    fs::create_directories(machine.home / "Library/Application Support/Firefox");
    fs::create_directories(machine.root / "Applications/Brave Browser Beta.app");
    fs::create_directories(machine.root / "Applications/Safari.app");
    const auto present = machine.catalogue().present();
    EXPECT_THAT(browserIDsOf(present), ElementsAre("safari", "brave", "firefox"));
    // Safari without its data folder is present by its application.
    EXPECT_EQ(present[0].applicationURL, machine.root / "Applications/Safari.app");
    // Firefox left only its data: present, not installed.
    EXPECT_EQ(present[2].applicationURL, std::nullopt);
    EXPECT_FALSE(present[2].isInstalled());

    // Without application folders, presence rests on the data folders alone.
    EXPECT_THAT(browserIDsOf(machine.catalogue(std::vector<fs::path>{}).present()), ElementsAre("firefox"));
    EXPECT_TRUE(BrowserCatalogue(machine.home, std::vector<fs::path>{},
                                 LinuxBrowserPlaces::Folders::inHome(machine.folder / "empty", machine.root),
                                 OtherPlatformBrowsers::descriptors)
                    .present()
                    .size() == 1);
}

TEST(BrowserCatalogue, CounterpartsAreFoundByInstallationFolderProgramOrDesktopEntry) {
    Machine machine;
    // Chromium's package: the program in /usr/bin is a script, the executable
    // lives in its installation folder.
    fs::create_directories(machine.root / "usr/lib/chromium");
    machine.folder.write("root/usr/bin/chromium", "#!/bin/sh\n");
    // Chrome's program is a link into its installation folder.
    fs::create_directories(machine.root / "opt/google/chrome");
    machine.folder.write("root/opt/google/chrome/google-chrome", "");
    fs::create_directories(machine.root / "usr/bin");
    fs::create_symlink(machine.root / "opt/google/chrome/google-chrome", machine.root / "usr/bin/google-chrome");
    // A program of its own, outside any installation folder.
    machine.folder.write("root/usr/local/bin/microsoft-edge", "");
    // Firefox is announced by a desktop entry only.
    machine.folder.write("home/.local/share/applications/firefox.desktop", "[Desktop Entry]\n");

    // Brave left its data, and no program of it is found.
    fs::create_directories(machine.home / ".config/BraveSoftware/Brave-Browser");

    const auto catalogue = machine.catalogue();
    const auto present = catalogue.present();
    EXPECT_THAT(browserIDsOf(present), ElementsAre("chrome", "chromium", "brave", "edge", "firefox"));
    // A program that is not a bundle cannot be proven absent.
    EXPECT_TRUE(present[2].applicationURLs.empty());
    EXPECT_TRUE(present[2].runningUndeterminable);
    EXPECT_TRUE(present[2].isInstalled());
    EXPECT_FALSE(present[0].runningUndeterminable);
    EXPECT_THAT(present[0].applicationURLs, ElementsAre(machine.root / "opt/google/chrome"));
    // The launcher script is never what runs: the installation folder alone is checked.
    EXPECT_THAT(present[1].applicationURLs, ElementsAre(machine.root / "usr/lib/chromium"));
    EXPECT_THAT(present[3].applicationURLs, ElementsAre(fs::canonical(machine.root / "usr/local/bin/microsoft-edge")));
    EXPECT_TRUE(present[4].applicationURLs.empty());
    EXPECT_TRUE(present[4].runningUndeterminable);
    EXPECT_TRUE(present[4].isInstalled());
}

// Snaps and Flatpaks run their programs from below the snap's mount and from
// a folder inside the sandbox: those are what the running check looks at. A
// launcher script alone makes the browser present, but it is not what runs.
TEST(BrowserCatalogue, SnapFlatpakAndLauncherFormsOfTheCounterparts) {
    Machine machine;
    fs::create_directories(machine.root / "snap/firefox/4336");
    fs::create_directories(machine.root / "var/lib/flatpak/app/org.chromium.Chromium/current");
    fs::create_directories(machine.home / ".local/share/flatpak/app/com.brave.Browser");
    fs::create_directories(machine.root / "snap/brave");
    machine.folder.write("root/usr/bin/microsoft-edge", "#!/bin/sh\nexec /elsewhere/msedge\n");

    const auto present = machine.catalogue().present();
    EXPECT_THAT(browserIDsOf(present), ElementsAre("chromium", "brave", "edge", "firefox"));
    EXPECT_THAT(present[0].applicationURLs, ElementsAre(fs::path("/app/chromium")));
    EXPECT_EQ(present[0].descriptor.groupID, BrowserGroup::chromium);
    EXPECT_THAT(present[1].applicationURLs, ElementsAre(machine.root / "snap/brave", fs::path("/app/brave")));
    EXPECT_TRUE(present[2].applicationURLs.empty());
    EXPECT_TRUE(present[2].runningUndeterminable);
    EXPECT_THAT(present[3].applicationURLs, ElementsAre(machine.root / "snap/firefox"));
    EXPECT_FALSE(present[3].runningUndeterminable);
}

// The live catalogue (no other descriptors) holds this system's counterparts
// only: none of them lives in the other platform's library or is Safari.
TEST(BrowserCatalogue, ThisPlatformCatalogueHasOnlyTheCounterparts) {
    Machine machine;
    const auto live =
        BrowserCatalogue(machine.home, std::vector<fs::path>{}, LinuxBrowserPlaces::Folders::inHome(machine.home, "/"))
            .descriptors();
    ASSERT_FALSE(live.empty());
    for (const auto& descriptor : live) {
        EXPECT_TRUE(descriptor.isCounterpart) << descriptor.id;
        EXPECT_NE(descriptor.engine, BrowserEngine::webKit) << descriptor.id;
        EXPECT_EQ(descriptor.supportDirectory.native().find("Library/"), std::string::npos) << descriptor.id;
        EXPECT_EQ(descriptor.cacheDirectory.native().find("Library/"), std::string::npos) << descriptor.id;
    }
    const auto withOthers = machine.catalogue().descriptors();
    EXPECT_EQ(withOthers.size(), live.size() + 5);
}

// Each counterpart's Flatpak and snap keep their data in the home, whatever
// the session's XDG folders say: there the browser's profiles are read too.
TEST(BrowserCatalogue, RealDesktopSandboxFoldersOfTheCounterparts) {
    Machine machine;
    const auto& home = machine.home;
    // Folders the session names elsewhere do not move the sandboxes.
    const LinuxBrowserPlaces::Folders folders{home / "cfg", home / "cch", home / "dat", machine.root, home};
    using Folders = BrowserDescriptor::DataFolders;
    const std::map<std::string, std::vector<Folders>> expected{
        {"chrome",
         {{home / ".var/app/com.google.Chrome/config/google-chrome",
           home / ".var/app/com.google.Chrome/cache/google-chrome", std::nullopt}}},
        {"chromium",
         {{home / ".var/app/org.chromium.Chromium/config/chromium",
           home / ".var/app/org.chromium.Chromium/cache/chromium", std::nullopt},
          {home / "snap/chromium/common/chromium", home / "snap/chromium/common/.cache/chromium", std::nullopt}}},
        {"brave",
         {{home / ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
           home / ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser", std::nullopt},
          {home / "snap/brave/current/.config/BraveSoftware/Brave-Browser",
           home / "snap/brave/common/.cache/BraveSoftware/Brave-Browser", std::nullopt}}},
        {"edge",
         {{home / ".var/app/com.microsoft.Edge/config/microsoft-edge",
           home / ".var/app/com.microsoft.Edge/cache/microsoft-edge", std::nullopt}}},
        {"firefox",
         {{home / ".var/app/org.mozilla.firefox/.mozilla/firefox",
           home / ".var/app/org.mozilla.firefox/cache/mozilla/firefox",
           home / ".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini"},
          {home / "snap/firefox/common/.mozilla/firefox", home / "snap/firefox/common/.cache/mozilla/firefox",
           home / "snap/firefox/common/.mozilla/firefox/profiles.ini"}}},
    };
    for (const char* id : {"chrome", "brave", "edge", "firefox"}) {
        for (const auto& descriptor : LinuxBrowserPlaces::counterparts(id, folders)) {
            SCOPED_TRACE(descriptor.id);
            EXPECT_EQ(descriptor.sandboxFolders, expected.at(descriptor.id));
        }
    }

    // A sandbox's data folder alone makes its browser present.
    fs::create_directories(home / ".var/app/org.mozilla.firefox/.mozilla/firefox");
    EXPECT_THAT(browserIDsOf(machine.catalogue().present()), ElementsAre("firefox"));
}
