/*
 * Checks the controls that expose the updater: the check button and menu action, the two
 * automatic-update switches, the row they resemble and the tray mark. Most tests put a fake behind
 * a real AppUpdater and keep a shared handle on its state. Clicks travel from widget to updater to
 * that state, where the test reads them. In the other direction the test edits the state and calls
 * changed(), and the widgets are expected to follow.
 */
#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Store/Shell/FakeUpdaterControls.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/CardSwitchRow.h"
#include "Interface/Settings/AutomaticUpdateChecksSwitch.h"
#include "Interface/Settings/AutomaticUpdateInstallsSwitch.h"
#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Interface/Window/AppScenes.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSystemTrayIcon>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;

namespace {

// The state is shared between the test and the fake that the updater owns. It must be declared
// before the updater, whose initializer reads it.
struct Faked {
    std::shared_ptr<FakeUpdaterControls::State> state = std::make_shared<FakeUpdaterControls::State>();
    AppUpdater updater{std::make_unique<FakeUpdaterControls>(state)};
};

} // namespace

TEST(UpdateControls, TheUnavailableUpdaterOfTheRealCompositionOffersNothing) {
    AppFixture fixture;
    auto app = fixture.make();
    auto& updater = app->updater();
    // Tooltips and detail lines are compared as Qt strings, so the localized text is converted
    // once here.
    const auto reason = qtText(L("settings.updates.unavailable"));
    ASSERT_EQ(updater.unavailableReason(), L("settings.updates.unavailable"));

    QObject owner;
    auto* action = CheckForUpdatesButton::action(updater, qtText(L("menu.check_for_updates")), &owner);
    CheckForUpdatesButton button(updater, qtText(L("menu.check_for_updates")));
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), reason);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), reason);

    // Both layouts must be off and disabled and must give the same reason.
    for (auto arrangement :
         {AutomaticUpdateChecksSwitch::Arrangement::form, AutomaticUpdateChecksSwitch::Arrangement::card}) {
        AutomaticUpdateChecksSwitch checks(arrangement, updater);
        EXPECT_FALSE(checks.isOn());
        EXPECT_FALSE(checks.isSwitchEnabled());
        EXPECT_EQ(checks.detailText(), reason) << "the reason stands where the feed's line would";
    }
    AutomaticUpdateInstallsSwitch installs(updater);
    EXPECT_FALSE(installs.isOn());
    EXPECT_FALSE(installs.isSwitchEnabled());

    AppShell shell(*app, liveScene(), AppShell::Options{true, [] {}, {}});
    shell.start(false);
    EXPECT_FALSE(shell.trayShowsUpdateDot());
    EXPECT_FALSE(updater.waitingVersion().has_value());
}

TEST(UpdateControls, TheCheckButtonAndActionStartThenCheckWhileTheUpdaterCan) {
    Faked faked;
    QObject owner;
    auto* action = CheckForUpdatesButton::action(faked.updater, "Check", &owner);
    CheckForUpdatesButton button(faked.updater, "Check");
    EXPECT_TRUE(action->isEnabled()) << "enabled before the start";
    EXPECT_TRUE(button.isEnabled());
    // A QAction without a tooltip of its own reports its text, while a widget reports an empty
    // string, hence the two different expectations.
    EXPECT_EQ(action->toolTip(), "Check") << "no reason: the tooltip is the title";
    EXPECT_TRUE(button.toolTip().isEmpty());
    // The first click has to start the updater and then ask for a check. That gives one start and
    // one check, and checkedBeforeStart would reveal the wrong order.
    button.click();
    EXPECT_EQ(faked.state->starts, 1);
    EXPECT_EQ(faked.state->checksAsked, 1);
    EXPECT_FALSE(faked.state->checkedBeforeStart);
    // The action shares the updater already started by the button, so the checks rise to 2 while
    // the starts stay at 1.
    action->trigger();
    EXPECT_EQ(faked.state->starts, 1);
    EXPECT_EQ(faked.state->checksAsked, 2);
    // The updater says a check cannot start now: both grey out.
    faked.state->canCheck = false;
    // Writing the field alone tells nobody; this call announces the change to the updater and its
    // controls.
    faked.state->changed();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(button.isEnabled());
}

TEST(UpdateControls, TheInstallsSwitchNeedsChecksOnAndAutomaticUpdatesAllowed) {
    // The switch is enabled only when both inputs are true, so a single row of the four expects
    // it.
    struct Case {
        bool checks;
        bool allows;
        bool enabled;
    };
    for (const auto& c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}, Case{false, false, false}}) {
        Faked faked;
        faked.state->checks = c.checks;
        faked.state->allows = c.allows;
        faked.state->downloads = true;
        // A new updater is built after the fields are set, so the switch meets these values from
        // the beginning without a changed() call.
        AppUpdater updater(std::make_unique<FakeUpdaterControls>(faked.state));
        AutomaticUpdateInstallsSwitch installs(updater);
        EXPECT_EQ(installs.isSwitchEnabled(), c.enabled) << c.checks << c.allows;
        // The switch keeps showing the stored choice even when it is disabled; being on and being
        // enabled are separate.
        EXPECT_TRUE(installs.isOn());
    }
    // Switching checks on through its switch frees the installs switch.
    Faked faked;
    // Both switches share one updater, which is how a click on the first can reach the second.
    AutomaticUpdateChecksSwitch checks(AutomaticUpdateChecksSwitch::Arrangement::form, faked.updater);
    AutomaticUpdateInstallsSwitch installs(faked.updater);
    // The fake begins with checks off and updates allowed, so the one click below is enough to
    // enable this switch.
    EXPECT_FALSE(installs.isSwitchEnabled());
    checks.toggle().click();
    EXPECT_TRUE(faked.state->checks);
    EXPECT_TRUE(checks.isOn());
    EXPECT_TRUE(installs.isSwitchEnabled());
    installs.toggle().click();
    EXPECT_TRUE(faked.state->downloads);
    EXPECT_TRUE(installs.isOn());
}

TEST(UpdateControls, TheChecksSwitchInBothArrangementsWritesThroughAndNamesTheFeedsHost) {
    for (auto arrangement :
         {AutomaticUpdateChecksSwitch::Arrangement::form, AutomaticUpdateChecksSwitch::Arrangement::card}) {
        for (const std::optional<std::string>& feed :
             {std::optional<std::string>("https://updates.example.org/appcast.xml"),
              std::optional<std::string>("file:///appcast.xml"), std::optional<std::string>()}) {
            Faked faked;
            faked.state->feed = feed;
            AutomaticUpdateChecksSwitch checks(arrangement, faked.updater);
            const auto label = ::testing::Message()
                               << (arrangement == AutomaticUpdateChecksSwitch::Arrangement::form ? "form " : "card ")
                               << feed.value_or("(none)");
            // Only a web feed has a host to name. The file feed and the missing feed both leave
            // the detail empty, yet the switch stays usable.
            const QString expected =
                feed && feed->starts_with("https")
                    ? qtText(L("settings.updates.detail", std::string("Deruzev"), std::string("updates.example.org")))
                    : QString();
            EXPECT_EQ(checks.detailText(), expected) << label;
            EXPECT_TRUE(checks.isSwitchEnabled()) << label;
            // One click must reach the updater's state and also show on the switch itself.
            checks.toggle().click();
            EXPECT_TRUE(faked.state->checks) << label;
            EXPECT_TRUE(checks.isOn()) << label;
            // A change made elsewhere (the updater's own settings) shows too.
            faked.state->checks = false;
            // The switch has to follow the updater, not just remember its last click.
            faked.state->changed();
            EXPECT_FALSE(checks.isOn()) << label;
        }
    }
}

TEST(CardSwitchRow, ShowsTheDetailOnlyWhenThereIsOneAndWrapsIt) {
    bool written = false;
    // With no detail the row makes no label at all, so callers must expect a null pointer from
    // detailLabel.
    CardSwitchRow bare("Title", std::nullopt, false, [&](bool on) { written = on; });
    EXPECT_EQ(bare.detailLabel(), nullptr);
    // The click passes the new value to the callback and also flips the row's own state.
    bare.toggle().click();
    EXPECT_TRUE(written);
    EXPECT_TRUE(bare.isOn());

    // Five characters repeated 80 times make 400, far more than one line holds at a width of 300
    // pixels.
    const QString longDetail = QString("word ").repeated(80);
    CardSwitchRow detailed("Title", longDetail, true, {});
    // heightForWidth gives -1 for a widget that has no such rule, and then 200 is used as the
    // height.
    detailed.resize(300, detailed.heightForWidth(300) > 0 ? detailed.heightForWidth(300) : 200);
    detailed.show();
    // The label's height means something only once the shown row has been laid out.
    settle();
    ASSERT_NE(detailed.detailLabel(), nullptr);
    EXPECT_TRUE(detailed.detailLabel()->wordWrap());
    // A height above two font heights means that at least a third line is in use.
    EXPECT_GT(detailed.detailLabel()->height(), detailed.detailLabel()->fontMetrics().height() * 2)
        << "a long detail takes further lines";
    EXPECT_EQ(detailed.toggle().accessibleName(), "Title");
}

TEST(AppShell, TheTrayMarkCarriesADotWhileAnUpdateWaits) {
    AppFixture fixture;
    auto state = std::make_shared<FakeUpdaterControls::State>();
    auto factories = fixture.factories();
    // The factory is replaced before the factories move into the app, so the app builds its
    // updater around the fake from the outset.
    factories.updater = [state] { return std::make_unique<AppUpdater>(std::make_unique<FakeUpdaterControls>(state)); };
    DeruzevApp app(std::move(factories));
    AppShell shell(app, liveScene(), AppShell::Options{true, [] {}, {}});
    shell.start(false);
    ASSERT_NE(shell.tray(), nullptr);
    // The cache key identifies an icon's content, so a different key later shows that the tray
    // icon really was replaced, not just the flag.
    const auto plain = shell.tray()->icon().cacheKey();
    EXPECT_FALSE(shell.trayShowsUpdateDot());
    // Announcing version 2.0 makes an update wait and brings the dot; marking it as seen takes the
    // dot away again.
    app.updater().updateWillShow("2.0", false);
    EXPECT_TRUE(shell.trayShowsUpdateDot());
    EXPECT_NE(shell.tray()->icon().cacheKey(), plain);
    app.updater().waitingUpdateSeen();
    EXPECT_FALSE(shell.trayShowsUpdateDot());
}
