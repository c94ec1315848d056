#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"
#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Services/LinuxApplications/NameToken.h"
#include "TestSupport/FakeCodeSigning.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

ApplicationBundle bundle(std::string name, std::optional<std::string> id, std::vector<std::string> nested = {}) {
    return ApplicationBundle{"/Applications/" + name + ".app", name, std::move(id), std::move(nested), {}, {}};
}

} // namespace

TEST(ApplicationBundle, TokensFollowTheNameAndTheVendor) {
    struct Case {
        std::string name;
        std::optional<std::string> id;
        std::optional<std::string> vendor;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases{
        {"Maker App", "com.maker.app", "maker", {"makerapp", "app"}},
        {"Maker", "com.maker.maker", "maker", {"maker"}},
        {"Tool", "com.maker.tool", "maker", {"tool"}},
        {"Single", "single", std::nullopt, {"single"}},
        {"Maker App", "com..maker", "maker", {"makerapp", "app"}},
        {"Plain", std::nullopt, std::nullopt, {"plain"}},
        {"--", "com.maker.x", "maker", {}},
        {"Edit", "com.-.edit", "", {"edit"}},
        {"Ünïcode Äpp 2", "org.ünïcode.app", "ünïcode", {"ünïcodeäpp2", "äpp2"}},
    };
    for (const auto& c : cases) {
        const auto b = bundle(c.name, c.id);
        EXPECT_EQ(b.vendorToken(), c.vendor) << c.name;
        EXPECT_EQ(b.productTokens(), c.tokens) << c.name;
    }
}

TEST(ApplicationBundle, ClaimsItsIdentifiersAndDottedChildrenOnly) {
    const auto b = bundle("Maker App", "com.maker.app", {"com.maker.app", "org.sample.editor"});
    EXPECT_EQ(b.identifiers(), (std::vector<std::string>{"com.maker.app", "org.sample.editor"}));
    const std::vector<std::pair<std::string, bool>> cases{
        {"com.maker.app", true},       {"com.maker.app.agent", true},
        {"com.maker.appagent", false}, {"COM.MAKER.APP", false},
        {"org.sample.editor.x", true}, {"org.sample.editors", false},
        {"com.maker", false},          {"", false},
    };
    for (const auto& [identifier, claimed] : cases) {
        EXPECT_EQ(b.claims(identifier), claimed) << identifier;
    }
    const auto withoutID = bundle("X", std::nullopt, {"com.maker.helper"});
    EXPECT_EQ(withoutID.identifiers(), (std::vector<std::string>{"com.maker.helper"}));
    EXPECT_FALSE(withoutID.vendorToken());
}

TEST(NameToken, NormalisesAndTellsVersionedNames) {
    EXPECT_EQ(NameToken::normalise("Maker App 2"), "makerapp2");
    EXPECT_EQ(NameToken::normalise(""), "");
    EXPECT_EQ(NameToken::normalise("a-b_c.d e"), "abcde");
    // Composed and decomposed forms give one token.
    EXPECT_EQ(NameToken::normalise("Caf\u00E9"), NameToken::normalise("Cafe\u0301"));
    EXPECT_EQ(NameToken::normalise("\u0661\u0662 \u2167"), "\u0661\u0662\u2177"); // Arabic digits, Roman numeral
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"Maker 12", "maker", true}, {"Maker 2", "maker", true},      {"maker", "maker", false},
        {"MakerX2", "maker", false}, {"Maker 2b", "maker", false},    {"App2024", "app", true},
        {"Ma", "maker", false},      {"Maker \u0662", "maker", true},
    };
    for (const auto& [name, token, versioned] : cases) {
        EXPECT_EQ(NameToken::isVersioned(name, token), versioned) << name;
    }
}

TEST(ApplicationBundle, IdentifiersThatCouldNameAnotherPlaceAreUnusable) {
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../../Documents", "a/b", std::string("a\0b", 3)}) {
        EXPECT_FALSE(ApplicationBundle::isUsableIdentifier(bad)) << bad;
    }
    for (const std::string good : {"com.maker.app", "...", "a..b", "-x", "com.maker app"}) {
        EXPECT_TRUE(ApplicationBundle::isUsableIdentifier(good)) << good;
    }
}

TEST(ApplicationBundleReader, UnusableIdentifiersAreAbsentAndNestedOnesAreListedOnce) {
    TemporaryFolder folder;
    for (const std::string bad : {"..", ".", "../../Documents"}) {
        const auto app = writeBundle(folder, "Bad" + std::to_string(bad.size()) + ".app", bad);
        writeBundle(folder, app.filename().string() + "/Contents/PlugIns/P.appex", bad);
        writeBundle(folder, app.filename().string() + "/Contents/Helpers/H.app", "com.maker.helper");
        writeBundle(folder, app.filename().string() + "/Contents/Helpers/I.app", "com.maker.helper");
        const auto read = ApplicationBundleReader::read(app, false, *CodeSigning::live());
        EXPECT_FALSE(read.bundleID) << bad;
        EXPECT_EQ(read.nestedIDs, std::vector<std::string>{"com.maker.helper"}) << bad;
    }
}

TEST(ApplicationBundleReader, SignaturesAreAskedOnlyWhenRead) {
    TemporaryFolder folder;
    const auto app = writeBundle(folder, "Signed.app", "com.maker.signed");
    FakeCodeSigning signing;
    signing.table[app] = {.team = "TEAM1", .groups = {"group.b", "../x", "group.a"}};
    CountingCodeSigning counting(signing);

    const auto unread = ApplicationBundleReader::read(app, false, counting);
    EXPECT_EQ(counting.calls, 0);
    EXPECT_TRUE(unread.appGroups.empty());
    EXPECT_FALSE(unread.teamIdentifier);

    const auto read = ApplicationBundleReader::read(app, true, counting);
    EXPECT_GT(counting.calls, 0);
    EXPECT_EQ(read.teamIdentifier, "TEAM1");
    EXPECT_EQ(read.appGroups, (std::vector<std::string>{"group.a", "group.b"}));

    signing.table[app] = {.team = ""};
    EXPECT_FALSE(ApplicationBundleReader::read(app, true, signing).teamIdentifier);
    signing.table[app] = {.creationStatus = -1, .team = "TEAM1"};
    EXPECT_EQ(ApplicationBundleReader::signingInformation(app, true, signing),
              ApplicationBundleReader::SigningInformation{});
}
