/*
 * Checks how a guide for granting full disk access changes its instruction, sketched switch, quit
 * hint and drag card with the permission status and with time. A test stores a status in a shared
 * atomic, which the flow picks up through its fake reader, either on refresh or while it watches,
 * and the guide follows the flow. Animations and watching run on fake timers, so nothing moves
 * until advanceTo is called; it takes a point on the clock, not a step.
 */
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Frame/QuitPromptHint.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Onboarding/FullDiskAccessGuide.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <atomic>

namespace deruzev {
namespace {

using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionStatus;
using P = OnboardingPermission;
using S = PermissionStatus;

// A flow over fake readers, on a fake clock.
struct GuideSetting {
    // Members build on the ones above them, down to the flow, which is destroyed first. The
    // defaults live in a temporary folder, so one test's stored state does not reach the next.
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    Preferences preferences{defaults};
    test::FakeTimers timers;
    // Shared with the reader lambda, which keeps its own pointer and loads the value at every
    // call. A store by the test is therefore seen at the flow's next read, not before.
    std::shared_ptr<std::atomic<FullDiskAccessStatus>> fullDiskAccess =
        std::make_shared<std::atomic<FullDiskAccessStatus>>(FullDiskAccessStatus::notGranted);
    std::unique_ptr<OnboardingFlow> flow;

    GuideSetting() {
        OnboardingReaders readers;
        readers.fullDiskAccess = [state = fullDiskAccess] { return state->load(); };
        // Opens nothing and reports false. The drag card still has to appear after the call, as
        // the tests below expect.
        readers.openFullDiskAccessSettings = [] { return false; };
        // The last argument runs jobs inline on the calling thread, so no worker thread takes
        // part.
        flow = std::make_unique<OnboardingFlow>(preferences, defaults, readers, timers,
                                                [](std::function<void()> job) { job(); });
        flow->setPage(OnboardingPage::step(P::fullDiskAccess));
    }
    // The completion may arrive through the event loop, so the wait runs the loop until it does. A
    // failed ASSERT leaves this helper but not the test that called it.
    void refresh() {
        bool done = false;
        flow->refresh([&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; }));
    }
    // The caller owns the guide and must let it go before the setting, because the guide is built
    // on the setting's flow and timers. Declaring it after the setting ensures that.
    std::unique_ptr<FullDiskAccessGuide> guide() {
        auto guide = std::make_unique<FullDiskAccessGuide>(*flow, timers);
        guide->resize(560, 400);
        guide->show();
        QApplication::processEvents();
        return guide;
    }
};

// The flow learns of the grant before the guide exists. Opening the settings would otherwise bring
// up the drag card and start the watching; with the grant known, neither happens.
TEST(FullDiskAccessGuide, GrantedAtOpenShowsTheConfirmationWithoutHintOrDragCard) {
    GuideSetting setting;
    *setting.fullDiskAccess = FullDiskAccessStatus::granted;
    setting.refresh();
    setting.flow->openFullDiskAccessSettings();
    auto guide = setting.guide();
    // The clock has not been advanced, so the switch is on without its delayed demonstration.
    EXPECT_TRUE(guide->sketchIsOn()) << "at once";
    EXPECT_EQ(guide->instruction().text(), qtText(duruzivoza::L("onboarding.fda.granted")));
    EXPECT_FALSE(guide->quitHint().isVisible());
    EXPECT_FALSE(guide->dragCard().isVisible());
    EXPECT_FALSE(setting.flow->watchesFullDiskAccess());
}

// Brackets the delay at 699 and 700 milliseconds. In the second round the guide is hidden one
// millisecond before the demonstration is due, and it must then not start.
TEST(FullDiskAccessGuide, TheSwitchSlidesOnAfterSevenTenthsUnlessTheGuideWasLeft) {
    for (const bool leaves : {false, true}) {
        GuideSetting setting;
        auto guide = setting.guide();
        EXPECT_FALSE(guide->sketchIsOn());
        EXPECT_EQ(guide->instruction().text(), qtText(duruzivoza::L("onboarding.fda.how", "Deruzev")));
        EXPECT_TRUE(guide->quitHint().isVisible());
        setting.timers.advanceTo(std::chrono::milliseconds(699));
        EXPECT_FALSE(guide->isDemonstrating());
        if (leaves) {
            guide->hide();
        }
        setting.timers.advanceTo(std::chrono::milliseconds(700));
        EXPECT_EQ(guide->isDemonstrating(), !leaves);
        EXPECT_EQ(guide->sketchIsOn(), !leaves);
    }
}

TEST(FullDiskAccessGuide, TheDragCardFollowsOpeningTheSettingsAndAGrantRemovesHintAndCard) {
    GuideSetting setting;
    auto guide = setting.guide();
    EXPECT_FALSE(guide->dragCard().isVisible()) << "not before the settings were opened";
    setting.flow->openFullDiskAccessSettings();
    EXPECT_TRUE(guide->dragCard().isVisible());
    // What is dragged is the running program's own file, which here is the test binary.
    EXPECT_EQ(FullDiskAccessGuide::draggedUrls(),
              QList<QUrl>{QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});

    EXPECT_TRUE(setting.flow->watchesFullDiskAccess()) << "the guide keeps the flow watching";
    *setting.fullDiskAccess = FullDiskAccessStatus::granted;
    // No refresh is called: advancing the clock is what makes the watching flow read the new
    // status.
    setting.timers.advanceTo(std::chrono::milliseconds(1000));
    EXPECT_EQ(setting.flow->status(P::fullDiskAccess), S::granted);
    EXPECT_FALSE(guide->dragCard().isVisible());
    EXPECT_FALSE(guide->quitHint().isVisible());
    EXPECT_EQ(guide->instruction().text(), qtText(duruzivoza::L("onboarding.fda.granted")));
    EXPECT_TRUE(guide->sketchIsOn());
}

TEST(FullDiskAccessGuideMotion, TheKnobSlidesAndTheDragCardFadesIn) {
    MotionPreferenceScope motion(false);
    GuideSetting setting;
    auto guide = setting.guide();
    const auto settle = std::chrono::milliseconds(Brand::settle().durationMilliseconds);
    // Half the time is not half the way: the position follows the easing curve, so the expected
    // value is the curve's at 0.5.
    const double midway = Brand::settle().curve.valueForProgress(0.5);
    // The division is on whole milliseconds, so the tight tolerance below relies on an even
    // duration; an odd one would land just short of half.
    setting.timers.advanceTo(FullDiskAccessGuide::demonstrationDelay + settle / 2);
    // The switch counts as on from the start of the slide, while the knob's position still lags
    // behind.
    EXPECT_TRUE(guide->sketchIsOn());
    EXPECT_NEAR(guide->sketchPosition(), midway, 1e-9);
    setting.timers.advanceTo(FullDiskAccessGuide::demonstrationDelay + settle);
    EXPECT_EQ(guide->sketchPosition(), 1);

    // The clock stands at the end of the slide, so the fade starts here and is halfway after
    // another half duration.
    setting.flow->openFullDiskAccessSettings();
    auto* card = Arrival::of(&guide->dragCard());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(guide->dragCard().isVisible());
    setting.timers.advanceTo(FullDiskAccessGuide::demonstrationDelay + settle + settle / 2);
    EXPECT_NEAR(card->opacity(), midway, 1e-9);
}

} // namespace
} // namespace deruzev
