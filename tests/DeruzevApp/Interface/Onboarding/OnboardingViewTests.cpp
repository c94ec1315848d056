#include "DeruzevApp/Interface/OnboardingFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Store/Shell/FakeUpdaterControls.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Store/Shell/AppUpdater.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTest>

namespace deruzev {
namespace {

using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionStatus;
using P = OnboardingPermission;
using S = PermissionStatus;

struct ViewSetting : test::StepSetting {
    using StepSetting::StepSetting;
    std::shared_ptr<test::FakeUpdaterControls::State> updaterState =
        std::make_shared<test::FakeUpdaterControls::State>();
    AppUpdater updater{std::make_unique<test::FakeUpdaterControls>(updaterState)};
    BrandImages images{std::nullopt};

    std::unique_ptr<OnboardingView> view() {
        auto view = std::make_unique<OnboardingView>(*flow, updater, images, parts());
        view->resize(820, 680);
        view->show();
        QApplication::processEvents();
        runJobs();
        return view;
    }
};

TEST(OnboardingView, ThePagesFollowTheFlowAndReturnPressesTheirPrimaryButton) {
    ViewSetting setting;
    auto view = setting.view();
    // Read on show (and again if the platform activates the application then).
    const int shown = view->refreshCount();
    EXPECT_GE(shown, 1);
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.welcome");
    EXPECT_FALSE(view->showsLockup());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.overview");
    EXPECT_TRUE(view->showsLockup());
    EXPECT_EQ(view->defaultButton()->text(), qtText(duruzivoza::L("onboarding.overview.start")));

    // A row opens its step, settled or not.
    *setting.finder = S::granted;
    setting.refresh();
    auto* row = view->currentPage()->findChild<QAbstractButton*>("onboarding.row.finder");
    ASSERT_NE(row, nullptr);
    row->click();
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.step.finder");
    setting.flow->setPage(OnboardingPage::done());
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.done");
    view->currentPage()->findChild<QAbstractButton*>("onboarding.back")->click();
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.overview") << "back from done goes to the overview";

    view->applicationBecameActive();
    setting.runJobs();
    EXPECT_EQ(view->refreshCount(), shown + 1);

    setting.flow->setPage(OnboardingPage::done());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(setting.flow->isActive());
}

TEST(OnboardingView, ThisPlatformSummaryHasNoRowForFullDiskAccess) {
    // Where the system has no such switch, a user has never met it: the
    // overview's summary names the other permissions only.
    ViewSetting setting({P::fullDiskAccess, P::finder});
    auto view = setting.view();
    setting.flow->showOverview();
    QApplication::processEvents();
    EXPECT_EQ(view->currentPage()->findChild<QAbstractButton*>("onboarding.row.fullDiskAccess"), nullptr);
    EXPECT_NE(view->currentPage()->findChild<QAbstractButton*>("onboarding.row.finder"), nullptr);
    EXPECT_NE(view->currentPage()->findChild<QAbstractButton*>("onboarding.row.personalFolders"), nullptr);

    // Where it has one, the row is there.
    ViewSetting having;
    auto other = having.view();
    having.flow->showOverview();
    QApplication::processEvents();
    EXPECT_NE(other->currentPage()->findChild<QAbstractButton*>("onboarding.row.fullDiskAccess"), nullptr);
}

TEST(OnboardingView, NewUserThePageLiesOnTheBackdropWithNoBandAboveIt) {
    // The header row is empty on the welcome page; the page below it shows
    // the same backdrop, so no band of another colour stands over it.
    ViewSetting setting;
    auto view = setting.view();
    ASSERT_EQ(view->currentPage()->objectName(), "onboarding.welcome");
    const QImage shown = view->grab().toImage();
    const int boundary = view->currentPage()->mapTo(view.get(), QPoint(0, 0)).y();
    ASSERT_GT(boundary, 4);
    for (const int x : {4, view->width() / 2, view->width() - 5}) {
        const QColor above = shown.pixelColor(x, boundary - 3);
        const QColor below = shown.pixelColor(x, boundary + 3);
        EXPECT_LE(std::abs(above.red() - below.red()) + std::abs(above.green() - below.green()) +
                      std::abs(above.blue() - below.blue()),
                  6)
            << "at x " << x << ": " << above.name().toStdString() << " over " << below.name().toStdString();
    }
}

TEST(OnboardingView, WithEverythingSettledTheOverviewContinuesToTheEndAndLaterFinishes) {
    ViewSetting setting;
    *setting.fullDiskAccess = FullDiskAccessStatus::granted;
    *setting.finder = S::granted;
    *setting.notifications = NotificationAuthorization::authorized;
    setting.preferences->setWatchInterval(duruzivoza::WatchInterval::weekly);
    setting.preferences->setHasAnsweredPersonalFolders(true);
    setting.flow->setPage(OnboardingPage::overview());
    auto view = setting.view();
    ASSERT_EQ(view->currentPage()->objectName(), "onboarding.overview");
    EXPECT_EQ(view->defaultButton()->text(), qtText(duruzivoza::L("onboarding.continue")));
    view->defaultButton()->click();
    EXPECT_EQ(view->currentPage()->objectName(), "onboarding.done");

    ViewSetting later;
    later.flow->setPage(OnboardingPage::overview());
    auto other = later.view();
    other->currentPage()->findChild<QAbstractButton*>("onboarding.overview.later")->click();
    EXPECT_FALSE(later.flow->isActive());
    EXPECT_FALSE(OnboardingFlow(*later.preferences, *later.defaults, OnboardingReaders{}, Timers::live()).isActive())
        << "nor on the next launch";
}

} // namespace
} // namespace deruzev
