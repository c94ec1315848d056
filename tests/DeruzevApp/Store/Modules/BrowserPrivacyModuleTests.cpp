// The browser module as the program makes it, over a generated desktop whose
// browsers came as Flatpaks and snaps: each keeps its data in its sandbox
// folder in the home, and its rows wait for every edition to be closed.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "DeruzevApp/Support/ScanRows.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/CopiedProgram.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace deruzev;
using deruzev::test::rowWithID;
using duruzivoza::test::CopiedProgram;

namespace {

namespace fs = std::filesystem;

// A desktop with Firefox from Flathub for the user, Chromium and Brave as
// snaps, and no browser of the distribution's packages.
struct SandboxedBrowsers {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    // The process table the module reads: only what a test puts there.
    duruzivoza::test::TemporaryFolder processes;

    fs::path firefox = home / ".var/app/org.mozilla.firefox/.mozilla/firefox";
    fs::path chromium = home / "snap/chromium/common/chromium";
    fs::path brave = home / "snap/brave/current/.config/BraveSoftware/Brave-Browser";

    SandboxedBrowsers() {
        folder.folder("home/.local/share/flatpak/app/org.mozilla.firefox/x86_64/stable");
        folder.write("home/.var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini",
                     "[Profile0]\nName=default-release\nIsRelative=1\nPath=k3x9.default-release\nDefault=1\n");
        folder.write("home/.var/app/org.mozilla.firefox/.mozilla/firefox/k3x9.default-release/prefs.js", "// prefs\n");
        folder.write("home/.var/app/org.mozilla.firefox/.mozilla/firefox/k3x9.default-release/places.sqlite",
                     std::string(4096, 'p'));
        folder.write("home/.var/app/org.mozilla.firefox/cache/mozilla/firefox/k3x9.default-release/cache2/entries/A1",
                     std::string(8192, 'c'));

        folder.folder("root/snap/chromium/2981/usr/lib/chromium-browser");
        folder.write("home/snap/chromium/common/chromium/Local State", "{}");
        folder.write("home/snap/chromium/common/chromium/Default/Preferences", "{}");
        folder.write("home/snap/chromium/common/chromium/Default/History", std::string(4096, 'h'));
        folder.write("home/snap/chromium/common/.cache/chromium/Default/Cache/Cache_Data/data_0",
                     std::string(8192, 'c'));

        // A snap's home is a link to the folder of its current revision.
        folder.folder("root/snap/brave/512");
        folder.write("home/snap/brave/512/.config/BraveSoftware/Brave-Browser/Default/Preferences", "{}");
        folder.write("home/snap/brave/512/.config/BraveSoftware/Brave-Browser/Default/Bookmarks", "{\"roots\":{}}");
        fs::create_symlink("512", home / "snap/brave/current");
    }

    duruzivoza::ScanResult scan() const {
        ModuleSettings settings;
        settings.home = [home = home] { return home; };
        settings.systemRoot = root;
        settings.environment = [home = home] { return std::map<std::string, std::string>{{"HOME", home.native()}}; };
        settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
        test::giveNoSessionBus(settings);
        test::giveMachineStandIns(settings);
        settings.processes = duruzivoza::ProcessList(processes.path(), duruzivoza::ProcessProbe::live());
        UserDefaults defaults(folder.folder("settings"));
        Preferences preferences(defaults);
        return ModuleDescriptions::browserPrivacy().make(settings, preferences)->scan(std::stop_token{});
    }

    void showInProcessTable(const CopiedProgram& program) const {
        fs::create_symlink("/proc/" + std::to_string(program.pid()), processes.path() / std::to_string(program.pid()));
    }
};

} // namespace

TEST(BrowserPrivacyModule, RealDesktopFlatpakAndSnapBrowsersShowTheDataInTheirSandboxes) {
    SandboxedBrowsers desktop;
    const auto result = desktop.scan();

    struct Case {
        const char* id;
        fs::path place;
        std::string application;
    };
    const auto chromiumSnap = (desktop.root / "snap/chromium").native();
    const auto braveSnap = (desktop.root / "snap/brave").native();
    const std::vector<Case> cases{
        {"browser.firefox.history", desktop.firefox / "k3x9.default-release/places.sqlite", "/app/lib/firefox"},
        {"browser.firefox.httpCache",
         desktop.home / ".var/app/org.mozilla.firefox/cache/mozilla/firefox/k3x9.default-release/cache2",
         "/app/lib/firefox"},
        {"browser.chromium.history", desktop.chromium / "Default/History", chromiumSnap},
        {"browser.chromium.httpCache", desktop.home / "snap/chromium/common/.cache/chromium/Default/Cache",
         chromiumSnap},
        {"browser.brave.bookmarks", desktop.brave / "Default/Bookmarks", braveSnap},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.id);
        const auto* data = rowWithID(result, expected.id);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->path, expected.place);
        EXPECT_GT(data->logicalBytes, 0);
        // Removable only while the sandboxed browser is closed, as any other.
        ASSERT_EQ(data->preconditions.size(), 1u);
        EXPECT_EQ(data->preconditions[0].check,
                  duruzivoza::PreconditionCheck::applicationNotRunning(expected.application));
        EXPECT_TRUE(data->preconditions[0].isSatisfied);
    }
    for (const char* browser : {"firefox", "chromium", "brave"}) {
        EXPECT_EQ(rowWithID(result, std::string("browser.") + browser + ".empty"), nullptr) << browser;
        EXPECT_EQ(rowWithID(result, std::string("browser.") + browser + ".uninstalled"), nullptr) << browser;
    }
}

TEST(BrowserPrivacyModule, RealDesktopARunningSnapBrowserHoldsItsSandboxRows) {
    SandboxedBrowsers desktop;
    CopiedProgram chromium(desktop.root / "snap/chromium/2981/usr/lib/chromium-browser/chrome");
    ASSERT_TRUE(chromium.isRunning());
    desktop.showInProcessTable(chromium);
    const auto result = desktop.scan();

    EXPECT_NE(rowWithID(result, "browser.chromium.running"), nullptr);
    int held = 0;
    for (const auto& item : result.items) {
        if (item.groupID != "browser.group.chromium" || item.risk == duruzivoza::RiskTier::info) {
            continue;
        }
        ++held;
        EXPECT_FALSE(item.unmetPreconditions().empty()) << item.id;
    }
    EXPECT_GT(held, 0);
    // Firefox runs from its own sandbox: its rows stay free.
    const auto* firefox = rowWithID(result, "browser.firefox.history");
    ASSERT_NE(firefox, nullptr);
    EXPECT_TRUE(firefox->unmetPreconditions().empty());
}
