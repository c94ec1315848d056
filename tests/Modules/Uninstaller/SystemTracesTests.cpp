// Keychain entries, system extensions, audio plug-ins and leftovers.
#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/FileURL.h"
#include "Modules/Uninstaller/KeychainInventory.h"
#include "Modules/Uninstaller/OtherPlatform/LeftoverInventory.h"
#include "Modules/Uninstaller/OtherPlatform/SystemComponentMatch.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/FakeCodeSigning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

ApplicationBundle app(fs::path url, std::optional<std::string> id, std::optional<std::string> team = {}) {
    auto name = url.stem().string();
    return ApplicationBundle{std::move(url), name, std::move(id), {}, {}, std::move(team)};
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

} // namespace

TEST(KeychainInventory, MatchesIdentifiersAndLongTokensWithoutReadingWhenThereIsNothingToLookFor) {
    int reads = 0;
    const std::vector<KeychainEntry> items{
        {KeychainEntry::Kind::generic, "com.maker.app", "user", ""},
        {KeychainEntry::Kind::internet, "api.sample.test", "ada", "Maker App Login"},
        {KeychainEntry::Kind::generic, "COM.MAKER.APP.sync", "", ""},
        {KeychainEntry::Kind::generic, "Maker", "App", ""},
        {KeychainEntry::Kind::generic, "unrelated", "", "Other"},
        {KeychainEntry::Kind::generic, "", "", ""},
    };
    KeychainInventory inventory([&] {
        ++reads;
        return items;
    });
    const auto found = inventory.entries(app("/A/Maker App.app", "com.maker.app"));
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].subject(), "com.maker.app \u00B7 user");
    EXPECT_EQ(found[1].subject(), "api.sample.test \u00B7 ada");
    EXPECT_EQ(items[5].subject(), "");
    EXPECT_EQ((KeychainEntry{KeychainEntry::Kind::generic, "", "only", ""}).subject(), " \u00B7 only");

    // No identifiers and no token of four characters: the keychain is not read.
    EXPECT_TRUE(inventory.entries(app("/A/App.app", std::nullopt)).empty());
    EXPECT_TRUE(inventory.entries(app("/A/--.app", std::nullopt)).empty());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(keychainEntryKind("internet"), KeychainEntry::Kind::internet);
    EXPECT_FALSE(keychainEntryKind("Generic"));
    EXPECT_TRUE(KeychainInventory::live().empty());
}

TEST(FileURL, ReadsOnlyLocalFileURLs) {
    const std::vector<std::pair<std::string, std::optional<fs::path>>> cases{
        {"file:///Library/SystemExtensions/1234/com.example.ext.systemextension/",
         fs::path("/Library/SystemExtensions/1234/com.example.ext.systemextension/")},
        {"file://localhost/a%20b/c", fs::path("/a b/c")},
        {"FILE://LocalHost/x", fs::path("/x")},
        {"file:///%E2%82%AC", fs::path("/\u20AC")},
        {"file://server/share", std::nullopt},
        {"file:/no/authority", std::nullopt},
        {"http://example.test/x", std::nullopt},
        {"file:///a?b", std::nullopt},
        {"file:///a#b", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file://", std::nullopt},
        {"", std::nullopt},
        {"/plain/path", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FileURL::path(text), expected) << text;
    }
}

TEST(SystemExtensionDatabase, ReadsRecordsAndRejectsABadArray) {
    const auto entry = [](const std::string& inner) { return "<dict>" + inner + "</dict>"; };
    const auto good = entry("<key>identifier</key><string>com.example.net</string><key>teamID</key><string>T1</string>"
                            "<key>container</key><dict><key>bundlePath</key><string>/Applications/Example.app</string>"
                            "</dict><key>state</key><string>activated_enabled</string>"
                            "<key>stagedBundleURL</key><dict><key>relative</key><string>file:///Library/"
                            "SystemExtensions/1234/com.example.net.systemextension/</string></dict>"
                            "<key>categories</key><array><string>com.apple.system_extension.network_extension</string>"
                            "</array>");
    const auto driver = entry("<key>identifier</key><string>com.example.driver</string><key>categories</key><array>"
                              "<string>com.apple.system_extension.driver_extension</string><integer>1</integer>"
                              "</array><key>stagedBundleURL</key><dict><key>relative</key>"
                              "<string>https://x/y</string></dict>");
    const auto nameless = entry("<key>teamID</key><string>T2</string>");
    const auto records = SystemExtensionDatabase::parse(
        plist("<dict><key>extensions</key><array>" + good + nameless + driver + "</array></dict>"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].identifier, "com.example.net");
    EXPECT_EQ(records[0].teamIdentifier, "T1");
    EXPECT_EQ(records[0].containerPath, "/Applications/Example.app");
    EXPECT_EQ(records[0].state, "activated_enabled");
    EXPECT_EQ(records[0].stagedDirectory, fs::path("/Library/SystemExtensions/1234"));
    EXPECT_TRUE(records[0].isNetworkExtension());
    EXPECT_EQ(records[1].identifier, "com.example.driver");
    EXPECT_TRUE(records[1].categories.empty()); // one element not a text
    EXPECT_FALSE(records[1].stagedDirectory);
    EXPECT_FALSE(records[1].isNetworkExtension());

    for (const std::string& bad :
         {plist("<dict><key>extensions</key><array>" + good + "<string>x</string></array></dict>"),
          plist("<dict><key>extensions</key><dict/></dict>"), plist("<dict/>"), plist("<array/>"),
          std::string("garbage")}) {
        EXPECT_TRUE(SystemExtensionDatabase::parse(bad).empty()) << bad;
    }
    TemporaryFolder folder;
    EXPECT_TRUE(SystemExtensionDatabase::read(SystemExtensionDatabase::url(folder.path())).empty());
}

TEST(SystemComponentMatch, ContainersMatchByPlaceAndTeamsOnlyWithoutOne) {
    TemporaryFolder folder;
    const auto real = folder.folder("Applications/Example.app");
    fs::create_directory_symlink(folder / "Applications", folder / "Linked");
    const auto copy = folder.folder("Copies/Example.app");
    const std::vector<SystemExtensionRecord> records{
        {"com.example.contained", "TEAM", real.string(), {}, {}, {}},
        {"com.example.loose", "TEAM", std::nullopt, {}, {}, {}},
    };
    const auto ids = [](const std::vector<SystemExtensionRecord>& found) {
        std::vector<std::string> result;
        for (const auto& record : found) {
            result.push_back(record.identifier);
        }
        return result;
    };
    EXPECT_EQ(ids(SystemComponentMatch::extensions(records, app(folder / "Linked/Example.app", "x", "TEAM"))),
              (std::vector<std::string>{"com.example.contained", "com.example.loose"}));
    EXPECT_EQ(ids(SystemComponentMatch::extensions(records, app(copy, "x", "TEAM"))),
              std::vector<std::string>{"com.example.loose"});
    EXPECT_TRUE(SystemComponentMatch::extensions(records, app(copy, "x")).empty());
}

TEST(AudioPlugIns, AreListedSortedAndMatchedByClaimTeamOrMaker) {
    TemporaryFolder folder;
    const auto hal = AudioPlugInInventory::directory(folder.path());
    writeBundle(folder, "Library/Audio/Plug-Ins/HAL/alpha.driver", "com.example.audio.driver");
    writeBundle(folder, "Library/Audio/Plug-Ins/HAL/Zeta.driver", "org.other.zeta");
    folder.folder("Library/Audio/Plug-Ins/HAL/Bare.driver");
    folder.write("Library/Audio/Plug-Ins/HAL/.hidden");
    FakeCodeSigning signing;
    signing.table[hal / "Zeta.driver"] = {.team = "TEAMZ"};

    const auto unsigned_ = AudioPlugInInventory::plugIns(hal, false, signing);
    ASSERT_EQ(unsigned_.size(), 3u);
    EXPECT_EQ(unsigned_[0].url.filename(), "Bare.driver");
    EXPECT_EQ(unsigned_[1].url.filename(), "Zeta.driver");
    EXPECT_FALSE(unsigned_[1].teamIdentifier);
    const auto plugIns = AudioPlugInInventory::plugIns(hal, true, signing);
    EXPECT_EQ(plugIns[1].teamIdentifier, "TEAMZ");

    const auto names = [](const std::vector<AudioPlugIn>& found) {
        std::vector<std::string> result;
        for (const auto& plugIn : found) {
            result.push_back(plugIn.url.filename().string());
        }
        return result;
    };
    EXPECT_EQ(names(SystemComponentMatch::plugIns(plugIns, app("/A/Recorder.app", "com.example.recorder"))),
              std::vector<std::string>{"alpha.driver"});
    EXPECT_EQ(names(SystemComponentMatch::plugIns(plugIns, app("/A/Z.app", "net.z.app", "TEAMZ"))),
              std::vector<std::string>{"Zeta.driver"});
    EXPECT_EQ(names(SystemComponentMatch::plugIns(plugIns, app("/A/O.app", "org.other.zeta"))),
              std::vector<std::string>{"Zeta.driver"});
    EXPECT_TRUE(AudioPlugInInventory::plugIns(folder / "missing", true, signing).empty());
}

TEST(LeftoverInventory, RecognisesIdentifierNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"com.maker.app", "com.maker.app"},
        {"com.maker.app.plist", "com.maker.app"},
        {"com.maker.app.agent", "com.maker.app.agent"},
        {"com.maker.gone.binarycookies", "com.maker.gone"},
        {"com.maker.x.plist.savedState", "com.maker.x"}, // suffixes go in a fixed order
        {"com.maker.x.savedState.plist", "com.maker.x.savedState"},
        {"COM.Maker.Gone", "COM.Maker.Gone"},
        {"com.maker", std::nullopt},
        {"com..maker.app", std::nullopt},
        {"com.maker.app.", std::nullopt},
        {".com.maker.app", std::nullopt},
        {"Maker App", std::nullopt},
        {"com.maker.my app", std::nullopt},
        {"..", std::nullopt},
        {"...", std::nullopt},
    };
    for (const auto& [name, identifier] : cases) {
        EXPECT_EQ(LeftoverInventory::identifier(name), identifier) << name;
    }
}

TEST(LeftoverInventory, SweepsForUnclaimedIdentifiersAndNamesTheMaker) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto support = folder.folder("home/Library/Application Support");
    const auto storages = folder.folder("home/Library/HTTPStorages");
    for (const char* name :
         {"com.maker.app", "com.maker.app.agent", "com.maker.gone", "com.other.gone", "com.apple.something",
          "group.com.apple.something", ".DS_Store", "Maker Data", "COM.Maker.Gone", "org.claimed.tool"}) {
        folder.folder(std::string("home/Library/Application Support/") + name);
    }
    folder.folder("home/Library/HTTPStorages/com.maker.gone");
    folder.write("home/Library/HTTPStorages/com.maker.gone.binarycookies");
    fs::create_directory_symlink(folder.folder("outside"), support / "org.linked.out");
    const InstalledApplications installed{{app("/A/Maker App.app", "com.maker.app")}, {}};
    // The other platform's own software is never a leftover.
    LeftoverInventory inventory(home, std::nullopt, nullptr, {"com.apple.", "group.com.apple."});

    std::vector<fs::path> reported;
    const auto found = inventory.leftovers(installed, [&](const fs::path& url) { reported.push_back(url); },
                                           {InstalledApplications::locationKey(support / "org.claimed.tool")});
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0],
              (LibraryLeftover{support / "COM.Maker.Gone", "COM.Maker.Gone", ResidueKind::data, "Maker App"}));
    EXPECT_EQ(found[1],
              (LibraryLeftover{support / "com.maker.gone", "com.maker.gone", ResidueKind::data, "Maker App"}));
    EXPECT_EQ(found[2],
              (LibraryLeftover{support / "com.other.gone", "com.other.gone", ResidueKind::data, std::nullopt}));
    EXPECT_EQ(found[3],
              (LibraryLeftover{storages / "com.maker.gone", "com.maker.gone", ResidueKind::cache, "Maker App"}));
    EXPECT_EQ(found[4].url, storages / "com.maker.gone.binarycookies");
    EXPECT_EQ(found[4].identifier, "com.maker.gone");
    EXPECT_EQ(reported.size(), 5u);

    // A refused application folder: nothing at all, nothing reported.
    reported.clear();
    const InstalledApplications incomplete{installed.applications, {folder / "Applications"}};
    EXPECT_TRUE(inventory.leftovers(incomplete, [&](const fs::path& url) { reported.push_back(url); }).empty());
    EXPECT_TRUE(reported.empty());
}

// The inventory refuses by itself what the store's containment would: a
// swept folder that is a link out of the home, or lies below one, is not
// swept, since removing its entries would reach what lies elsewhere.
TEST(LeftoverInventory, ShippedPathASweptFolderLinkedOutOfTheHomeGivesNoLeftovers) {
    const InstalledApplications installed{{app("/A/Maker App.app", "com.maker.app")}, {}};
    struct Case {
        const char* name;
        const char* linked; // below the home, made a link to the folder it leads to
        const char* target; // the folder it leads to
        const char* placed; // the leftover's place, below that folder
        std::size_t found;
    };
    const Case cases[] = {
        {"the support folder", "Library/Application Support", "outside", "com.maker.gone", 0},
        {"the library", "Library", "outside", "Application Support/com.maker.gone", 0},
        {"a link that stays in the home", "Library/Application Support", "home/Elsewhere", "com.maker.gone", 1},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto home = folder.folder("home");
        const auto target = folder.folder(c.target);
        folder.folder(std::string(c.target) + "/" + c.placed);
        fs::create_directories((home / c.linked).parent_path());
        fs::create_directory_symlink(target, home / c.linked);
        LeftoverInventory inventory(home, std::nullopt, nullptr);
        const auto found = inventory.leftovers(installed, nullptr);
        EXPECT_EQ(found.size(), c.found) << c.name;
    }
}

TEST(LeftoverInventory, AFolderThatCannotBeListedGivesNoLeftoversAndNoReports) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    folder.folder("home/Library/Application Support/com.maker.gone");
    folder.folder("home/Library/WebKit/com.maker.webgone");
    ::chmod((home / "Library/Application Support").c_str(), 0700);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(home.c_str(), 0755);
    ::chmod((home / "Library").c_str(), 0755);
    ::chmod((home / "Library/WebKit").c_str(), 0755);
    const auto answer = runAsNobody([&] {
        int reports = 0;
        const auto found =
            LeftoverInventory(home, std::nullopt, nullptr).leftovers({}, [&](const fs::path&) { ++reports; });
        std::string text;
        for (const auto& leftover : found) {
            text += leftover.identifier + " ";
        }
        return text + std::to_string(reports);
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to another user";
    }
    EXPECT_EQ(*answer, "com.maker.webgone 1");
}
