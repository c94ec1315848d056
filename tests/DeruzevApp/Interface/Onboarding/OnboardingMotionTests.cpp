// The onboarding's pages half way, on the flow's fake clock: a new page 14
// points below its place and half faded in, the old one half faded out; a
// badge half way to a new status; the step markers half way.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/OnboardingFixture.h"
#include "DeruzevApp/Store/Shell/FakeUpdaterControls.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Onboarding/OnboardingProgress.h"
#include "Interface/Onboarding/OnboardingView.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Interface/Onboarding/PermissionSummaryRow.h"
#include "Store/Shell/AppUpdater.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <optional>

using namespace deruzev;

namespace {

// The onboarding window shown at its usual size with motion on, on the given
// page (else the first), its start-up jobs run.
struct ShownOnboarding {
    explicit ShownOnboarding(std::optional<OnboardingPage> page = std::nullopt) {
        if (page) {
            setting.flow->setPage(*page);
        }
        view = std::make_unique<OnboardingView>(*setting.flow, updater, images, setting.parts());
        view->resize(820, 680);
        view->show();
        QApplication::processEvents();
        setting.runJobs();
    }

    MotionPreferenceScope motion{false};
    test::StepSetting setting;
    std::shared_ptr<test::FakeUpdaterControls::State> updaterState =
        std::make_shared<test::FakeUpdaterControls::State>();
    AppUpdater updater{std::make_unique<test::FakeUpdaterControls>(updaterState)};
    BrandImages images{std::nullopt};
    std::unique_ptr<OnboardingView> view;
};

} // namespace

TEST(OnboardingMotion, ANewPageMovesUpAndFadesIn) {
    ShownOnboarding shown;
    auto& setting = shown.setting;
    auto& view = *shown.view;
    EXPECT_EQ(Arrival::of(view.currentPage()), nullptr) << "the first page is there at once";

    const auto start = setting.timers.now() - std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    const auto from = std::chrono::duration_cast<std::chrono::milliseconds>(start);
    setting.flow->showOverview();
    auto* arrival = Arrival::of(view.currentPage());
    ASSERT_NE(arrival, nullptr);
    EXPECT_EQ(arrival->currentOffset(), QPointF(0, 14));
    const Motion& slide = Brand::slide();
    setting.timers.advanceTo(from + std::chrono::milliseconds(slide.durationMilliseconds / 2));
    const double midway = slide.curve.valueForProgress(0.5);
    EXPECT_NEAR(arrival->opacity(), midway, 1e-9);
    EXPECT_NEAR(arrival->currentOffset().y(), 14 * (1 - midway), 1e-9);
    setting.timers.advanceTo(from + std::chrono::milliseconds(slide.durationMilliseconds));
    EXPECT_EQ(arrival->opacity(), 1);
    EXPECT_EQ(view.currentPage()->graphicsEffect(), nullptr);
}

TEST(OnboardingMotion, TheOldPageFadesOutWhereItWasUnderTheNewOne) {
    ShownOnboarding shown;
    auto& setting = shown.setting;
    auto& view = *shown.view;
    EXPECT_EQ(view.leavingPage(), nullptr);
    QWidget* welcome = view.currentPage();
    const QRect place = welcome->geometry();

    const auto start = setting.timers.now() - std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    const auto from = std::chrono::duration_cast<std::chrono::milliseconds>(start);
    setting.flow->showOverview();
    ASSERT_EQ(view.leavingPage(), welcome);
    EXPECT_EQ(welcome->geometry(), place) << "it stays where it was";
    EXPECT_TRUE(welcome->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* fade = Arrival::of(welcome);
    ASSERT_NE(fade, nullptr);
    const Motion& slide = Brand::slide();
    setting.timers.advanceTo(from + std::chrono::milliseconds(slide.durationMilliseconds / 2));
    EXPECT_NEAR(fade->opacity(), 1 - slide.curve.valueForProgress(0.5), 1e-9);
    EXPECT_EQ(fade->currentOffset(), QPointF(0, 0)) << "it only fades";
    setting.timers.advanceTo(from + std::chrono::milliseconds(slide.durationMilliseconds));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.leavingPage(), nullptr);
}

TEST(OnboardingMotion, ANewStatusMovesTheOverviewsBadgeInPlace) {
    ShownOnboarding shown(OnboardingPage::overview());
    auto& setting = shown.setting;
    auto& view = *shown.view;
    QWidget* overview = view.currentPage();
    auto* row = overview->findChild<PermissionSummaryRow*>("onboarding.row.finder");
    ASSERT_NE(row, nullptr);

    const auto start = setting.timers.now() - std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    const auto from = std::chrono::duration_cast<std::chrono::milliseconds>(start);
    *setting.finder = duruzivoza::PermissionStatus::granted;
    setting.refresh();
    EXPECT_EQ(view.currentPage(), overview) << "the same page, not drawn anew";
    EXPECT_EQ(
        row->badge().look().text,
        PermissionBadge::lookFor(OnboardingPermission::finder, duruzivoza::PermissionStatus::granted, false).text);
    const Motion& settle = Brand::settle();
    setting.timers.advanceTo(from + std::chrono::milliseconds(settle.durationMilliseconds / 2));
    EXPECT_NEAR(row->badge().change(), settle.curve.valueForProgress(0.5), 1e-9);
    setting.timers.advanceTo(from + std::chrono::milliseconds(settle.durationMilliseconds));
    EXPECT_EQ(row->badge().change(), 1);
}

TEST(OnboardingMotion, TheStepMarkersWidenAndNarrowOnTheSettleCurve) {
    MotionPreferenceScope motion(false);
    test::FakeTimers timers;
    QWidget window;
    auto* progress =
        new OnboardingProgress(OnboardingPage::step(OnboardingPermission::fullDiskAccess), {}, timers, &window);
    window.show();
    progress->setState(OnboardingPage::step(OnboardingPermission::personalFolders),
                       {OnboardingPermission::fullDiskAccess});
    const Motion& settle = Brand::settle();
    timers.advanceTo(std::chrono::milliseconds(settle.durationMilliseconds / 2));
    const double midway = settle.curve.valueForProgress(0.5);
    const auto widths = progress->shownWidths();
    using Progress = OnboardingProgress;
    EXPECT_NEAR(widths[0], Progress::wideWidth + (Progress::narrowWidth - Progress::wideWidth) * midway, 1e-9);
    EXPECT_NEAR(widths[1], Progress::narrowWidth + (Progress::wideWidth - Progress::narrowWidth) * midway, 1e-9);
    EXPECT_EQ(widths[2], Progress::narrowWidth);
    timers.advanceTo(std::chrono::milliseconds(settle.durationMilliseconds));
    EXPECT_EQ(progress->shownWidths()[1], Progress::wideWidth);

    // Under reduced motion a change lands at once.
    MotionPreferenceScope reduced(true);
    progress->setState(OnboardingPage::step(OnboardingPermission::finder), {});
    EXPECT_EQ(progress->shownWidths()[2], Progress::wideWidth);
}
