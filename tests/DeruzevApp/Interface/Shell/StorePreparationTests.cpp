/*
 * Checks how values kept in UserDefaults steer the first run. The stored explanation version,
 * together with a preference, decides whether opening the store also scans, and the same version
 * decides whether onboarding still shows. Each case gets its own temporary folder, so no stored
 * value leaks into the next.
 */
#include "AppComposition.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Shell/FirstRunGate.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;

TEST(StorePreparation, ScansAtLaunchOnlyWithThePreferenceOnAndTheCurrentExplanationSeen) {
    struct Case {
        bool scansOnLaunch;
        std::optional<int> version;
        bool scans;
    };
    // The version has to be at least 5: with the preference on, 4 gives no scan while 5 and 6 do.
    // With it off, no version leads to a scan.
    const Case cases[] = {
        {true, std::nullopt, false},  {true, 4, false},  {true, 5, true},   {true, 6, true},
        {false, std::nullopt, false}, {false, 4, false}, {false, 5, false}, {false, 6, false},
    };
    for (const auto& c : cases) {
        duruzivoza::test::TemporaryFolder folder;
        UserDefaults defaults(folder.path());
        Preferences preferences(defaults);
        preferences.setScansOnLaunch(c.scansOnLaunch);
        // No version means the key stays absent, which differs from storing a zero.
        if (c.version) {
            defaults.set(FirstRunGate::key, *c.version);
        }
        // Every appearance opens the store; the store guards against repeats.
        std::vector<bool> opened;
        for (int appearance = 0; appearance < 3; ++appearance) {
            StorePreparation::prepare([&](bool scanning) { opened.push_back(scanning); }, preferences, defaults);
        }
        // Three entries show that prepare calls the opener on every appearance and passes the same
        // answer each time.
        EXPECT_EQ(opened, std::vector<bool>(3, c.scans))
            << "scans on launch " << c.scansOnLaunch << ", version " << c.version.value_or(-1);
    }
}

TEST(OnboardingFlow, ShowsUntilFinishedAndResumesASavedPage) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    {
        OnboardingFlow flow(preferences, defaults, OnboardingReaders{}, Timers::live());
        EXPECT_TRUE(flow.isActive());
        EXPECT_FALSE(flow.resumesSavedPage());
    }
    defaults.set(FirstRunGate::key, 4); // an older explanation
    defaults.set(OnboardingFlow::pageKey, QStringLiteral("step.finder"));
    // Built only after both values are stored, since a new flow picks up its page from the
    // defaults: "step.finder" comes back as the finder step.
    OnboardingFlow flow(preferences, defaults, OnboardingReaders{}, Timers::live());
    EXPECT_TRUE(flow.isActive());
    EXPECT_TRUE(flow.resumesSavedPage());
    EXPECT_TRUE(flow.page() == OnboardingPage::step(OnboardingPermission::finder));

    int finished = 0;
    flow.onFinish = [&] { ++finished; };
    // Finishing raises the stored version from 4 to 5 and drops the saved page, so a later flow
    // over the same defaults starts inactive.
    flow.finish();
    EXPECT_FALSE(flow.isActive());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(static_cast<bool>(flow.onFinish)) << "kept";
    EXPECT_EQ(defaults.integer(FirstRunGate::key), 5);
    EXPECT_FALSE(defaults.contains(OnboardingFlow::pageKey));
    EXPECT_TRUE(FirstRunGate(defaults).hasExplained());
    EXPECT_FALSE(OnboardingFlow(preferences, defaults, OnboardingReaders{}, Timers::live()).isActive());
}
