// The onboarding's page entry, half way: 14 points below its place and half
// faded in, on the flow's fake clock.
#include "BrandMark.h"
#include "DeruzevApp/Interface/OnboardingFixture.h"
#include "DeruzevApp/Shell/FakeUpdaterControls.h"
#include "Motion/Arrival.h"
#include "Motion/MotionPreference.h"
#include "Onboarding/OnboardingView.h"
#include "Shell/AppUpdater.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace deruzev;

TEST(OnboardingMotion, ANewPageMovesUpAndFadesIn) {
    MotionPreferenceScope motion(false);
    test::StepSetting setting;
    auto updaterState = std::make_shared<test::FakeUpdaterControls::State>();
    AppUpdater updater{std::make_unique<test::FakeUpdaterControls>(updaterState)};
    BrandImages images{std::nullopt};
    OnboardingView view(*setting.flow, updater, images, setting.parts());
    view.resize(820, 680);
    view.show();
    QApplication::processEvents();
    setting.runJobs();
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
