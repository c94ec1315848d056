#include "DeruzevApp/Store/Shell/FakeUpdaterControls.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;

namespace {

struct Launch {
    TemporaryFolder folder;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(folder.path());
    std::unique_ptr<Preferences> preferences = std::make_unique<Preferences>(*defaults);
    std::shared_ptr<FakeUpdaterControls::State> state = std::make_shared<FakeUpdaterControls::State>();

    std::unique_ptr<AppUpdater> updater() {
        return std::make_unique<AppUpdater>(std::make_unique<FakeUpdaterControls>(state));
    }
    std::unique_ptr<OnboardingFlow> onboarding() {
        return std::make_unique<OnboardingFlow>(*preferences, *defaults, OnboardingReaders{}, Timers::live());
    }
};

} // namespace

TEST(AppUpdater, StartAtLaunchByOnboardingAndTheWaitedLaunches) {
    const QString key = AppUpdater::launchesWaitedKey;
    struct Case {
        bool onboarding;
        std::optional<QVariant> counter;
        bool resumesPage;
        bool startsNow;
        std::optional<QVariant> counterAfter;
    };
    const std::vector<Case> cases{
        // Past onboarding: starts, the counter untouched.
        {false, std::nullopt, false, true, std::nullopt},
        {false, QVariant(1), true, true, QVariant(1)},
        // The first launch in onboarding waits.
        {true, std::nullopt, false, false, QVariant(1)},
        {true, std::nullopt, true, false, QVariant(1)},
        // The second waits again only when it resumed a saved page.
        {true, QVariant(1), false, true, QVariant(1)},
        {true, QVariant(1), true, false, QVariant(2)},
        // The third starts at once.
        {true, QVariant(2), true, true, QVariant(2)},
        {true, QVariant(2), false, true, QVariant(2)},
        // Anything else stored starts at once and stays.
        {true, QVariant(QStringLiteral("x")), true, true, QVariant(QStringLiteral("x"))},
        {true, QVariant(QStringLiteral("x")), false, true, QVariant(QStringLiteral("x"))},
    };
    for (const auto& c : cases) {
        Launch launch;
        if (!c.onboarding) {
            FirstRunGate::markExplained(*launch.defaults);
        }
        if (c.counter) {
            launch.defaults->set(key, *c.counter);
        }
        if (c.resumesPage) {
            launch.defaults->set(OnboardingFlow::pageKey, QStringLiteral("overview"));
        }
        auto onboarding = launch.onboarding();
        auto updater = launch.updater();
        updater->startAtLaunch(*onboarding, *launch.defaults);
        const auto label = ::testing::Message() << "onboarding " << c.onboarding << " counter "
                                                << (c.counter ? c.counter->toString().toStdString() : "absent")
                                                << " resumes " << c.resumesPage;
        EXPECT_EQ(updater->hasStarted(), c.startsNow) << label;
        EXPECT_EQ(launch.state->starts, c.startsNow ? 1 : 0) << label;
        EXPECT_EQ(launch.defaults->object(key), c.counterAfter) << label;
        EXPECT_EQ(static_cast<bool>(onboarding->onFinish), !c.startsNow) << label;
    }
}

TEST(AppUpdater, FinishingOnboardingStartsOnceAndNeverAfterTheWrapperIsGone) {
    Launch launch;
    auto onboarding = launch.onboarding();
    auto updater = launch.updater();
    updater->startAtLaunch(*onboarding, *launch.defaults);
    ASSERT_EQ(launch.state->starts, 0);
    onboarding->finish();
    EXPECT_EQ(launch.state->starts, 1);
    EXPECT_TRUE(updater->hasStarted());
    onboarding->finish();
    EXPECT_EQ(launch.state->starts, 1);

    Launch other;
    auto laterOnboarding = other.onboarding();
    auto gone = other.updater();
    gone->startAtLaunch(*laterOnboarding, *other.defaults);
    gone.reset();
    laterOnboarding->finish();
    EXPECT_EQ(other.state->starts, 0);
}

TEST(AppUpdater, AFailingStartIsLoggedOnceWithItsTextAndNotRetried) {
    Launch launch;
    launch.state->startFailure = "the feed is not configured";
    auto updater = launch.updater();
    LogCapture log;
    updater->start();
    updater->start();
    updater->checkNow();
    EXPECT_EQ(launch.state->starts, 1);
    std::vector<std::string> lines;
    for (const auto& entry : log.entries("app")) {
        lines.push_back(entry.message);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"updater not started: the feed is not configured"});
    // Started as far as the wrapper goes: the button shows what the updater reports.
    EXPECT_TRUE(updater->hasStarted());
    EXPECT_FALSE(updater->canCheckForUpdates());
}

TEST(AppUpdater, BeforeTheStartTheCheckIsEnabledAndAPressStartsThenChecks) {
    Launch launch;
    auto updater = launch.updater();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(launch.state->canCheck);
    updater->checkNow();
    EXPECT_EQ(launch.state->starts, 1);
    EXPECT_EQ(launch.state->checksAsked, 1);
    EXPECT_FALSE(launch.state->checkedBeforeStart);
    updater->checkNow();
    EXPECT_EQ(launch.state->starts, 1) << "two starts start the updater once";
    EXPECT_EQ(launch.state->checksAsked, 2);
    // After the start the flag is the updater's own.
    launch.state->canCheck = false;
    launch.state->changed();
    EXPECT_FALSE(updater->canCheckForUpdates());
}

TEST(AppUpdater, FlagsAreMirroredWhenTheUpdaterReportsAChange) {
    Launch launch;
    auto updater = launch.updater();
    int changes = 0;
    QObject::connect(updater.get(), &AppUpdater::flagsChanged, [&] { ++changes; });
    updater->controls().setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(changes, 1);
    launch.state->changed();
    EXPECT_EQ(changes, 1) << "no change, no news";
    updater->controls().setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_TRUE(updater->allowsAutomaticUpdates());
}

TEST(AppUpdater, OnlyAScheduledAnnouncementWaitsUntilAttendedOrTheCycleEnds) {
    Launch launch;
    auto updater = launch.updater();
    GentleUpdateReminders reminders(updater.get());
    EXPECT_TRUE(reminders.supportsGentleScheduledUpdateReminders());
    int changes = 0;
    QObject::connect(updater.get(), &AppUpdater::waitingVersionChanged, [&] { ++changes; });

    reminders.willHandleShowingUpdate(true, "2.1", true);
    EXPECT_EQ(updater->waitingVersion(), std::nullopt) << "a check the user asked for waits for nobody";
    reminders.willHandleShowingUpdate(false, "2.1", false);
    EXPECT_EQ(updater->waitingVersion(), "2.1");
    reminders.willHandleShowingUpdate(false, "2.1", false);
    EXPECT_EQ(changes, 1);
    reminders.didReceiveAttention();
    EXPECT_EQ(updater->waitingVersion(), std::nullopt);

    reminders.willHandleShowingUpdate(false, "2.2", false);
    reminders.willFinishUpdateSession();
    EXPECT_EQ(updater->waitingVersion(), std::nullopt);
    EXPECT_EQ(changes, 4);

    updater.reset();
    reminders.willHandleShowingUpdate(false, "2.3", false); // the wrapper is gone: nothing happens
}

TEST(AppUpdater, TheChecksDetailNamesTheFeedsHostOnly) {
    struct Case {
        std::optional<std::string> feed;
        std::optional<std::string> host;
    };
    const std::vector<Case> cases{
        {"https://updates.example.org/deruzev/appcast.xml", "updates.example.org"},
        {"https://xn--bcher-kva.example/feed", "xn--bcher-kva.example"},
        {"file:///srv/appcast.xml", std::nullopt},
        {"appcast.xml", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Launch launch;
        launch.state->feed = c.feed;
        auto updater = launch.updater();
        const auto expected =
            c.host ? std::optional(duruzivoza::L("settings.updates.detail", std::string("Deruzev"), *c.host))
                   : std::nullopt;
        EXPECT_EQ(updater->checksDetail(), expected) << c.feed.value_or("(none)");
    }
}

TEST(AppUpdater, AnUpdaterThatCannotUpdateNeverOffersACheck) {
    Launch launch;
    launch.state->unavailable = "updated by the package manager";
    launch.state->canCheck = true;
    auto updater = launch.updater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->start();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->unavailableReason(), "updated by the package manager");
}

TEST(AppUpdater, TheLiveUpdaterIsUnavailableAndDoesNothing) {
    AppUpdater updater;
    LogCapture log;
    EXPECT_EQ(updater.unavailableReason(), duruzivoza::L("settings.updates.unavailable"));
    updater.controls().setAutomaticallyChecksForUpdates(true);
    updater.controls().setAutomaticallyDownloadsUpdates(true);
    updater.checkNow();
    EXPECT_TRUE(updater.hasStarted());
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    EXPECT_EQ(updater.checksDetail(), std::nullopt);
    EXPECT_EQ(updater.waitingVersion(), std::nullopt);
    EXPECT_TRUE(log.entries("app").empty()) << "its start succeeds quietly";
}
