#include "Modules/BrowserPrivacy/BrowserCatalogue.h"
#include "Modules/BrowserPrivacy/BrowserLayout.h"
#include "Modules/BrowserPrivacy/OtherPlatform/OtherPlatformBrowsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace duruzivoza;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {

const fs::path layoutHome = "/home/user";

BrowserDescriptor descriptor(const std::string& id, bool counterpart = false) {
    BrowserCatalogue catalogue(layoutHome, std::vector<fs::path>{},
                               LinuxBrowserPlaces::Folders::inHome(layoutHome, "/"),
                               OtherPlatformBrowsers::descriptors);
    for (auto& found : catalogue.descriptors()) {
        if (found.id == id && found.isCounterpart == counterpart) {
            return found;
        }
    }
    throw std::runtime_error("no " + id);
}

BrowserProfile profile(const BrowserDescriptor& browser, const std::string& id) {
    return {id, id, browser.supportDirectory / id, browser.cacheDirectory / id};
}

} // namespace

TEST(BrowserLayout, WithoutProfilesOnlyTheBrowserWidePlacesRemain) {
    const auto chrome = descriptor("chrome");
    const BrowserLayout layout{chrome, {}};
    const auto& s = chrome.supportDirectory;
    EXPECT_THAT(layout.chromium(BrowserDataKind::httpCache),
                ElementsAre(s / "GrShaderCache", s / "ShaderCache", s / "GraphiteDawnCache", s / "GPUPersistentCache"));
    EXPECT_THAT(layout.chromium(BrowserDataKind::settings), ElementsAre(s / "Local State"));
    EXPECT_THAT(layout.chromium(BrowserDataKind::onDeviceModel),
                ElementsAre(s / "OptGuideOnDeviceModel", s / "OptGuideOnDeviceClassifierModel"));
    for (auto kind : {BrowserDataKind::serviceWorkers, BrowserDataKind::cookies, BrowserDataKind::history,
                      BrowserDataKind::passwords, BrowserDataKind::extensions}) {
        EXPECT_THAT(layout.candidates(kind), IsEmpty()) << BrowserDataKinds::rawValue(kind);
    }
}

TEST(BrowserLayout, CookiesOfTwoProfilesAreTenFilesProfileMajor) {
    const auto chrome = descriptor("chrome");
    const BrowserLayout layout{chrome, {profile(chrome, "Default"), profile(chrome, "Profile 1")}};
    const auto d = chrome.supportDirectory / "Default";
    const auto p = chrome.supportDirectory / "Profile 1";
    EXPECT_THAT(layout.candidates(BrowserDataKind::cookies),
                ElementsAre(d / "Cookies", d / "Cookies-journal", d / "Cookies-wal", d / "Cookies-shm",
                            d / "Cookies-lock", p / "Cookies", p / "Cookies-journal", p / "Cookies-wal",
                            p / "Cookies-shm", p / "Cookies-lock"));
    EXPECT_THAT(layout.countable(BrowserDataKind::cookies),
                ElementsAre(BrowserLayout::CountedStore{d / "Cookies", "cookies"},
                            BrowserLayout::CountedStore{p / "Cookies", "cookies"}));
    EXPECT_THAT(layout.countable(BrowserDataKind::passwords),
                ElementsAre(BrowserLayout::CountedStore{d / "Login Data", "logins"},
                            BrowserLayout::CountedStore{p / "Login Data", "logins"}));
    // The caches of a profile lie under the browser's cache folder.
    EXPECT_EQ(layout.candidates(BrowserDataKind::httpCache).front(), chrome.cacheDirectory / "Default/Cache");
}

TEST(BrowserLayout, ACounterpartAlsoCoversThePlacesCurrentBuildsUseHere) {
    const auto chromium = descriptor("chromium", true);
    const auto d = chromium.supportDirectory / "Default";
    const BrowserLayout layout{chromium, {profile(chromium, "Default")}};
    EXPECT_THAT(layout.candidates(BrowserDataKind::cookies),
                ElementsAre(d / "Cookies", d / "Cookies-journal", d / "Cookies-wal", d / "Cookies-shm",
                            d / "Cookies-lock", d / "Network/Cookies", d / "Network/Cookies-journal",
                            d / "Network/Cookies-wal", d / "Network/Cookies-shm", d / "Network/Cookies-lock"));
    EXPECT_THAT(layout.countable(BrowserDataKind::cookies),
                ElementsAre(BrowserLayout::CountedStore{d / "Cookies", "cookies"},
                            BrowserLayout::CountedStore{d / "Network/Cookies", "cookies"}));
    // Chromium carries neither a wallet nor an on-device model.
    EXPECT_THAT(layout.candidates(BrowserDataKind::wallet), IsEmpty());
    EXPECT_THAT(layout.candidates(BrowserDataKind::onDeviceModel), IsEmpty());
}

TEST(BrowserLayout, DatabaseFilesAppendTheirSuffixesToTheLastComponent) {
    EXPECT_THAT(BrowserLayout::database("/s/History.db"),
                ElementsAre("/s/History.db", "/s/History.db-journal", "/s/History.db-wal", "/s/History.db-shm",
                            "/s/History.db-lock"));
}

TEST(BrowserLayout, WalletOnlyForBraveAndNothingForSafariWithoutContainer) {
    for (const char* id : {"chrome", "edge", "brave"}) {
        const auto browser = descriptor(id);
        const BrowserLayout layout{browser, {profile(browser, "Default")}};
        EXPECT_EQ(layout.candidates(BrowserDataKind::wallet).size(), std::string(id) == "brave" ? 1u : 0u) << id;
    }
    auto safari = descriptor("safari");
    EXPECT_THAT((BrowserLayout{safari, std::vector<BrowserProfile>{}}.candidates(BrowserDataKind::cookies)),
                ElementsAre(*safari.containerDirectory / "Cookies/Cookies.binarycookies"));
    EXPECT_THAT((BrowserLayout{safari, std::vector<BrowserProfile>{}}.countable(BrowserDataKind::cookies)), IsEmpty());
    safari.containerDirectory.reset();
    for (auto kind : BrowserDataKinds::allCases()) {
        EXPECT_THAT((BrowserLayout{safari, std::vector<BrowserProfile>{}}.candidates(kind)), IsEmpty())
            << BrowserDataKinds::rawValue(kind);
    }
    const auto firefox = descriptor("firefox");
    const BrowserLayout gecko{firefox, {profile(firefox, "a.default")}};
    EXPECT_THAT(gecko.countable(BrowserDataKind::passwords), IsEmpty());
    EXPECT_THAT(
        gecko.countable(BrowserDataKind::cookies),
        ElementsAre(BrowserLayout::CountedStore{firefox.supportDirectory / "a.default/cookies.sqlite", "moz_cookies"}));
    EXPECT_THAT(gecko.candidates(BrowserDataKind::httpCache),
                ElementsAre(firefox.cacheDirectory / "a.default/cache2",
                            firefox.cacheDirectory / "a.default/startupCache",
                            firefox.supportDirectory / "a.default/startupCache"));
}
