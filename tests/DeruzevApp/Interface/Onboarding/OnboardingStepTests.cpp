#include "Access/SystemSettingsPane.h"
#include "AppComposition.h"
#include "DeruzevApp/Interface/OnboardingFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/CardSwitchRow.h"
#include "Interface/Design/Components.h"
#include "Interface/Onboarding/OnboardingProgress.h"
#include "Interface/Onboarding/OnboardingStep.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Watch/WatchNotifying.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <deque>

namespace deruzev {
namespace {

using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionStatus;
using duruzivoza::SystemSettingsPane;
using P = OnboardingPermission;
using S = PermissionStatus;
using Action = OnboardingStep::Action;

using test::StepSetting;

TEST(OnboardingStep, ActionsFollowThePermissionItsStatusAndWhatTheSystemLacks) {
    const Action notNow{"onboarding.not_now", false, false};
    const Action proceed{"onboarding.continue", true, true};
    const Action settingsDefault{"access.settings.open", true, true};
    const Action settings{"access.settings.open", true, false};
    const std::vector<Action> folders{{"onboarding.folders.decline", false, false},
                                      {"onboarding.folders.allow", true, true}};
    const std::set<SystemSettingsPane> all{SystemSettingsPane::fullDiskAccess, SystemSettingsPane::automation,
                                           SystemSettingsPane::notifications};
    struct Case {
        P permission;
        S status;
        bool lacking;
        std::set<SystemSettingsPane> panes;
        std::vector<Action> actions;
    };
    const Case cases[] = {
        {P::personalFolders, S::granted, false, all, folders},
        {P::personalFolders, S::denied, false, {}, folders},
        {P::personalFolders, S::notAsked, false, all, folders},
        {P::fullDiskAccess, S::granted, false, all, {proceed}},
        {P::finder, S::granted, false, all, {proceed}},
        {P::notifications, S::granted, false, all, {proceed}},
        {P::fullDiskAccess, S::notAsked, false, all, {notNow, settingsDefault}},
        {P::fullDiskAccess, S::undetermined, false, {}, {notNow}},
        {P::finder, S::denied, false, all, {notNow, settings}},
        {P::finder, S::denied, false, {}, {notNow}},
        {P::finder, S::notAsked, false, all, {notNow, {"onboarding.finder.ask", true, true}}},
        {P::finder, S::undetermined, false, {}, {notNow, {"onboarding.finder.ask", true, true}}},
        {P::notifications, S::denied, false, all, {notNow, settings}},
        {P::notifications, S::denied, false, {}, {notNow}},
        {P::notifications, S::notAsked, false, {}, {notNow, {"onboarding.watch.enable", true, true}}},
        {P::notifications, S::undetermined, false, {}, {notNow, {"onboarding.watch.enable", true, true}}},
        // Nothing asks for what this system lacks.
        {P::fullDiskAccess, S::undetermined, true, all, {proceed}},
        {P::finder, S::undetermined, true, all, {proceed}},
        {P::finder, S::denied, true, all, {proceed}},
    };
    for (const auto& c : cases) {
        const auto actions = OnboardingStep::actionsFor(c.permission, c.status, c.lacking, c.panes);
        EXPECT_EQ(actions, c.actions) << rawValue(c.permission) << " " << static_cast<int>(c.status) << " lacking "
                                      << c.lacking << " panes " << c.panes.size();
    }
}

// A machine without Full Disk Access and Finder shows two steps: they are
// counted and numbered among themselves ("1 of 2", "2 of 2"), with a marker each.
TEST(OnboardingStep, CountsOnlyTheStepsThisMachineShows) {
    StepSetting setting({P::fullDiskAccess, P::finder});
    const std::pair<OnboardingPermission, long long> shown[] = {{P::personalFolders, 1}, {P::notifications, 2}};
    for (const auto& [permission, place] : shown) {
        auto step = setting.step(permission);
        EXPECT_EQ(step->counterText(), qtText(duruzivoza::L("onboarding.step.counter", place, 2LL)));
        EXPECT_EQ(step->progress().capsules().size(), 2u);
    }
}

TEST(OnboardingStep, CountsItsPlaceAndIsDisabledWhileTheFlowAsks) {
    StepSetting setting;
    for (const auto permission : allOnboardingPermissions) {
        auto step = setting.step(permission);
        EXPECT_EQ(step->counterText(),
                  qtText(duruzivoza::L("onboarding.step.counter", static_cast<long long>(permission) + 1, 4LL)));
    }
    auto step = setting.step(P::finder);
    ASSERT_EQ(step->actionButtons().size(), 2u);
    EXPECT_EQ(step->defaultButton(), static_cast<QAbstractButton*>(step->actionButtons()[1]));
    EXPECT_EQ(step->badge().look().text, qtText(duruzivoza::L("onboarding.tag.optional"))) << "before any reading";
    EXPECT_FALSE(step->hint()->parentWidget()->isVisibleTo(step.get()));

    *setting.finder = S::denied;
    QTest::keyClick(step.get(), Qt::Key_Return); // the default: ask
    EXPECT_TRUE(setting.flow->isAsking());
    EXPECT_FALSE(step->isEnabled());
    EXPECT_FALSE(step->backButton().isEnabled());
    setting.runJobs();
    EXPECT_TRUE(step->isEnabled());
    EXPECT_EQ(step->actions(),
              (std::vector<Action>{{"onboarding.not_now", false, false}, {"access.settings.open", true, false}}));
    EXPECT_EQ(step->defaultButton(), nullptr);
    EXPECT_TRUE(step->hint()->parentWidget()->isVisibleTo(step.get()));
    step->actionButtons()[1]->click();
    EXPECT_EQ(setting.opened, std::vector<SystemSettingsPane>{SystemSettingsPane::automation});
    step->backButton().click();
    EXPECT_TRUE(setting.flow->page() == OnboardingPage::step(P::personalFolders));
}

TEST(OnboardingStep, TheWatchChoiceStartsWeeklyAtLoginAndTheNoServiceNoteReplacesTheRefusal) {
    StepSetting setting;
    auto step = setting.step(P::notifications);
    ASSERT_NE(step->intervalControl(), nullptr);
    EXPECT_EQ(step->intervalControl()->titles(), (QStringList{qtText(duruzivoza::L("watch.interval.daily")),
                                                              qtText(duruzivoza::L("watch.interval.weekly"))}));
    EXPECT_EQ(step->intervalControl()->selectedIndex(), 1);
    EXPECT_EQ(step->watchInterval(), duruzivoza::WatchInterval::weekly);
    ASSERT_NE(step->loginRow(), nullptr);
    EXPECT_TRUE(step->loginRow()->isOn());
    step->intervalControl()->choose(0);
    EXPECT_EQ(step->watchInterval(), duruzivoza::WatchInterval::daily);
    EXPECT_FALSE(step->hint()->parentWidget()->isVisibleTo(step.get()));

    *setting.notifications = NotificationAuthorization::unavailable;
    setting.refresh();
    EXPECT_TRUE(step->hint()->parentWidget()->isVisibleTo(step.get()));
    EXPECT_EQ(step->hint()->text(), qtText(duruzivoza::L("onboarding.watch.no_service")));
    EXPECT_EQ(step->actions().back().key, "onboarding.watch.enable");
    // The badge says notifications are not available here.
    EXPECT_EQ(step->badge().look().text, qtText(OnboardingPermissionText::notOnSystem()));

    *setting.notifications = NotificationAuthorization::denied;
    setting.refresh();
    EXPECT_EQ(step->hint()->text(),
              qtText(duruzivoza::L("onboarding.watch.denied",
                                   duruzivoza::SystemSettings::displayedPath(SystemSettingsPane::notifications))));
    EXPECT_TRUE(step->watchCard()->isEnabled());

    *setting.notifications = NotificationAuthorization::authorized;
    step->actionButtons()[0]->click(); // not now: nothing asked, next page
    EXPECT_TRUE(setting.flow->page() == OnboardingPage::done());
    setting.flow->setPage(OnboardingPage::step(P::notifications));
    auto again = setting.step(P::notifications);
    again->actionButtons()[1]->click(); // Settings (denied) — pane opened, nothing else
    EXPECT_EQ(setting.opened.back(), SystemSettingsPane::notifications);
    setting.refresh();
    EXPECT_EQ(again->actions().back().key, "onboarding.watch.enable");
    again->actionButtons()[1]->click();
    setting.runJobs();
    EXPECT_EQ(setting.preferences->watchInterval(), duruzivoza::WatchInterval::weekly);
    EXPECT_FALSE(again->watchCard()->isEnabled()) << "granted";
    EXPECT_EQ(again->actions(), (std::vector<Action>{{"onboarding.continue", true, true}}));
}

TEST(OnboardingStep, ThePersonalFolderPreviewShowsSixFoldersAndANoteByFullDiskAccess) {
    StepSetting setting;
    auto step = setting.step(P::personalFolders);
    ASSERT_EQ(step->folderCells().size(), 6u);
    EXPECT_EQ(step->folderCells()[0]->text(), "Documents");
    EXPECT_EQ(step->folderCells()[5]->text(), "Videos");
    EXPECT_EQ(step->folderNote()->text(), qtText(duruzivoza::L("onboarding.folders.asks")));
    *setting.fullDiskAccess = FullDiskAccessStatus::granted;
    setting.refresh();
    EXPECT_EQ(step->folderNote()->text(), qtText(duruzivoza::L("onboarding.folders.covered")));
    step->actionButtons()[0]->click(); // leave them out
    setting.runJobs();
    EXPECT_TRUE(setting.preferences->hasAnsweredPersonalFolders());
    EXPECT_FALSE(setting.preferences->scansProtectedFolders());
    EXPECT_TRUE(setting.flow->page() == OnboardingPage::step(P::finder));
}

TEST(OnboardingStep, ALackingPermissionSaysSoAndOffersOnlyToContinue) {
    StepSetting setting({P::fullDiskAccess, P::finder});
    setting.refresh();
    for (const auto permission : {P::fullDiskAccess, P::finder}) {
        auto step = setting.step(permission);
        EXPECT_EQ(step->detail(), nullptr) << "no guide, hint or drag card";
        EXPECT_EQ(step->actions(), (std::vector<Action>{{"onboarding.continue", true, true}}));
        auto* note = step->findChild<QLabel*>("onboarding.step.unavailable");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), qtText(duruzivoza::L(permission == P::finder ? "onboarding.finder.unavailable"
                                                                             : "onboarding.fda.unavailable")));
        EXPECT_EQ(step->badge().look().text,
                  qtText(duruzivoza::L(permission == P::finder ? "onboarding.tag.not_needed"
                                                               : "onboarding.tag.not_on_system")));
    }
}

TEST(OnboardingFlow, TheRealSettingsFileKeepsThePageUntilFinishedAndThenLetsTheFirstOpeningScan) {
    duruzivoza::test::TemporaryFolder folder;
    {
        UserDefaults defaults(folder.path());
        Preferences preferences(defaults);
        OnboardingFlow flow(preferences, defaults, OnboardingReaders{}, Timers::live());
        EXPECT_TRUE(flow.isActive());
        EXPECT_TRUE(flow.page() == OnboardingPage::welcome());
        flow.setPage(OnboardingPage::step(P::finder));
    }
    QFile file(QString::fromStdString((folder.path() / UserDefaults::fileName).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"step.finder\""));
    file.close();
    {
        UserDefaults defaults(folder.path());
        Preferences preferences(defaults);
        OnboardingFlow flow(preferences, defaults, OnboardingReaders{}, Timers::live());
        EXPECT_TRUE(flow.resumesSavedPage());
        EXPECT_TRUE(flow.page() == OnboardingPage::step(P::finder));
        flow.finish();
    }
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    EXPECT_EQ(defaults.integer(FirstRunGate::key), 5);
    EXPECT_FALSE(defaults.contains(OnboardingFlow::pageKey));
    EXPECT_FALSE(OnboardingFlow(preferences, defaults, OnboardingReaders{}, Timers::live()).isActive());
    std::vector<bool> opened;
    StorePreparation::prepare([&](bool scanning) { opened.push_back(scanning); }, preferences, defaults);
    EXPECT_EQ(opened, std::vector<bool>{true}) << "the first opening scans";
}

} // namespace
} // namespace deruzev
