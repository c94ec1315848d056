#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Cleanup/PanedTabView.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/PanePicker.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::EstimateTotal;
using duruzivoza::L;

namespace {

std::unique_ptr<PanedTabView> paned(FrameFixture& fixture, AppTab tab,
                                    std::optional<std::string> customModuleID = std::nullopt,
                                    PanedTabView::Custom custom = {}) {
    return std::make_unique<PanedTabView>(
        fixture.store, fixture.windowState, tab, [] {}, std::move(customModuleID), std::move(custom), fixture.clock(),
        std::make_shared<QuietReveal>());
}

} // namespace

TEST(PanePicker, OffersTheTabsFixedModulesInOrder) {
    FrameFixture fixture;
    PanePicker space(fixture.windowState, AppTab::space);
    EXPECT_EQ(space.segmentIDs(), (std::vector<std::string>{"disk-map", "large-and-duplicate"}));
    EXPECT_EQ(space.segmentTitles().size(), 2);
    EXPECT_EQ(space.selectedIndex(), 0);
    PanePicker applications(fixture.windowState, AppTab::applications);
    EXPECT_EQ(applications.segmentIDs(),
              (std::vector<std::string>{"uninstaller", "startup", "security", "ai-permissions"}));
    // Laid out from the leading edge, 24 points in, mirrored right to left.
    applications.resize(800, applications.height());
    EXPECT_DOUBLE_EQ(applications.segmentRect(0).left(), 24);
    EXPECT_DOUBLE_EQ(applications.segmentRect(0).top(), 12);
    applications.setLayoutDirection(Qt::RightToLeft);
    EXPECT_DOUBLE_EQ(applications.segmentRect(0).right(), 800 - 24);
    EXPECT_LT(applications.segmentRect(1).right(), applications.segmentRect(0).left() + 0.5);
}

TEST(PanePicker, ANarrowPickerKeepsEverySegmentInsideItsWidthInBothDirections) {
    FrameFixture fixture;
    PanePicker cleanup(fixture.windowState, AppTab::cleanup);
    const int natural = cleanup.sizeHint().width();
    cleanup.resize(natural * 2 / 3, cleanup.height());
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        cleanup.setLayoutDirection(direction);
        const auto count = static_cast<int>(cleanup.segmentIDs().size());
        for (int i = 0; i < count; ++i) {
            const auto rect = cleanup.segmentRect(i);
            EXPECT_GE(rect.left(), 0) << i;
            EXPECT_LE(rect.right(), cleanup.width()) << i;
            if (i > 0) {
                const auto previous = cleanup.segmentRect(i - 1);
                EXPECT_FALSE(rect.intersects(previous.adjusted(0.5, 0, -0.5, 0))) << i;
            }
        }
    }
    // Wide enough: every segment keeps its whole title.
    cleanup.setLayoutDirection(Qt::LeftToRight);
    cleanup.resize(natural + 40, cleanup.height());
    const auto last = static_cast<int>(cleanup.segmentIDs().size()) - 1;
    EXPECT_DOUBLE_EQ(cleanup.segmentRect(last).right() - cleanup.segmentRect(0).left() + 48, natural);
}

TEST(PanedTabView, FirstPaneByDefaultAndAChoiceKeptAfterLeavingTheTab) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({moduleRow("uninstaller"), moduleRow("startup")});
    auto view = paned(fixture, AppTab::applications);
    EXPECT_EQ(view->paneID(), "uninstaller");
    EXPECT_EQ(view->picker()->selectedIndex(), 0);
    auto* pane = qobject_cast<ModulePane*>(view->scaffold()->content());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->moduleID(), "uninstaller");

    view->picker()->choose(1);
    EXPECT_EQ(fixture.windowState.paneModuleIDs().at(AppTab::applications), "startup");
    pane = qobject_cast<ModulePane*>(view->scaffold()->content());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->moduleID(), "startup");
    auto* footer = qobject_cast<ModuleFooter*>(view->scaffold()->footer());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->moduleID(), "startup");

    view.reset(); // leaving the tab
    view = paned(fixture, AppTab::applications);
    EXPECT_EQ(view->paneID(), "startup");
    EXPECT_EQ(view->picker()->selectedIndex(), 1);
}

TEST(PanedTabView, AMissingModuleShowsThePlaceholderWithoutFooterOrActivityLine) {
    struct Case {
        AppTab tab;
        const char* symbol;
    };
    const Case cases[] = {{AppTab::applications, "square.grid.2x2"},
                          {AppTab::cleanup, "sparkles"},
                          {AppTab::memory, "waveform.path.ecg"}};
    for (const auto& c : cases) {
        FrameFixture fixture;
        fixture.store.scan().setModulesForTesting({moduleRow("unrelated")});
        auto view = paned(fixture, c.tab);
        auto* placeholder = qobject_cast<ScanPlaceholder*>(view->scaffold()->content());
        ASSERT_NE(placeholder, nullptr) << c.symbol;
        EXPECT_EQ(placeholder->restingSymbolName(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(view->scaffold()->footer(), nullptr);
        EXPECT_EQ(view->scaffold()->activityChip(), nullptr);
        EXPECT_EQ(view->scaffold()->rescanButton(), nullptr);
        EXPECT_EQ(view->picker()->selectedIndex(), 0); // the segment stays chosen
        // Once the store lists it, the pane takes the placeholder's place.
        fixture.store.scan().setModulesForTesting({moduleRow(*view->paneID())});
        EXPECT_NE(qobject_cast<ModulePane*>(view->scaffold()->content()), nullptr);
        EXPECT_NE(view->scaffold()->footer(), nullptr);
        EXPECT_NE(view->scaffold()->activityChip(), nullptr);
    }
}

TEST(PanedTabView, TheTabsOwnViewDrawsOnlyItsCustomModule) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map"), moduleRow("large-and-duplicate")});
    std::vector<std::optional<std::string>> built;
    auto custom = [&](const std::optional<CleanerStore::Module>& module) -> QWidget* {
        built.push_back(module ? std::optional(module->id) : std::nullopt);
        return new QLabel("own view");
    };
    auto view = paned(fixture, AppTab::space, std::string("disk-map"), custom);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], "disk-map");
    EXPECT_NE(qobject_cast<QLabel*>(view->scaffold()->content()), nullptr);
    EXPECT_EQ(view->scaffold()->footer(), nullptr); // no module footer for the own view
    EXPECT_NE(view->scaffold()->activityChip(), nullptr);
    // An unchanged store does not rebuild it.
    fixture.store.scan().setModulesForTesting(fixture.store.scan().modules());
    EXPECT_EQ(built.size(), 1u);
    // Without its module, the own view is told so.
    fixture.store.scan().setModulesForTesting({moduleRow("large-and-duplicate")});
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[1], std::nullopt);

    // A tab without a custom module never shows its own view.
    FrameFixture other;
    other.store.scan().setModulesForTesting({moduleRow("disk-map")});
    std::vector<std::optional<std::string>> never;
    auto plain = paned(other, AppTab::space, std::nullopt, [&](const std::optional<CleanerStore::Module>&) {
        never.push_back(std::nullopt);
        return new QLabel;
    });
    EXPECT_TRUE(never.empty());
    EXPECT_NE(qobject_cast<ModulePane*>(plain->scaffold()->content()), nullptr);
}

TEST(PanedTabView, SwitchingPanesRunsTheAutomaticRescanForTheNewPane) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {moduleRow("uninstaller", ModuleState::scanning()), moduleRow("startup", ModuleState::scanning())});
    fixture.store.scan().setIsScanningForTesting(true);
    auto view = paned(fixture, AppTab::applications);
    std::vector<std::vector<std::string>> rescans;
    recordRescans(*view->scaffold(), rescans);
    view->show();
    settle();
    ASSERT_EQ(rescans.size(), 1u);
    EXPECT_EQ(rescans[0], std::vector<std::string>{"uninstaller"});
    view->picker()->choose(1);
    settle();
    ASSERT_EQ(rescans.size(), 2u);
    EXPECT_EQ(rescans[1], std::vector<std::string>{"startup"});
}

TEST(CleanupBar, ButtonTextAndEnablement) {
    using Verb = CleanupBar::Verb;
    const EstimateTotal exact{1'500'000, false};
    const EstimateTotal lower{2'000'000, true};
    const EstimateTotal other{3'000'000, false};
    struct Case {
        const char* name;
        CleanupPromise promise;
        Verb verb;
        bool isEnabled;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"nothing selected", {CleanupPromise::NothingSelected{}}, Verb::clean, true, L("ui.no_selection"), false},
        {"nothing executable",
         {CleanupPromise::NothingExecutable{}},
         Verb::clean,
         true,
         L("ui.unavailable_here"),
         false},
        {"quit first, nothing selected",
         {CleanupPromise::NothingSelected{}},
         Verb::quitAndUninstall,
         true,
         L("uninstall.action.quit_first"),
         true},
        {"quit first, caller says no",
         {CleanupPromise::Here{exact}},
         Verb::quitAndUninstall,
         false,
         L("uninstall.action.quit_first"),
         false},
        {"uninstall: no figure", {CleanupPromise::Here{exact}}, Verb::uninstall, true, L("uninstall.action"), true},
        {"uninstall, nothing selected",
         {CleanupPromise::NothingSelected{}},
         Verb::uninstall,
         true,
         L("ui.no_selection"),
         false},
        {"here", {CleanupPromise::Here{exact}}, Verb::clean, true, L("ui.clean_bytes", formatted(exact)), true},
        {"here, caller says no",
         {CleanupPromise::Here{exact}},
         Verb::clean,
         false,
         L("ui.clean_bytes", formatted(exact)),
         false},
        {"elsewhere",
         {CleanupPromise::Elsewhere{other}},
         Verb::clean,
         true,
         L("ui.clean_bytes.elsewhere", formatted(other)),
         true},
        {"split, first a lower bound",
         {CleanupPromise::Split{lower, other}},
         Verb::clean,
         true,
         L("ui.clean_bytes.split", formatted(lower), formatted(other)),
         true},
    };
    for (const auto& c : cases) {
        CleanupBar bar({2, 5}, c.promise, c.verb, c.isEnabled, [] {});
        EXPECT_EQ(bar.button()->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(bar.button()->isEnabled(), c.enabled) << c.name;
        EXPECT_GE(bar.button()->width(), CleanupBar::minimumButtonWidth) << c.name;
        EXPECT_EQ(bar.countText(), qtText(L("ui.selected_count", 2LL, 5LL))) << c.name;
    }
    // The at-least wording wraps the first figure only.
    const std::string split = CleanupBar::buttonText({CleanupPromise::Split{lower, other}}, Verb::clean).toStdString();
    const std::string atLeast = formatted(lower);
    EXPECT_NE(split.find(atLeast), std::string::npos);
    EXPECT_NE(split.find(formatted(other)), std::string::npos);
    EXPECT_EQ(formatted(other).find(L("ui.at_least", std::string(""))), std::string::npos);
}

TEST(CleanupBar, PressingRunsTheActionOnlyWhenEnabled) {
    int presses = 0;
    CleanupBar bar({1, 1}, {CleanupPromise::Here{{10, false}}}, CleanupBar::Verb::clean, true, [&] { ++presses; });
    bar.button()->click();
    EXPECT_EQ(presses, 1);
    bar.setState({0, 1}, {CleanupPromise::NothingSelected{}}, CleanupBar::Verb::clean, true);
    bar.button()->click();
    EXPECT_EQ(presses, 1);
}
