// The panel window in the shell (its frame, its anchor from the Window menu,
// what closes it), and a first cleanup run through the panel with keys alone
// over real files, the real runner and a Trash in a temporary data folder.
#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/TrashedCachesFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Panel/MenuHolderList.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Interface/Panel/PanelCleanupFlow.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Shell/Mnemonics.h"
#include "Interface/Window/AppScenes.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/WindowState.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;
namespace fs = std::filesystem;

namespace {

struct PanelShell {
    AppFixture fixture;
    std::unique_ptr<DeruzevApp> app;
    std::unique_ptr<AppShell> shell;

    PanelShell() {
        fixture.settings().set(FirstRunGate::key, 5);
        app = fixture.make();
        shell =
            std::make_unique<AppShell>(*app, liveScene(), AppShell::Options{false, [] {}, [](auto) { return true; }});
        shell->start(true);
    }
};

void panelPress(int key) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
}

std::size_t panelEntriesIn(const fs::path& folder) {
    return fs::exists(folder) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})) : 0;
}

// Every control the keyboard can reach, without a name.
std::vector<std::string> panelUnnamedControls(QWidget& root) {
    std::vector<std::string> unnamed;
    for (auto* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || !(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        auto* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.push_back(widget->metaObject()->className() + std::string(" ") +
                              widget->objectName().toStdString());
        }
    }
    return unnamed;
}

} // namespace

TEST(PanelWindow, TheWindowMenuOpensAFramelessPanelAtTheTopTrailingCorner) {
    PanelShell shell;
    QAction* menuItem = shell.shell->commands().panel();
    ASSERT_NE(menuItem, nullptr);
    EXPECT_EQ(Mnemonics::shown(menuItem->text()), QString::fromStdString(duruzivoza::L("menu.window.panel")));
    menuItem->trigger();
    auto& panel = shell.shell->panel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "no taskbar entry";
    EXPECT_EQ(panel.width(), 330);
    ASSERT_NE(panel.content(), nullptr);
    EXPECT_EQ(panel.content()->width(), 330);
    const QRect available = shell.shell->mainWindow().screen()->availableGeometry();
    EXPECT_TRUE(available.contains(panel.geometry()));
    EXPECT_EQ(panel.geometry().top(), available.top());
    EXPECT_EQ(panel.geometry().right(), available.right());
    EXPECT_LE(panel.height(), available.height());

    // Escape closes the panel; a cleanup under review stays under review.
    auto& store = shell.app->store();
    store.selection().setSelectedItemIDsForTesting({"a"});
    store.cleanup().plan({item("a", RiskTier::on, 4)});
    ASSERT_TRUE(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value));
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value));
    store.cleanup().closeCleanup();
}

TEST(PanelWindow, LosingTheFocusClosesItAndTheClickThatTookItDoesNotReopenIt) {
    PanelShell shell;
    FakeTimers timers;
    PanelWindow panel(*shell.app, *shell.shell, timers);
    panel.open(PanelWindow::Anchor::topTrailing);
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(runUntil([&] { return panel.isActiveWindow(); }));
    // Another window takes the focus.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(runUntil([&] { return !panel.isVisible(); }));
    // The tray click that took the focus away arrives now: nothing reopens.
    panel.toggle();
    EXPECT_FALSE(panel.isVisible());
    // A later click opens it; a second one closes it.
    timers.advanceTo(PanelWindow::reopenGuard + std::chrono::milliseconds(1));
    panel.toggle();
    EXPECT_TRUE(panel.isVisible());
    panel.toggle();
    EXPECT_FALSE(panel.isVisible());
}

// Closing it on purpose is no focus loss: a click right after Escape, or
// right after the click that closed it, opens it again.
TEST(PanelWindow, AClickRightAfterEscapeOrASecondClickReopensIt) {
    PanelShell shell;
    FakeTimers timers;
    PanelWindow panel(*shell.app, *shell.shell, timers);
    panel.open(PanelWindow::Anchor::topTrailing);
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(runUntil([&] { return panel.isActiveWindow(); }));
    QTest::keyClick(&panel, Qt::Key_Escape);
    ASSERT_FALSE(panel.isVisible());
    panel.toggle();
    EXPECT_TRUE(panel.isVisible()) << "Escape is no focus loss";

    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(runUntil([&] { return panel.isActiveWindow(); }));
    panel.toggle();
    ASSERT_FALSE(panel.isVisible());
    panel.toggle();
    EXPECT_TRUE(panel.isVisible()) << "a click that closed it is no focus loss";
}

TEST(PanelWindow, AFirstCleanupThroughThePanelWithKeysAlone) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    ScopedVariable data("XDG_DATA_HOME", (folder / "data").string());
    auto parts = trashedCachesParts(folder, home, "caches");
    const auto log = parts.removalLog;
    UserDefaults defaults(folder / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    AppUpdater updater;
    {
        CleanerStore store(parts);
        ASSERT_TRUE(scanToEnd(store));
        ASSERT_EQ(store.scan().modules()[0].items.size(), 2u);
        store.selection().unlock(store.scan().modules()[0].items[0]);
        store.selection().setSelectedItemIDsForTesting({"cache.locked", "cache.plain"});

        MenuContentView::Parts content;
        content.store = &store;
        content.windowState = &windowState;
        content.preferences = &preferences;
        content.updater = &updater;
        content.openMainWindow = [] {};
        MenuContentView panel(content, Timers::live());
        panel.resize(MenuContentView::panelWidth, panel.contentHeight());
        panel.show();
        QApplication::setActiveWindow(&panel);
        panel.firstFocus()->setFocus();
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == panel.cleanButton(); }));
        EXPECT_EQ(panelUnnamedControls(panel), std::vector<std::string>{});

        panelPress(Qt::Key_Space);
        ASSERT_NE(panel.flow()->review(), nullptr);
        auto* review = panel.flow()->review();
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == review->confirmationField()->field(); }))
            << "focus starts in the field";
        EXPECT_EQ(panelUnnamedControls(panel), std::vector<std::string>{});
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(duruzivoza::L("plan.confirm_word")));
        panelPress(Qt::Key_Return); // ends editing, confirms nothing
        EXPECT_FALSE(store.cleanup().cleanupPhase().isRunning());
        panelPress(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(review->cancelButton()));
        panelPress(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(review->confirmButton()));
        // Reading order: the footer comes after the flow, and back again.
        panelPress(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(panel.openButton()));
        panelPress(Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(review->confirmButton()));
        panelPress(Qt::Key_Space);
        ASSERT_TRUE(runUntil([&] { return panel.flow()->result() != nullptr; }));
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == panel.flow()->result()->closeButton(); }));
        EXPECT_EQ(panelUnnamedControls(panel), std::vector<std::string>{});
        panelPress(Qt::Key_Space);
        EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
        EXPECT_TRUE(panel.idleSections()->isVisible());
        EXPECT_EQ(panel.width(), 330);
    }
    EXPECT_FALSE(fs::exists(home / "caches/locked"));
    EXPECT_FALSE(fs::exists(home / "caches/plain"));
    EXPECT_TRUE(fs::exists(home / "keep.txt"));
    EXPECT_EQ(panelEntriesIn(folder / "data/Trash/files"), 2u);
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 2u);
}

TEST(PanelWindow, TheIdleSectionsSitInTheirPlacesAroundTheCleanAction) {
    PanelShell shell;
    shell.shell->openPanelFromMenu();
    auto& panel = shell.shell->panel();
    ASSERT_NE(panel.content(), nullptr);
    auto* content = panel.content();
    EXPECT_STREQ(content->alertsSlot()->metaObject()->className(), "deruzev::MenuAlertsCard");
    EXPECT_STREQ(content->stripSlot()->metaObject()->className(), "deruzev::MenuGaugeStrip");
    EXPECT_STREQ(content->memorySlot()->metaObject()->className(), "deruzev::MenuMemorySection");
    settle();
    const auto top = [&](QWidget* widget) { return widget->mapTo(content, QPoint(0, 0)).y(); };
    EXPECT_LE(top(content->alertsSlot()), top(content->stripSlot()));
    EXPECT_LT(top(content->stripSlot()), top(content->cleanButton()));
    EXPECT_LT(top(content->cleanButton()), top(content->memorySlot()));
    EXPECT_EQ(panel.width(), 330);
    EXPECT_EQ(content->stripSlot()->width(), 330 - 2 * MenuContentView::padding);
    // The gauges sample while the panel shows; closing it ends the panel's
    // watch at once (the overview's gauge row may watch too, while shown).
    ASSERT_TRUE(runUntil([&] { return shell.app->gauges().watchers() > 0; }));
    settle();
    const int watching = shell.app->gauges().watchers();
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(shell.app->gauges().watchers(), watching - 1);
    EXPECT_EQ(shell.app->gauges().isRunning(), watching > 1);
}

// The panel takes its content's height, up to the screen's available
// height (it scrolls beyond it); sections that grow once readings arrive
// (the gauges, the memory rows) push what follows them down instead of
// disappearing under it.
TEST(PanelWindow, ItFitsItsContentAsSectionsGrowAndNothingCoversAnything) {
    PanelShell shell;
    shell.shell->openPanelFromMenu();
    auto& panel = shell.shell->panel();
    auto* content = panel.content();
    ASSERT_NE(content, nullptr);
    auto* strip = qobject_cast<MenuGaugeStrip*>(content->stripSlot());
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(runUntil([&] { return !strip->gauges().empty(); }));
    settle();
    // The memory section grows when the first holders arrive, on a worker's
    // answer that may come after the settling above (on a busy machine, well
    // after): the panel must follow.
    auto* memory = content->memorySlot();
    auto* section = qobject_cast<MenuMemorySection*>(memory);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(runUntil([&] { return section->holderList()->rowCount() > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(runUntil([&] { return memory->height() >= memory->sizeHint().height(); }, std::chrono::seconds(5)))
        << memory->height() << " against " << memory->sizeHint().height();
    settle();
    const auto onContent = [&](QWidget* widget) { return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size()); };
    EXPECT_GE(strip->height(), strip->heightForWidth(strip->width()));
    EXPECT_LE(onContent(strip).bottom(), onContent(content->cleanButton()).top());
    EXPECT_LE(onContent(content->cleanButton()).bottom(), onContent(content->memorySlot()).top());
    EXPECT_GE(content->memorySlot()->height(), content->memorySlot()->sizeHint().height());
    EXPECT_GE(content->height(), content->contentHeight());
    const QRect available = panel.screen()->availableGeometry();
    EXPECT_EQ(panel.height(), std::min(content->contentHeight(), available.height()));
}
