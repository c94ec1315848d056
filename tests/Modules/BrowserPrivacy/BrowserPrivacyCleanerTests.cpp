#include "BrowserPrivacyFixture.h"
#include "Modules/BrowserPrivacy/BrowserGroup.h"
#include "Modules/BrowserPrivacy/OtherPlatform/BinaryCookieFile.h"
#include "Removal/RemovalPlanner.h"
#include "Services/RunningApplications/RunningApplications.h"
#include "Support/PathIdentity.h"

#include <gmock/gmock.h>

using namespace duruzivoza;
using duruzivoza::test::BrowserMachine;
using duruzivoza::test::rowIDs;
using duruzivoza::test::rowOf;
using duruzivoza::test::rowWithID;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// Chrome with two profiles: cookies in both, history, a cache, settings.
void chromeWithTwoProfiles(BrowserMachine& machine) {
    const auto support = machine.chromeSupport();
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/Preferences", "{}");
    machine.folder.write("home/Library/Application Support/Google/Chrome/Profile 1/Preferences", "{}");
    machine.folder.write("home/Library/Application Support/Google/Chrome/Local State",
                         R"({"profile":{"info_cache":{"Default":{"name":"Home"},"Profile 1":{"name":"Work"}}}})");
    BrowserMachine::database(support / "Default/Cookies", "cookies", 2);
    BrowserMachine::database(support / "Profile 1/Cookies", "cookies", 1);
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/History", "h");
    machine.folder.write("home/Library/Caches/Google/Chrome/Default/Cache/data_0", "cache");
}

} // namespace

TEST(BrowserPrivacyCleaner, NoBrowserGivesOnlyTheNote) {
    BrowserMachine machine;
    const auto cleaner = machine.cleaner();
    EXPECT_EQ(cleaner.id(), "browser-privacy");
    EXPECT_TRUE(cleaner.plannedGroupIDs().empty());
    EXPECT_EQ(cleaner.probe({}).kind(), Availability::Kind::available);
    const auto result = cleaner.scan({});
    EXPECT_THAT(rowIDs(result), ElementsAre("browser.note.other-applications"));
    EXPECT_EQ(result.items[0].groupID, "browser.group.notes");
    EXPECT_EQ(result.items[0].risk, RiskTier::info);
    EXPECT_TRUE(result.unreadablePaths.empty());
}

TEST(BrowserPrivacyCleaner, ChromeWithTwoProfilesGetsDataRowsAndTheProfilesRow) {
    BrowserMachine machine;
    const auto bundle = machine.application("Google Chrome");
    chromeWithTwoProfiles(machine);
    const auto cleaner = machine.cleaner();
    EXPECT_THAT(cleaner.plannedGroupIDs(), ElementsAre("browser.group.chrome"));

    const auto result = cleaner.scan({});
    EXPECT_THAT(rowIDs(result),
                ElementsAre("browser.chrome.httpCache", "browser.chrome.cookies", "browser.chrome.history",
                            "browser.chrome.settings", "browser.chrome.profiles", "browser.note.other-applications"));
    const auto* cookies = rowWithID(result, "browser.chrome.cookies");
    ASSERT_NE(cookies, nullptr);
    EXPECT_EQ(cookies->title, "Cookies (cookies: 3)");
    EXPECT_EQ(cookies->groupID, "browser.group.chrome");
    EXPECT_EQ(cookies->risk, RiskTier::off);
    EXPECT_EQ(cookies->path, machine.chromeSupport() / "Default/Cookies");
    EXPECT_THAT(cookies->removalPaths, ElementsAre(machine.chromeSupport() / "Default/Cookies",
                                                   machine.chromeSupport() / "Profile 1/Cookies"));
    EXPECT_GT(cookies->logicalBytes, 0);
    ASSERT_EQ(cookies->preconditions.size(), 1u);
    EXPECT_TRUE(cookies->preconditions[0].isSatisfied);
    EXPECT_EQ(cookies->preconditions[0].statement, "Chrome is closed");
    EXPECT_EQ(cookies->preconditions[0].check, PreconditionCheck::applicationNotRunning(bundle.string()));

    EXPECT_EQ(rowOf(result, "browser.chrome.httpCache").risk, RiskTier::on);
    EXPECT_EQ(rowOf(result, "browser.chrome.history").risk, RiskTier::off);
    EXPECT_EQ(rowOf(result, "browser.chrome.settings").risk, RiskTier::locked);

    const auto* profiles = rowWithID(result, "browser.chrome.profiles");
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->title, "Profiles: 2");
    EXPECT_EQ(profiles->warning, "Each row covers all profiles: Home \u00B7 Work");
    EXPECT_EQ(profiles->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(profiles->risk, RiskTier::info);
}

TEST(BrowserPrivacyCleaner, RunningOrUnknownLeavesEveryDataRowUnsatisfied) {
    struct Case {
        const char* what;
        RunningStatus status;
        bool runningRow;
    };
    const Case cases[] = {
        {"running", RunningStatus::running("Google Chrome"), true},
        // An unreadable process table: blocked, but nothing claims it runs.
        {"unknown", RunningStatus::unknown(), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        BrowserMachine machine;
        const auto bundle = machine.application("Google Chrome");
        chromeWithTwoProfiles(machine);
        machine.running.insert_or_assign(bundle.string(), testCase.status);
        const auto result = machine.cleaner().scan({});
        EXPECT_EQ(result.items.front().id == "browser.chrome.running", testCase.runningRow);
        for (const auto& item : result.items) {
            if (item.method.kind() == RemovalMethod::Kind::byPreference) {
                ASSERT_EQ(item.preconditions.size(), 1u) << item.id;
                EXPECT_FALSE(item.preconditions[0].isSatisfied) << item.id;
            }
        }
    }
}

TEST(BrowserPrivacyCleaner, EveryEditionFoundMustBeClosed) {
    BrowserMachine machine;
    const auto release = machine.application("Google Chrome");
    const auto beta = machine.application("Google Chrome Beta", true);
    chromeWithTwoProfiles(machine);
    machine.running.insert_or_assign(beta.string(), RunningStatus::running("Google Chrome Beta"));
    const auto result = machine.cleaner().scan({});
    EXPECT_EQ(result.items.front().id, "browser.chrome.running");
    const auto* cookies = rowWithID(result, "browser.chrome.cookies");
    ASSERT_NE(cookies, nullptr);
    ASSERT_EQ(cookies->preconditions.size(), 2u);
    EXPECT_EQ(cookies->preconditions[0].check, PreconditionCheck::applicationNotRunning(release.string()));
    EXPECT_TRUE(cookies->preconditions[0].isSatisfied);
    EXPECT_EQ(cookies->preconditions[1].check, PreconditionCheck::applicationNotRunning(beta.string()));
    EXPECT_FALSE(cookies->preconditions[1].isSatisfied);
    EXPECT_FALSE(cookies->unmetPreconditions().empty());
}

TEST(BrowserPrivacyCleaner, UninstalledFirefoxKeepsItsDataWithoutPreconditions) {
    BrowserMachine machine;
    machine.folder.write("home/Library/Application Support/Firefox/Profiles/ab.default-release/prefs.js", "p");
    BrowserMachine::database(machine.home /
                                 "Library/Application Support/Firefox/Profiles/ab.default-release/cookies.sqlite",
                             "moz_cookies", 4);
    machine.folder.write("home/Library/Application Support/Firefox/Profiles/ab.default-release/places.sqlite", "x");
    const auto result = machine.cleaner().scan({});
    EXPECT_THAT(rowIDs(result),
                ElementsAre("browser.firefox.uninstalled", "browser.firefox.cookies", "browser.firefox.history",
                            "browser.firefox.settings", "browser.note.other-applications"));
    EXPECT_EQ(result.items[0].title, "Firefox is no longer installed");
    for (const auto& item : result.items) {
        EXPECT_TRUE(item.preconditions.empty()) << item.id;
    }
    EXPECT_EQ(rowOf(result, "browser.firefox.cookies").title, "Cookies (cookies: 4)");
    EXPECT_EQ(rowOf(result, "browser.firefox.history").risk, RiskTier::locked);
}

TEST(BrowserPrivacyCleaner, SafariHasItsKeychainRowOrOnlyItsPermissionRow) {
    BrowserMachine machine;
    machine.application("Safari");
    const auto container = machine.home / "Library/Containers/com.apple.Safari/Data/Library";
    fs::create_directories(machine.home / "Library/Safari");
    machine.folder.write("home/Library/Safari/History.db", "h");
    std::string cookies = "cook";
    cookies += std::string("\0\0\0\1\0\0\0\x08\0\0\1\0\6\0\0\0", 16);
    machine.folder.write("home/Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies",
                         cookies);
    auto readers = machine.readers();
    readers.webKitCookies = BinaryCookieFile::cookieCountOf;
    const BrowserPrivacyCleaner counting(
        machine.home, std::vector<fs::path>{machine.root / "Applications", machine.home / "Applications"}, readers);
    EXPECT_EQ(rowOf(counting.scan({}), "browser.safari.cookies").title, "Cookies (cookies: 6)");
    // Without a reader of the cookie file (this system has none), no count.
    auto result = machine.cleaner().scan({});
    EXPECT_THAT(rowIDs(result), ElementsAre("browser.safari.cookies", "browser.safari.history",
                                            "browser.safari.passwords-elsewhere", "browser.note.other-applications"));
    EXPECT_EQ(rowOf(result, "browser.safari.cookies").title, "Cookies");
    EXPECT_EQ(rowOf(result, "browser.safari.history").risk, RiskTier::locked);
    EXPECT_EQ(rowOf(result, "browser.safari.passwords-elsewhere").method.kind(), RemovalMethod::Kind::notRemovable);

    machine.denied[container] = EACCES;
    result = machine.cleaner().scan({});
    EXPECT_THAT(rowIDs(result), ElementsAre("browser.safari.permission", "browser.note.other-applications"));
    ASSERT_EQ(result.unreadablePaths.size(), 1u);
    EXPECT_EQ(result.unreadablePaths[0].url, container);
    EXPECT_EQ(result.unreadablePaths[0].errnoValue, EACCES);
    EXPECT_EQ(result.unreadableFileCount, 1);
}

TEST(BrowserPrivacyCleaner, PasswordsCountOnlyLoginData) {
    BrowserMachine machine;
    machine.application("Google Chrome");
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/Preferences", "{}");
    BrowserMachine::database(machine.chromeSupport() / "Default/Login Data For Account", "logins", 3);
    auto result = machine.cleaner().scan({});
    EXPECT_EQ(rowOf(result, "browser.chrome.passwords").title, "Saved passwords (passwords: 0)");
    EXPECT_EQ(rowOf(result, "browser.chrome.passwords").risk, RiskTier::locked);

    // A store that cannot be counted costs only the count.
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/Login Data", "not a database");
    result = machine.cleaner().scan({});
    EXPECT_EQ(rowOf(result, "browser.chrome.passwords").title, "Saved passwords");
}

TEST(BrowserPrivacyCleaner, EmptyBrowsersAndDesktopEntriesWithoutProgram) {
    BrowserMachine machine;
    machine.application("Google Chrome");
    machine.folder.write("home/.local/share/applications/firefox.desktop", "[Desktop Entry]\n");
    machine.folder.write("home/.mozilla/firefox/profiles.ini", "[Profile0]\nName=main\nIsRelative=1\nPath=m.main\n");
    machine.folder.write("home/.mozilla/firefox/m.main/prefs.js", "p");
    // Brave's data here, its program nowhere to be found: not "uninstalled".
    machine.folder.write("home/.config/BraveSoftware/Brave-Browser/Default/Preferences", "{}");
    const auto result = machine.cleaner().scan({});
    EXPECT_THAT(rowIDs(result), ElementsAre("browser.chrome.empty", "browser.brave.settings",
                                            "browser.firefox.settings", "browser.note.other-applications"));
    EXPECT_FALSE(rowOf(result, "browser.brave.settings").unmetPreconditions().empty());
    EXPECT_EQ(result.items[0].title, "Chrome holds no data");
    // Whether Firefox runs cannot be told: its rows stay blocked.
    const auto& settings = rowOf(result, "browser.firefox.settings");
    ASSERT_EQ(settings.preconditions.size(), 1u);
    EXPECT_FALSE(settings.preconditions[0].isSatisfied);
    EXPECT_EQ(settings.preconditions[0].check, PreconditionCheck::statedAtScanTime());
}

// The rows say they follow the preference; the planner decides the method,
// and never deletes a locked row for good.
TEST(BrowserPrivacyCleaner, TheRemovalPreferenceDecidesEveryDataRowsMethod) {
    BrowserMachine machine;
    machine.application("Google Chrome");
    chromeWithTwoProfiles(machine);
    const auto result = machine.cleaner().scan({});
    int dataRows = 0;
    for (const auto& item : result.items) {
        if (item.risk == RiskTier::info) {
            EXPECT_EQ(item.method.kind(), RemovalMethod::Kind::notRemovable) << item.id;
            continue;
        }
        ++dataRows;
        EXPECT_EQ(item.method, RemovalMethod::byPreference()) << item.id;
        EXPECT_EQ(item.reversibility, Reversibility::trash) << item.id;
        auto ready = item;
        ready.preconditions.clear();
        const bool locked = item.risk == RiskTier::locked;
        EXPECT_EQ(RemovalPlanner::action(ready, RemovalPreference::trash).kind(), PlannedAction::Kind::trash)
            << item.id;
        EXPECT_EQ(RemovalPlanner::action(ready, RemovalPreference::permanent).kind(),
                  locked ? PlannedAction::Kind::trash : PlannedAction::Kind::delete_)
            << item.id;
    }
    EXPECT_EQ(dataRows, 4);
}

TEST(BrowserPrivacyCleaner, ACounterpartAndItsCatalogueTwinGetDistinctIDs) {
    BrowserMachine machine;
    machine.application("Google Chrome");
    chromeWithTwoProfiles(machine);
    fs::create_directories(machine.root / "opt/google/chrome");
    BrowserMachine::database(machine.home / ".config/google-chrome/Default/Network/Cookies", "cookies", 5);
    machine.folder.write("home/.config/google-chrome/Default/Preferences", "{}");
    const auto result = machine.cleaner().scan({});
    std::set<std::string> ids;
    for (const auto& item : result.items) {
        EXPECT_TRUE(ids.insert(item.id).second) << item.id;
    }
    const auto* cookies =
        rowWithID(result, "browser.chrome.cookies." +
                              UniqueRowIDs::suffix(PathIdentity::canonical(
                                                       machine.home / ".config/google-chrome/Default/Network/Cookies"))
                                  .substr(1));
    ASSERT_NE(cookies, nullptr) << ::testing::PrintToString(rowIDs(result));
    EXPECT_EQ(cookies->title, "Cookies (cookies: 5)");
}

// Debian's Chromium: a launcher script in /usr/bin, the program in
// /usr/lib/chromium, a profile in ~/.config/chromium. Nothing of it runs; the
// session holds an agent whose executable cannot be read. The rows are
// Chromium's own, each with one satisfied condition, so they can be chosen.
TEST(BrowserPrivacyCleaner, DebiansChromiumIsItselfAndClosedWhenNothingOfItRuns) {
    BrowserMachine machine;
    machine.folder.write("root/usr/lib/chromium/chromium", "");
    machine.folder.write("root/usr/bin/chromium", "#!/bin/sh\nexec /usr/lib/chromium/chromium \"$@\"\n");
    machine.folder.write("home/.config/chromium/Default/Preferences", "{}");
    machine.folder.write("home/.config/chromium/Default/History", "h");
    BrowserMachine::database(machine.home / ".config/chromium/Default/Cookies", "cookies", 3);

    RunningProcess agent(50, "ssh-agent", "", {}, 0, true, false, 1);
    agent.executableUnreadable = true;
    RunningProcess shell(51, "bash", "/usr/bin/bash", {}, 0, true, false, 1);
    RunningProcess othersChromium(52, "chromium", (machine.root / "usr/lib/chromium/chromium").string(), {}, 0, false,
                                  false, 1);
    othersChromium.ownedByAnotherUser = true;
    auto readers = machine.readers();
    std::vector<RunningProcess> snapshot{agent, shell, othersChromium};
    readers.isRunning = [&snapshot](const std::string& path) { return RunningApplications::status(path, snapshot); };
    auto scan = [&] { return BrowserPrivacyCleaner(machine.home, std::vector<fs::path>{}, readers).scan({}); };

    auto result = scan();
    const auto& history = rowOf(result, "browser.chromium.history");
    EXPECT_EQ(history.groupID, BrowserGroup::chromium);
    ASSERT_EQ(history.preconditions.size(), 1u);
    EXPECT_EQ(history.preconditions[0].statement, "Chromium is closed");
    EXPECT_TRUE(history.preconditions[0].isSatisfied);
    EXPECT_EQ(history.preconditions[0].check,
              PreconditionCheck::applicationNotRunning((machine.root / "usr/lib/chromium").string()));
    EXPECT_TRUE(rowOf(result, "browser.chromium.cookies").unmetPreconditions().empty());

    // The user's own Chromium running: its running row, and every row waits.
    RunningProcess ownChromium(53, "chromium", (machine.root / "usr/lib/chromium/chromium").string(), {}, 0, true,
                               false, 1);
    snapshot.push_back(ownChromium);
    result = scan();
    EXPECT_EQ(result.items.front().id, "browser.chromium.running");
    EXPECT_EQ(result.items.front().title, "Chromium is running");
    EXPECT_FALSE(rowOf(result, "browser.chromium.history").unmetPreconditions().empty());
}
