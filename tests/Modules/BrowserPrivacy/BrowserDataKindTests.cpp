#include "Modules/BrowserPrivacy/BrowserDataKind.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(BrowserDataKind, RawValuesRoundTripInDeclarationOrder) {
    const auto& all = BrowserDataKinds::allCases();
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front(), BrowserDataKind::httpCache);
    EXPECT_EQ(all.back(), BrowserDataKind::trackingProtection);
    for (auto kind : all) {
        EXPECT_EQ(BrowserDataKinds::fromRawValue(BrowserDataKinds::rawValue(kind)), kind);
    }
    EXPECT_EQ(BrowserDataKinds::fromRawValue("trackingProtection"), BrowserDataKind::trackingProtection);
    EXPECT_EQ(BrowserDataKinds::fromRawValue("tracking_protection"), std::nullopt);
    EXPECT_EQ(BrowserDataKinds::fromRawValue(""), std::nullopt);
}

TEST(BrowserDataKind, RiskAndWarningDependOnTheEngineOnlyForHistory) {
    const auto engines = {BrowserEngine::chromium, BrowserEngine::webKit, BrowserEngine::gecko};
    struct Case {
        BrowserDataKind kind;
        RiskTier risk;
        bool warns;
    };
    const Case cases[] = {
        {BrowserDataKind::httpCache, RiskTier::on, false},
        {BrowserDataKind::serviceWorkers, RiskTier::on, false},
        {BrowserDataKind::icons, RiskTier::on, false},
        {BrowserDataKind::cookies, RiskTier::off, true},
        {BrowserDataKind::bounceTracking, RiskTier::off, true},
        {BrowserDataKind::siteStorage, RiskTier::off, true},
        {BrowserDataKind::sessions, RiskTier::off, true},
        {BrowserDataKind::passwords, RiskTier::locked, true},
        {BrowserDataKind::autofill, RiskTier::locked, true},
        {BrowserDataKind::bookmarks, RiskTier::locked, true},
        {BrowserDataKind::settings, RiskTier::locked, true},
        {BrowserDataKind::extensions, RiskTier::locked, true},
        {BrowserDataKind::wallet, RiskTier::locked, true},
        {BrowserDataKind::onDeviceModel, RiskTier::off, true},
        {BrowserDataKind::trackingProtection, RiskTier::off, true},
    };
    for (const auto& testCase : cases) {
        for (auto engine : engines) {
            EXPECT_EQ(BrowserDataKinds::risk(testCase.kind, engine), testCase.risk)
                << BrowserDataKinds::rawValue(testCase.kind);
            EXPECT_EQ(BrowserDataKinds::warningKey(testCase.kind, engine).has_value(), testCase.warns)
                << BrowserDataKinds::rawValue(testCase.kind);
        }
    }
    EXPECT_EQ(BrowserDataKinds::risk(BrowserDataKind::history, BrowserEngine::chromium), RiskTier::off);
    EXPECT_EQ(BrowserDataKinds::risk(BrowserDataKind::history, BrowserEngine::webKit), RiskTier::locked);
    EXPECT_EQ(BrowserDataKinds::risk(BrowserDataKind::history, BrowserEngine::gecko), RiskTier::locked);
    EXPECT_EQ(BrowserDataKinds::warningKey(BrowserDataKind::history, BrowserEngine::chromium),
              "browser.warning.history");
    EXPECT_EQ(BrowserDataKinds::warningKey(BrowserDataKind::history, BrowserEngine::webKit),
              "browser.warning.history.safari");
    EXPECT_EQ(BrowserDataKinds::warningKey(BrowserDataKind::history, BrowserEngine::gecko),
              "browser.warning.history.firefox");
}

TEST(BrowserDataKind, EveryTitleAndWarningHasAText) {
    for (auto kind : BrowserDataKinds::allCases()) {
        EXPECT_NE(BrowserDataKinds::title(kind), BrowserDataKinds::titleKey(kind));
        for (auto engine : {BrowserEngine::chromium, BrowserEngine::webKit, BrowserEngine::gecko}) {
            if (auto key = BrowserDataKinds::warningKey(kind, engine)) {
                EXPECT_NE(BrowserDataKinds::warning(kind, engine), std::string(*key));
            }
        }
    }
}
