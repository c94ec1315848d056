#include "Modules/BrowserPrivacy/BrowserCatalogue.h"
#include "Modules/BrowserPrivacy/BrowserProfileInventory.h"
#include "Modules/BrowserPrivacy/OtherPlatform/OtherPlatformBrowsers.h"
#include "TestSupport/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace duruzivoza;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

struct Browsers {
    test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    BrowserCatalogue catalogue{home, std::vector<fs::path>{},
                               LinuxBrowserPlaces::Folders::inHome(home, folder.folder("root")),
                               OtherPlatformBrowsers::descriptors};

    BrowserDescriptor descriptor(const std::string& id, bool counterpart = false) const {
        for (auto& descriptor : catalogue.descriptors()) {
            if (descriptor.id == id && descriptor.isCounterpart == counterpart) {
                return descriptor;
            }
        }
        throw std::runtime_error("no " + id);
    }
};

std::vector<std::string> profileIDsOf(const std::vector<BrowserProfile>& profiles) {
    std::vector<std::string> ids;
    for (const auto& profile : profiles) {
        ids.push_back(profile.id);
    }
    return ids;
}

std::vector<std::string> namesOf(const std::vector<BrowserProfile>& profiles) {
    std::vector<std::string> names;
    for (const auto& profile : profiles) {
        names.push_back(profile.name);
    }
    return names;
}

} // namespace

TEST(BrowserProfileInventory, ChromiumProfilesAreFoldersWithPreferencesInNumericOrder) {
    Browsers browsers;
    const auto chrome = browsers.descriptor("chrome");
    for (const char* name : {"Profile 10", "Default", "Profile 2"}) {
        browsers.folder.write("home/Library/Application Support/Google/Chrome/" + std::string(name) + "/Preferences",
                              "{}");
    }
    fs::create_directories(chrome.supportDirectory / "Crashpad");
    browsers.folder.write("home/Library/Application Support/Google/Chrome/.Hidden/Preferences", "{}");

    const auto profiles = BrowserProfileInventory().profiles(chrome);
    EXPECT_THAT(profileIDsOf(profiles), ElementsAre("Default", "Profile 2", "Profile 10"));
    EXPECT_THAT(namesOf(profiles), ElementsAre("Default", "Profile 2", "Profile 10"));
    EXPECT_EQ(profiles[0].supportURL, chrome.supportDirectory / "Default");
    EXPECT_EQ(profiles[0].cacheURL, browsers.home / "Library/Caches/Google/Chrome/Default");
}

TEST(BrowserProfileInventory, LocalStateNamesTheProfilesAndItsFailuresCostOnlyTheNames) {
    struct Case {
        const char* what;
        const char* localState;
        std::map<std::string, std::string> names;
    };
    const Case cases[] = {
        {"names",
         R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"},"Default":{"name":"Home"}}}})",
         {{"Profile 1", "Work"}, {"Default", "Home"}}},
        {"empty name and wrong types skipped",
         R"({"profile":{"info_cache":{"Profile 1":{"name":""},"Default":{"name":3},"X":[],"Y":{"name":"Y"}}}})",
         {{"Y", "Y"}}},
        {"not JSON", "{not json", {}},
        {"top level an array", "[1,2]", {}},
        {"info_cache an array", R"({"profile":{"info_cache":[{"name":"Work"}]}})", {}},
        {"profile missing", R"({"other":{}})", {}},
        {"empty", "", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(BrowserProfileInventory::chromiumProfileNames(testCase.localState), testCase.names) << testCase.what;
    }

    Browsers browsers;
    const auto chrome = browsers.descriptor("chrome");
    browsers.folder.write("home/Library/Application Support/Google/Chrome/Profile 1/Preferences", "{}");
    browsers.folder.write("home/Library/Application Support/Google/Chrome/Default/Preferences", "{}");
    // Missing: folder names.
    EXPECT_THAT(namesOf(BrowserProfileInventory().profiles(chrome)), ElementsAre("Default", "Profile 1"));
    browsers.folder.write("home/Library/Application Support/Google/Chrome/Local State", cases[0].localState);
    EXPECT_THAT(namesOf(BrowserProfileInventory().profiles(chrome)), ElementsAre("Home", "Work"));
}

TEST(BrowserProfileInventory, FirefoxProfilesAreNamedAfterTheirFolders) {
    Browsers browsers;
    const auto firefox = browsers.descriptor("firefox");
    for (const char* name : {"x1y2z3.default-release", "Test", "trailing.", "noprefs"}) {
        fs::create_directories(firefox.supportDirectory / "Profiles" / name);
        if (std::string(name) != "noprefs") {
            browsers.folder.write("home/Library/Application Support/Firefox/Profiles/" + std::string(name) +
                                  "/prefs.js");
        }
    }
    const auto profiles = BrowserProfileInventory().profiles(firefox);
    EXPECT_THAT(profileIDsOf(profiles), ElementsAre("Test", "trailing.", "x1y2z3.default-release"));
    EXPECT_THAT(namesOf(profiles), ElementsAre("Test", "trailing.", "default-release"));
    EXPECT_EQ(profiles[2].cacheURL, browsers.home / "Library/Caches/Firefox/Profiles/x1y2z3.default-release");
}

TEST(BrowserProfileInventory, FirefoxHereReadsItsProfileList) {
    EXPECT_THAT(BrowserProfileInventory::geckoProfileEntries("[General]\nStartWithLastProfile=1\n\n"
                                                             "[Profile1]\nName=work\nIsRelative=1\nPath=ab.work\n"
                                                             "[Install4F96D1932A9F858E]\nDefault=ab.work\n"
                                                             "[Profile0]\r\nName = default\r\nIsRelative=0\r\n"
                                                             "Path=/srv/ff/cd.default\r\n"
                                                             "[Profile2]\nName=no path\n"),
                ElementsAre(GeckoProfileEntry{"work", "ab.work", true},
                            GeckoProfileEntry{"default", "/srv/ff/cd.default", false}));
    EXPECT_TRUE(BrowserProfileInventory::geckoProfileEntries("").empty());
    EXPECT_TRUE(BrowserProfileInventory::geckoProfileEntries("Path=x\n[Profile0\nPath=y").empty());

    Browsers browsers;
    const auto firefox = browsers.descriptor("firefox", true);
    const auto outside = browsers.folder.folder("outside");
    browsers.folder.write("outside/prefs.js");
    browsers.folder.write("home/prefs.js");
    browsers.folder.write("elsewhere/prefs.js");
    browsers.folder.write("home/.mozilla/firefox/Profiles/ab.work/prefs.js");
    browsers.folder.write("home/.mozilla/firefox/cd.default-release/prefs.js");
    browsers.folder.write("home/.mozilla/firefox/profiles.ini",
                          "[Profile0]\nName=default-release\nIsRelative=1\nPath=cd.default-release\n"
                          "[Profile1]\nName=Work\nIsRelative=1\nPath=Profiles/ab.work\n"
                          // Leads out of the data folder: not a profile.
                          "[Profile2]\nName=Escape\nIsRelative=1\nPath=../../outside\n"
                          "[Profile3]\nName=Missing\nIsRelative=1\nPath=gone\n"
                          // The home folder itself, and a top-level folder: never profiles.
                          "[Profile4]\nName=Home\nIsRelative=0\nPath=" +
                              browsers.home.string() +
                              "\n"
                              "[Profile5]\nName=Top\nIsRelative=0\nPath=/tmp\n"
                              // Elsewhere on disk, named by an absolute path.
                              "[Profile6]\nName=Elsewhere\nIsRelative=0\nPath=" +
                              (browsers.folder.path() / "elsewhere").string() + "\n");
    const auto profiles = BrowserProfileInventory().profiles(firefox);
    EXPECT_THAT(profileIDsOf(profiles), ElementsAre("ab.work", "cd.default-release", "elsewhere"));
    EXPECT_THAT(namesOf(profiles), ElementsAre("Work", "default-release", "Elsewhere"));
    EXPECT_EQ(profiles[0].supportURL, browsers.home / ".mozilla/firefox/Profiles/ab.work");
    EXPECT_EQ(profiles[0].cacheURL, browsers.home / ".cache/mozilla/firefox/Profiles/ab.work");
    EXPECT_EQ(profiles[1].cacheURL, browsers.home / ".cache/mozilla/firefox/cd.default-release");
    (void)outside;
}

TEST(BrowserProfileInventory, SafariHasOneProfileWhenEitherFolderExists) {
    Browsers browsers;
    const auto safari = browsers.descriptor("safari");
    EXPECT_TRUE(BrowserProfileInventory().profiles(safari).empty());
    fs::create_directories(*safari.containerDirectory);
    const auto profiles = BrowserProfileInventory().profiles(safari);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, "Default");
    EXPECT_EQ(profiles[0].name, "Default");
    EXPECT_EQ(profiles[0].supportURL, safari.supportDirectory);
}

TEST(BrowserProfileInventory, RealDesktopSandboxProfilesFollowTheBrowsersOwnUnderTheirPaths) {
    Browsers browsers;
    const auto chromium = browsers.descriptor("chromium", true);
    browsers.folder.write("home/.config/chromium/Default/Preferences", "{}");
    browsers.folder.write("home/snap/chromium/common/chromium/Default/Preferences", "{}");
    browsers.folder.write("home/snap/chromium/common/chromium/Profile 1/Preferences", "{}");
    browsers.folder.write("home/snap/chromium/common/chromium/Local State",
                          R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"}}}})");

    const auto profiles = BrowserProfileInventory().profiles(chromium);
    const auto snap = browsers.home / "snap/chromium/common/chromium";
    EXPECT_THAT(profileIDsOf(profiles),
                ElementsAre("Default", (snap / "Default").native(), (snap / "Profile 1").native()));
    EXPECT_THAT(namesOf(profiles), ElementsAre("Default", "Default", "Work"));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2].cacheURL, browsers.home / "snap/chromium/common/.cache/chromium/Profile 1");
}
