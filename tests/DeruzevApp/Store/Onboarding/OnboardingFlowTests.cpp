#include "AppComposition.h"
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeNotificationServer.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Watch/DesktopNotifications.h"
#include "Store/Watch/WatchNotifier.h"
#include "Store/Watch/WatchNotifying.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionStatus;
using duruzivoza::WatchInterval;
using duruzivoza::test::TemporaryFolder;

namespace {

using P = OnboardingPermission;

// Readers whose answers the test sets; each counts its calls.
struct FakeReaders {
    std::atomic<FullDiskAccessStatus> fullDiskAccess{FullDiskAccessStatus::notGranted};
    std::atomic<PermissionStatus> finder{PermissionStatus::notAsked};
    std::atomic<PermissionStatus> askFinder{PermissionStatus::granted};
    std::atomic<NotificationAuthorization> notifications{NotificationAuthorization::notDetermined};
    std::atomic<int> fullDiskAccessReads{0};
    std::atomic<int> finderReads{0};
    std::atomic<int> opened{0};

    OnboardingReaders readers(std::set<P> lacking = {}) {
        OnboardingReaders r;
        r.fullDiskAccess = [this] {
            ++fullDiskAccessReads;
            return fullDiskAccess.load();
        };
        r.finder = [this] {
            ++finderReads;
            return finder.load();
        };
        r.askFinder = [this] { return askFinder.load(); };
        r.notifications = [this] { return notifications.load(); };
        r.openFullDiskAccessSettings = [this] {
            ++opened;
            return false;
        };
        r.lacking = std::move(lacking);
        return r;
    }
};

// Background jobs run where they are handed over; their results still come
// back through the event loop.
PersonalFolderAnswer::Background inPlace() {
    return [](std::function<void()> job) { job(); };
}

class NoNotifier final : public WatchNotifying {
public:
    void say(std::int64_t, Completion done) override { done(); }
    void post(const MachineNotice&, Completion done) override { done(); }
    void requestPermission(std::function<void(bool)> done) override {
        ++requests;
        done(true);
    }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { done(true); }
    int requests = 0;
};

class OnboardingFakeLoginItem final : public LoginItemRegistering {
public:
    std::optional<std::string> registerItem() override {
        enabled = true;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        enabled = false;
        return std::nullopt;
    }
    LoginItemStatus status() override { return enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered; }
    bool enabled = false;
};

struct Setting {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    Preferences preferences{defaults};
    FakeReaders fake;
    FakeTimers timers;

    std::unique_ptr<OnboardingFlow> flow(std::set<P> lacking = {}) {
        return std::make_unique<OnboardingFlow>(preferences, defaults, fake.readers(std::move(lacking)), timers,
                                                inPlace());
    }
    void refresh(OnboardingFlow& flow) {
        bool done = false;
        flow.refresh([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
};

} // namespace

TEST(OnboardingFlow, ShowsWhileTheStoredVersionIsBelowFive) {
    const std::pair<std::optional<int>, bool> cases[] = {{5, false}, {6, false}, {4, true},
                                                         {0, true},  {-1, true}, {std::nullopt, true}};
    for (const auto& [version, active] : cases) {
        Setting setting;
        if (version) {
            setting.defaults.set(FirstRunGate::key, *version);
        }
        EXPECT_EQ(setting.flow()->isActive(), active) << version.value_or(99);
    }
}

TEST(OnboardingFlow, ResumesOnlyAnExactlySpelledSavedPage) {
    struct Case {
        QString stored;
        bool resumes;
        OnboardingPage page;
    };
    const Case cases[] = {
        {"step.finder", true, OnboardingPage::step(P::finder)},
        {"Step.finder", false, OnboardingPage::welcome()},
        {"step.x", false, OnboardingPage::welcome()},
        {"step.", false, OnboardingPage::welcome()},
        {"", false, OnboardingPage::welcome()},
        {"welcome", true, OnboardingPage::welcome()},
        {"done", true, OnboardingPage::done()},
        {"step.notifications", true, OnboardingPage::step(P::notifications)},
    };
    for (const auto& c : cases) {
        Setting setting;
        setting.defaults.set(OnboardingFlow::pageKey, c.stored);
        auto flow = setting.flow();
        EXPECT_EQ(flow->resumesSavedPage(), c.resumes) << c.stored.toStdString();
        EXPECT_TRUE(flow->page() == c.page) << c.stored.toStdString();
        EXPECT_EQ(setting.defaults.string(OnboardingFlow::pageKey), c.stored) << "nothing written back";
    }
    for (const auto page : {OnboardingPage::welcome(), OnboardingPage::overview(), OnboardingPage::done(),
                            OnboardingPage::step(P::fullDiskAccess), OnboardingPage::step(P::personalFolders)}) {
        EXPECT_TRUE(OnboardingPage::fromStoredValue(page.storedValue()) == page);
    }
    EXPECT_EQ(OnboardingPage::step(P::finder).storedValue(), "step.finder");
}

TEST(OnboardingFlow, FollowingSkipsSettledStepsAndPrecedingSkipsNothing) {
    EXPECT_TRUE(OnboardingPage::following(P::notifications, {}) == OnboardingPage::done());
    EXPECT_TRUE(OnboardingPage::following(P::fullDiskAccess, {P::personalFolders}) == OnboardingPage::step(P::finder));
    EXPECT_TRUE(OnboardingPage::following(std::nullopt, {}) == OnboardingPage::step(P::fullDiskAccess));
    EXPECT_TRUE(OnboardingPage::following(std::nullopt, {P::fullDiskAccess, P::personalFolders, P::notifications}) ==
                OnboardingPage::step(P::finder));
    EXPECT_TRUE(OnboardingPage::following(std::nullopt, {P::fullDiskAccess, P::personalFolders, P::finder,
                                                         P::notifications}) == OnboardingPage::done());
    EXPECT_TRUE(OnboardingPage::preceding(P::fullDiskAccess) == OnboardingPage::overview());
    EXPECT_TRUE(OnboardingPage::preceding(P::notifications) == OnboardingPage::step(P::finder));
    EXPECT_TRUE(OnboardingPage::preceding(P::personalFolders) == OnboardingPage::step(P::fullDiskAccess));
}

TEST(OnboardingFlow, PageMachineMovesAndEveryAssignmentRewritesTheKey) {
    Setting setting;
    auto flow = setting.flow();
    int changes = 0;
    QObject::connect(flow.get(), &OnboardingFlow::pageChanged, [&] { ++changes; });
    flow->goBack();
    EXPECT_TRUE(flow->page() == OnboardingPage::welcome());
    flow->showOverview();
    EXPECT_EQ(setting.defaults.string(OnboardingFlow::pageKey), "overview");
    flow->advance(); // not a step: nothing
    EXPECT_TRUE(flow->page() == OnboardingPage::overview());
    flow->beginSteps();
    EXPECT_TRUE(flow->page() == OnboardingPage::step(P::fullDiskAccess));
    flow->advance();
    EXPECT_TRUE(flow->page() == OnboardingPage::step(P::personalFolders));
    flow->goBack();
    flow->goBack();
    EXPECT_TRUE(flow->page() == OnboardingPage::overview());
    EXPECT_EQ(changes, 5);

    setting.defaults.remove(OnboardingFlow::pageKey);
    flow->setPage(OnboardingPage::overview());
    EXPECT_EQ(setting.defaults.string(OnboardingFlow::pageKey), "overview") << "the same page is stored again";
    EXPECT_EQ(changes, 5) << "but observers hear of changes only";

    flow->setPage(OnboardingPage::done());
    flow->goBack();
    EXPECT_TRUE(flow->page() == OnboardingPage::overview());
}

TEST(OnboardingFlow, RefreshMapsTheReadersAndRecordsLackingPermissionsUndetermined) {
    struct Case {
        FullDiskAccessStatus fullDiskAccess;
        PermissionStatus finder;
        NotificationAuthorization notifications;
        WatchInterval interval;
        std::set<P> lacking;
        PermissionStatus fullDiskAccessStatus;
        PermissionStatus finderStatus;
        PermissionStatus notificationStatus;
    };
    using N = NotificationAuthorization;
    using S = PermissionStatus;
    using F = FullDiskAccessStatus;
    const Case cases[] = {
        {F::granted, S::granted, N::authorized, WatchInterval::daily, {}, S::granted, S::granted, S::granted},
        {F::notGranted, S::denied, N::authorized, WatchInterval::off, {}, S::notAsked, S::denied, S::notAsked},
        {F::undetermined, S::notAsked, N::provisional, WatchInterval::weekly, {}, S::notAsked, S::notAsked, S::granted},
        {F::granted, S::granted, N::ephemeral, WatchInterval::daily, {}, S::granted, S::granted, S::granted},
        {F::granted, S::granted, N::denied, WatchInterval::daily, {}, S::granted, S::granted, S::denied},
        {F::granted, S::granted, N::notDetermined, WatchInterval::daily, {}, S::granted, S::granted, S::notAsked},
        {F::granted,
         S::undetermined,
         N::unavailable,
         WatchInterval::daily,
         {},
         S::granted,
         S::undetermined,
         S::undetermined},
        {F::granted,
         S::granted,
         N::authorized,
         WatchInterval::daily,
         {P::fullDiskAccess, P::finder},
         S::undetermined,
         S::undetermined,
         S::granted},
    };
    for (const auto& c : cases) {
        Setting setting;
        setting.fake.fullDiskAccess = c.fullDiskAccess;
        setting.fake.finder = c.finder;
        setting.fake.notifications = c.notifications;
        setting.preferences.setWatchInterval(c.interval);
        auto flow = setting.flow(c.lacking);
        EXPECT_TRUE(flow->statuses().empty());
        setting.refresh(*flow);
        ASSERT_EQ(flow->statuses().size(), 4u);
        const auto label = ::testing::Message()
                           << static_cast<int>(c.fullDiskAccess) << "/" << static_cast<int>(c.finder) << "/"
                           << static_cast<int>(c.notifications) << " lacking " << c.lacking.size();
        EXPECT_EQ(flow->status(P::fullDiskAccess), c.fullDiskAccessStatus) << label;
        EXPECT_EQ(flow->status(P::finder), c.finderStatus) << label;
        EXPECT_EQ(flow->status(P::notifications), c.notificationStatus) << label;
        EXPECT_EQ(flow->status(P::personalFolders), S::notAsked) << label;
        for (const auto lacking : c.lacking) {
            EXPECT_TRUE(flow->settled().contains(lacking)) << label;
        }
        if (c.lacking.contains(P::fullDiskAccess)) {
            EXPECT_EQ(setting.fake.fullDiskAccessReads, 0) << "a lacking permission is not read";
            EXPECT_EQ(setting.fake.finderReads, 0);
        }
    }

    // Personal folders follow the recorded answer; the first step left is
    // the first one neither granted nor lacking.
    Setting setting;
    setting.preferences.setHasAnsweredPersonalFolders(true);
    setting.preferences.setScansProtectedFolders(false);
    auto flow = setting.flow({P::fullDiskAccess, P::finder});
    setting.refresh(*flow);
    EXPECT_EQ(flow->status(P::personalFolders), PermissionStatus::denied);
    flow->showOverview();
    flow->beginSteps();
    EXPECT_TRUE(flow->page() == OnboardingPage::step(P::notifications));
    setting.fake.notifications = NotificationAuthorization::authorized;
    setting.preferences.setWatchInterval(WatchInterval::weekly);
    setting.refresh(*flow);
    flow->setPage(OnboardingPage::overview());
    flow->beginSteps();
    EXPECT_TRUE(flow->page() == OnboardingPage::done()) << "everything settled";
}

TEST(OnboardingFlow, NewUserBackNeverLeadsToAStepForWhatTheSystemLacks) {
    Setting setting;
    auto flow = setting.flow({P::fullDiskAccess, P::finder});
    flow->beginSteps();
    ASSERT_TRUE(flow->page() == OnboardingPage::step(P::personalFolders)) << "the first step shown";
    flow->goBack();
    EXPECT_TRUE(flow->page() == OnboardingPage::overview()) << "over the lacking Full Disk Access step";
    flow->setPage(OnboardingPage::step(P::notifications));
    flow->goBack();
    EXPECT_TRUE(flow->page() == OnboardingPage::step(P::personalFolders)) << "over the lacking Finder step";
    EXPECT_EQ(flow->shownPermissions(), (std::vector<P>{P::personalFolders, P::notifications}));
}

TEST(OnboardingFlow, TheDelayedAdvanceAfterAGrantIsANoOpOnceTheUserWentBack) {
    for (const bool goesBack : {false, true}) {
        Setting setting;
        auto flow = setting.flow();
        flow->setPage(OnboardingPage::step(P::finder));
        bool answered = false;
        flow->askFinder([&] { answered = true; });
        EXPECT_TRUE(flow->isAsking());
        ASSERT_TRUE(runUntil([&] { return answered; }));
        EXPECT_FALSE(flow->isAsking());
        EXPECT_EQ(flow->status(P::finder), PermissionStatus::granted);
        setting.timers.advanceTo(std::chrono::milliseconds(899));
        EXPECT_TRUE(flow->page() == OnboardingPage::step(P::finder)) << "not before 0.9 s";
        if (goesBack) {
            flow->goBack();
        }
        setting.timers.advanceTo(std::chrono::milliseconds(900));
        EXPECT_TRUE(flow->page() ==
                    (goesBack ? OnboardingPage::step(P::personalFolders) : OnboardingPage::step(P::notifications)))
            << goesBack;
    }
}

TEST(OnboardingFlow, FullDiskAccessWatchPollsEverySecondOnlyOnItsStep) {
    Setting setting;
    auto flow = setting.flow();
    flow->watchFullDiskAccess();
    EXPECT_FALSE(flow->watchesFullDiskAccess()) << "returns at once off its page";

    flow->setPage(OnboardingPage::step(P::fullDiskAccess));
    setting.fake.fullDiskAccess = FullDiskAccessStatus::granted;
    setting.refresh(*flow);
    flow->watchFullDiskAccess();
    EXPECT_FALSE(flow->watchesFullDiskAccess()) << "returns at once when granted";

    Setting fresh;
    auto watched = fresh.flow();
    watched->setPage(OnboardingPage::step(P::fullDiskAccess));
    watched->watchFullDiskAccess();
    EXPECT_TRUE(watched->watchesFullDiskAccess());
    EXPECT_EQ(fresh.fake.fullDiskAccessReads, 0) << "the first probe is a second later";
    fresh.timers.advanceTo(std::chrono::milliseconds(1000));
    EXPECT_EQ(fresh.fake.fullDiskAccessReads, 1);
    EXPECT_EQ(watched->status(P::fullDiskAccess), PermissionStatus::undetermined) << "not granted: unchanged";
    fresh.fake.fullDiskAccess = FullDiskAccessStatus::granted;
    fresh.timers.advanceTo(std::chrono::milliseconds(2000));
    EXPECT_EQ(watched->status(P::fullDiskAccess), PermissionStatus::granted);
    EXPECT_FALSE(watched->watchesFullDiskAccess());
    EXPECT_TRUE(watched->page() == OnboardingPage::step(P::fullDiskAccess)) << "never advances by itself";

    // Leaving the page ends the watch at its next look.
    Setting leaving;
    auto left = leaving.flow();
    left->setPage(OnboardingPage::step(P::fullDiskAccess));
    left->watchFullDiskAccess();
    left->advance();
    leaving.timers.advanceTo(std::chrono::milliseconds(5000));
    EXPECT_EQ(leaving.fake.fullDiskAccessReads, 0);
    EXPECT_FALSE(left->watchesFullDiskAccess());

    left->openFullDiskAccessSettings();
    EXPECT_TRUE(left->hasOpenedFullDiskAccess());
    EXPECT_EQ(leaving.fake.opened, 1);
    EXPECT_TRUE(left->statuses().empty()) << "opening probes but records nothing";
}

TEST(OnboardingFlow, AnsweringThePersonalFolderQuestionRecordsItAndMovesOn) {
    for (const bool yes : {true, false}) {
        Setting setting;
        TemporaryFolder home;
        std::mutex lock;
        std::vector<std::filesystem::path> read;
        setting.fake.fullDiskAccess = FullDiskAccessStatus::notGranted;
        OnboardingReaders readers = setting.fake.readers();
        readers.personalFolders = [&] {
            return duruzivoza::PersonalFolderAccess(home.path(), [&](const std::filesystem::path& folder) {
                std::lock_guard guard(lock);
                read.push_back(folder);
            });
        };
        OnboardingFlow flow(setting.preferences, setting.defaults, readers, setting.timers,
                            PersonalFolderAnswer::threadPool());
        flow.setPage(OnboardingPage::step(P::personalFolders));
        bool done = false;
        flow.answerPersonalFolders(yes, [&] { done = true; });
        EXPECT_TRUE(setting.preferences.hasAnsweredPersonalFolders()) << "written before the call returns";
        EXPECT_EQ(setting.preferences.scansProtectedFolders(), yes);
        flow.askFinder(); // ignored while asking
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_FALSE(flow.isAsking());
        EXPECT_EQ(flow.status(P::personalFolders), yes ? PermissionStatus::granted : PermissionStatus::denied);
        EXPECT_FALSE(flow.statuses().contains(P::finder)) << "the second ask was ignored";
        EXPECT_TRUE(flow.page() == OnboardingPage::step(P::finder));
        std::lock_guard guard(lock);
        EXPECT_EQ(read.size(), yes ? 6u : 0u);
    }
}

TEST(OnboardingFlow, EnablingTheWatchStoresItsChoicesAndAdvancesUnlessLeftOff) {
    for (const auto interval : {WatchInterval::weekly, WatchInterval::off}) {
        Setting setting;
        setting.fake.notifications = NotificationAuthorization::authorized;
        auto flow = setting.flow();
        flow->setPage(OnboardingPage::step(P::notifications));
        LoginItemController loginItem(std::make_unique<OnboardingFakeLoginItem>());
        NoNotifier notifier;
        bool done = false;
        flow->startWatching(interval, true, loginItem, notifier, [&] { done = true; });
        flow->startWatching(WatchInterval::daily, false, loginItem, notifier); // ignored
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_EQ(notifier.requests, 1);
        EXPECT_EQ(setting.preferences.watchInterval(), interval);
        EXPECT_EQ(loginItem.status(), LoginItemStatus::enabled);
        setting.timers.advanceTo(std::chrono::milliseconds(900));
        if (interval == WatchInterval::off) {
            EXPECT_EQ(flow->status(P::notifications), PermissionStatus::notAsked);
            EXPECT_TRUE(flow->page() == OnboardingPage::step(P::notifications)) << "waits for not-now";
        } else {
            EXPECT_EQ(flow->status(P::notifications), PermissionStatus::granted);
            EXPECT_TRUE(flow->page() == OnboardingPage::done());
        }
    }
}

// "Turn on" ends the step whatever the system answers: refused, or no
// notification service at all. Only a watch left off waits for not-now.
TEST(OnboardingFlow, EnablingTheWatchMovesOnWhenRefusedOrWithoutANotificationService) {
    for (const auto authorization : {NotificationAuthorization::denied, NotificationAuthorization::unavailable}) {
        Setting setting;
        setting.fake.notifications = authorization;
        auto flow = setting.flow();
        flow->setPage(OnboardingPage::step(P::notifications));
        LoginItemController loginItem(std::make_unique<OnboardingFakeLoginItem>());
        NoNotifier notifier;
        bool done = false;
        flow->startWatching(WatchInterval::weekly, false, loginItem, notifier, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_TRUE(flow->page() == OnboardingPage::step(P::notifications)) << "the outcome shows first";
        setting.timers.advanceTo(std::chrono::milliseconds(900));
        EXPECT_NE(flow->status(P::notifications), PermissionStatus::granted);
        EXPECT_TRUE(flow->page() == OnboardingPage::done()) << static_cast<int>(authorization);
    }
}

TEST(OnboardingFlow, FinishingTwiceRewritesTheSameValuesAndCallsOnFinishAgain) {
    Setting setting;
    auto flow = setting.flow();
    flow->setPage(OnboardingPage::done());
    int finished = 0;
    int activeChanges = 0;
    QObject::connect(flow.get(), &OnboardingFlow::isActiveChanged, [&] { ++activeChanges; });
    flow->onFinish = [&] {
        EXPECT_FALSE(flow->isActive()) << "inactive before onFinish runs";
        ++finished;
    };
    flow->finish();
    flow->finish();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(activeChanges, 1);
    EXPECT_EQ(setting.defaults.integer(FirstRunGate::key), 5);
    EXPECT_FALSE(setting.defaults.contains(OnboardingFlow::pageKey));
    EXPECT_TRUE(flow->page() == OnboardingPage::done()) << "kept in memory";
    EXPECT_FALSE(setting.flow()->isActive());
}

TEST(OnboardingPermission, RawValuesTextsAndWords) {
    EXPECT_EQ(onboardingPermission("finder"), P::finder);
    EXPECT_EQ(onboardingPermission("Finder"), std::nullopt);
    for (const auto permission : allOnboardingPermissions) {
        EXPECT_EQ(onboardingPermission(rawValue(permission)), permission);
        EXPECT_FALSE(OnboardingPermissionText::title(permission).empty());
        EXPECT_FALSE(OnboardingPermissionText::summary(permission).empty());
    }
    using S = PermissionStatus;
    EXPECT_EQ(OnboardingPermissionText::word(P::personalFolders, S::denied), duruzivoza::L("onboarding.status.off"));
    EXPECT_EQ(OnboardingPermissionText::word(P::notifications, S::denied), duruzivoza::L("permission.status.denied"));
    EXPECT_EQ(OnboardingPermissionText::word(P::notifications, S::granted), duruzivoza::L("onboarding.status.on"));
    EXPECT_EQ(OnboardingPermissionText::word(P::fullDiskAccess, S::undetermined),
              duruzivoza::L("onboarding.tag.recommended"));
    EXPECT_EQ(OnboardingPermissionText::word(P::personalFolders, S::notAsked), duruzivoza::L("onboarding.tag.choice"));
    EXPECT_EQ(OnboardingPermissionText::word(P::finder, S::notAsked), duruzivoza::L("onboarding.tag.optional"));
}

// On a session bus of its own (dbus-run-session), with and without a
// notification server.
TEST(OnboardingFlowOnBus, TheLiveNotificationReaderFollowsTheServer) {
    if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
        GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
    }
    for (const bool served : {false, true}) {
        std::unique_ptr<FakeNotificationServer> server;
        if (served) {
            server = std::make_unique<FakeNotificationServer>(QStringList{"body"});
            auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "deruzev-onboarding-server");
            ASSERT_TRUE(connection.registerVirtualObject(DesktopNotifications::path, server.get()));
            ASSERT_TRUE(connection.registerService(DesktopNotifications::service));
        }
        TemporaryFolder folder;
        UserDefaults defaults(folder.path() / "settings");
        Preferences preferences(defaults);
        FakeTimers timers;
        OnboardingFlow flow(preferences, defaults, CompositionSteps::onboardingReaders(), timers);
        flow.setPage(OnboardingPage::step(P::notifications));

        auto parts = AutostartLoginItem::live();
        parts.configHome = folder.path() / "config";
        parts.configDirs = {};
        LoginItemController loginItem(std::make_unique<AutostartLoginItem>(parts));
        WatchNotifier notifier;
        bool done = false;
        flow.startWatching(WatchInterval::weekly, true, loginItem, notifier, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; })) << served;
        EXPECT_EQ(preferences.watchInterval(), WatchInterval::weekly);
        EXPECT_TRUE(std::filesystem::exists(parts.configHome / "autostart" / AutostartLoginItem::entryName));
        timers.advanceTo(std::chrono::milliseconds(900));
        if (served) {
            EXPECT_EQ(flow.status(P::notifications), PermissionStatus::granted);
            EXPECT_TRUE(flow.page() == OnboardingPage::done()) << "lacking Finder is settled";
            auto connection = QDBusConnection(QStringLiteral("deruzev-onboarding-server"));
            connection.unregisterObject(DesktopNotifications::path);
            connection.unregisterService(DesktopNotifications::service);
            QDBusConnection::disconnectFromBus(QStringLiteral("deruzev-onboarding-server"));
        } else {
            // No server answered: the outcome is recorded (never denied) and
            // the step moves on as after any answer.
            EXPECT_EQ(flow.status(P::notifications), PermissionStatus::undetermined) << "never denied";
            EXPECT_TRUE(flow.page() == OnboardingPage::done());
        }
        EXPECT_EQ(flow.status(P::fullDiskAccess), PermissionStatus::undetermined);
        EXPECT_EQ(flow.status(P::finder), PermissionStatus::undetermined);
    }
}
