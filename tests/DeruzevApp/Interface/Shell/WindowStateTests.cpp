/*
 * Checks the window's navigation state: the selected sidebar entry, the module shown in each tab,
 * the focus and the report flag. The selection is written to UserDefaults under one key and read
 * back when a WindowState is built, with the overview as fallback. Opening a module or a
 * destination sets several of these values together. The tests separate assignments that repeat a
 * value silently from openings that must be heard again.
 */
#include "Store/Shell/WindowState.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;

namespace {

// Tallies the change signals of one WindowState. The connected lambdas capture this, so the object
// must stay where it was built and must still exist whenever the state signals.
struct Counts {
    int selection = 0, panes = 0, focus = 0, report = 0;
    explicit Counts(WindowState& state) {
        QObject::connect(&state, &WindowState::sidebarSelectionChanged, [this] { ++selection; });
        QObject::connect(&state, &WindowState::paneModuleIDsChanged, [this] { ++panes; });
        QObject::connect(&state, &WindowState::focusChanged, [this] { ++focus; });
        QObject::connect(&state, &WindowState::isReportPresentedChanged, [this] { ++report; });
    }
};

} // namespace

TEST(SidebarSelection, ReadsBackOnlyExactRawValues) {
    struct Case {
        const char* raw;
        std::optional<SidebarSelection> expected;
    };
    // Matching is exact and case-sensitive. A tab needs both prefix and name, so "tab:" and a bare
    // "overview" fail, while history and access stand without a prefix.
    const Case cases[] = {
        {"tab:space", SidebarSelection::ofTab(AppTab::space)},
        {"tab:maintenance", SidebarSelection::ofTab(AppTab::maintenance)},
        {"history", SidebarSelection::history()},
        {"access", SidebarSelection::access()},
        {"tab:Space", std::nullopt},
        {"tab:", std::nullopt},
        {"overview", std::nullopt},
        {"History", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SidebarSelection::fromRawValue(c.raw), c.expected) << c.raw;
    }
    // Going through every tab makes a new one fail here if its raw value cannot be read back.
    for (auto tab : AppTabs::allCases()) {
        const auto selection = SidebarSelection::ofTab(tab);
        EXPECT_EQ(SidebarSelection::fromRawValue(selection.rawValue()), selection);
    }
}

TEST(WindowState, RestoresTheStoredSelectionOrFallsBackToTheOverview) {
    struct Case {
        // Held as a QVariant because the stored value may have any type; the number 42 must lead
        // to the overview as well.
        std::optional<QVariant> stored;
        SidebarSelection expected;
    };
    const Case cases[] = {
        {std::nullopt, SidebarSelection::ofTab(AppTab::overview)},
        {QVariant("tab:space"), SidebarSelection::ofTab(AppTab::space)},
        {QVariant("history"), SidebarSelection::history()},
        {QVariant("tab:Space"), SidebarSelection::ofTab(AppTab::overview)},
        {QVariant("tab:"), SidebarSelection::ofTab(AppTab::overview)},
        {QVariant("overview"), SidebarSelection::ofTab(AppTab::overview)},
        {QVariant(42), SidebarSelection::ofTab(AppTab::overview)},
    };
    for (const auto& c : cases) {
        duruzivoza::test::TemporaryFolder folder;
        UserDefaults defaults(folder.path());
        if (c.stored) {
            defaults.set(WindowState::selectionKey, *c.stored);
        }
        // Built after the value is stored, since the selection is restored on construction.
        WindowState state(defaults);
        EXPECT_EQ(state.sidebarSelection(), c.expected) << (c.stored ? c.stored->toString().toStdString() : "none");
        // Not rewritten until the next assignment.
        EXPECT_EQ(defaults.object(WindowState::selectionKey), c.stored);
    }
}

TEST(WindowState, EveryAssignmentIsStoredButOnlyChangesAreHeard) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    WindowState state(defaults);
    Counts counts(state);

    // A new state already shows the overview, so this assignment changes nothing and stays silent,
    // but it still writes the key.
    state.setSidebarSelection(SidebarSelection::ofTab(AppTab::overview));
    EXPECT_EQ(counts.selection, 0);
    EXPECT_EQ(defaults.string(WindowState::selectionKey), "tab:overview") << "stored although unchanged";
    state.setSidebarSelection(SidebarSelection::access());
    EXPECT_EQ(counts.selection, 1);
    EXPECT_EQ(defaults.string(WindowState::selectionKey), "access");
    // A second state over the same defaults plays the part of the next launch.
    EXPECT_EQ(WindowState(defaults).sidebarSelection(), SidebarSelection::access()) << "survives a restart";

    // These three values equal the initial ones, so none of the setters may signal.
    state.setFocus(std::nullopt);
    state.setIsReportPresented(false);
    state.setPaneModuleIDs({});
    EXPECT_EQ(counts.focus + counts.report + counts.panes, 0);
    // Focus is compared by value: the second, equal one adds no signal, and the count stays at 1.
    state.setFocus(ScreenFocus{"cache", std::nullopt});
    state.setFocus(ScreenFocus{"cache", std::nullopt});
    state.setIsReportPresented(true);
    state.setIsReportPresented(true);
    EXPECT_EQ(counts.focus, 1);
    EXPECT_EQ(counts.report, 1);
}

TEST(WindowState, OpeningAModuleSelectsItsTabPaneAndFocus) {
    struct Case {
        const char* moduleID;
        std::optional<std::string> groupID;
        AppTab tab;
    };
    // A module ID that belongs to no tab falls back to cleanup, and that tab's pane and the focus
    // still carry the unknown ID.
    const Case cases[] = {
        {"disk-map", std::nullopt, AppTab::space},
        {"dev-servers", std::nullopt, AppTab::memory},
        {"cache", "cache.group.xcode", AppTab::cleanup},
        {"no-such-module", std::nullopt, AppTab::cleanup},
    };
    for (const auto& c : cases) {
        duruzivoza::test::TemporaryFolder folder;
        UserDefaults defaults(folder.path());
        WindowState state(defaults);
        state.open(c.moduleID, c.groupID);
        EXPECT_EQ(state.sidebarSelection(), SidebarSelection::ofTab(c.tab)) << c.moduleID;
        EXPECT_EQ(state.paneModuleID(c.tab), c.moduleID);
        // For the cache row the focus holds both the module and its group; the other rows leave
        // the group empty.
        EXPECT_EQ(state.focus(), (ScreenFocus{c.moduleID, c.groupID}));
    }
}

TEST(WindowState, OpeningTheSamePaneAgainIsStillHeard) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    WindowState state(defaults);
    Counts counts(state);
    state.open("memory");
    state.open("memory");
    // Both openings announce the pane although its module is the same. The selection moves from
    // overview to memory only once, so it is heard once.
    EXPECT_EQ(counts.panes, 2);
    EXPECT_EQ(counts.selection, 1);
}

TEST(WindowState, PaneModulesDefaultToTheTabsFirstModule) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    WindowState state(defaults);
    EXPECT_EQ(state.paneModuleID(AppTab::cleanup), "cache");
    EXPECT_EQ(state.paneModuleID(AppTab::applications), "uninstaller");
    EXPECT_EQ(state.paneModuleID(AppTab::space), "disk-map");
    EXPECT_EQ(state.paneModuleID(AppTab::memory), "memory");
    // These tabs have no default module, so the answer is empty until one is assigned.
    for (auto tab : {AppTab::overview, AppTab::network, AppTab::maintenance}) {
        EXPECT_EQ(state.paneModuleID(tab), std::nullopt);
    }
    // An assigned module is used even for a tab that has no default.
    state.setPaneModuleIDs({{AppTab::network, "network"}});
    EXPECT_EQ(state.paneModuleID(AppTab::network), "network");
}

TEST(WindowState, AScreenDestinationSetsAFreshEmptyFocusAndShowsTheWindow) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    WindowState state(defaults);
    Counts counts(state);
    int shown = 0;
    // The selection is already on this screen, so the openings below have nothing to change there
    // and must show through the focus and the callback.
    state.setSidebarSelection(SidebarSelection::access());
    state.open(WindowDestination::screen(SidebarSelection::access()), [&] { ++shown; });
    state.open(WindowDestination::screen(SidebarSelection::access()), [&] { ++shown; });
    // The focus is present but has no module, which is different from having no focus at all.
    EXPECT_EQ(state.focus(), ScreenFocus{});
    // The second opening sets an equal focus and still signals, unlike setFocus with a repeated
    // value.
    EXPECT_EQ(counts.focus, 2) << "each opening is a fresh focus";
    EXPECT_EQ(shown, 2);

    // A module destination also picks the tab that holds the module, and it calls the same
    // callback, taking the count from 2 to 3.
    state.open(WindowDestination::module("disk-map"), [&] { ++shown; });
    EXPECT_EQ(state.sidebarSelection(), SidebarSelection::ofTab(AppTab::space));
    EXPECT_EQ(shown, 3);
}

TEST(WindowDestination, EqualOnlyWithTheSameCaseAndPayload) {
    EXPECT_EQ(WindowDestination::module("cache"), WindowDestination::module("cache"));
    // The same module with and without a group makes two different destinations.
    EXPECT_NE(WindowDestination::module("cache"), WindowDestination::module("cache", "cache.group.xcode"));
    // The cache module opens in the cleanup tab, yet a destination for that screen is not equal to
    // one for the module.
    EXPECT_NE(WindowDestination::screen(SidebarSelection::ofTab(AppTab::cleanup)), WindowDestination::module("cache"));
    EXPECT_EQ(WindowDestination::screen(SidebarSelection::history()),
              WindowDestination::screen(SidebarSelection::history()));
}
