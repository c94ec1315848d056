#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/SettingsFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Shell/Mnemonics.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/MainWindowView.h"
#include "Interface/Window/Sidebar.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <set>

namespace deruzev {
namespace {

using test::AppFixture;

// The shell over a composed application; the settings window's desktop is faked.
struct MenuShell {
    AppFixture fixture;
    std::unique_ptr<DeruzevApp> app;
    int quits = 0;
    std::unique_ptr<AppShell> shell;
    std::shared_ptr<test::HeldNotifier> notifier = std::make_shared<test::HeldNotifier>();

    // `language`: the stored language choice ("arabic" …), which the
    // composition applies at launch.
    explicit MenuShell(const char* language = nullptr) {
        if (language != nullptr) {
            fixture.settings().set(Preferences::Keys::language, QString::fromLatin1(language));
        }
        fixture.settings().set(FirstRunGate::key, 5);
        // Scans start only when asked.
        fixture.settings().set(Preferences::Keys::scansOnLaunch, false);
        app = fixture.make();
        shell = std::make_unique<AppShell>(*app, test::liveScene(), AppShell::Options{false, [this] { ++quits; }, {}});
        shell->setSettingsEnvironment([this](DeruzevApp& composed, AppShell&) {
            SettingsEnvironment environment{.timers = Timers::live()};
            environment.preferences = &composed.preferences();
            environment.store = &composed.store();
            environment.windowState = &composed.windowState();
            environment.notifier = notifier;
            environment.loginItem = [] {
                return std::make_unique<test::ScriptedLoginItem>(std::make_shared<test::ScriptedLoginItem::Script>());
            };
            environment.inBackground = [](std::function<void()> job) { job(); };
            return environment;
        });
    }

    // Makes a window the active one, as a click on it would.
    static bool activate(QWidget& window) {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window, 5000);
    }
};

void pressShortcut(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(&window, key, modifiers);
}

TEST(MenuCommands, GoShortcutsSelectPersistAndShowTheMainWindowFromAnyWindow) {
    MenuShell shell;
    shell.shell->start(false);
    shell.shell->showSettings();
    ASSERT_TRUE(MenuShell::activate(shell.shell->settings()));
    ASSERT_FALSE(shell.shell->mainWindow().isVisible());

    const auto& tabs = AppTabs::allCases();
    for (std::size_t position = 0; position < tabs.size(); ++position) {
        QWidget& from = shell.shell->hasSettings() ? static_cast<QWidget&>(shell.shell->settings())
                                                   : static_cast<QWidget&>(shell.shell->mainWindow());
        ASSERT_TRUE(MenuShell::activate(from));
        pressShortcut(from, static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(position)));
        EXPECT_EQ(shell.app->windowState().sidebarSelection(), SidebarSelection::ofTab(tabs[position])) << position;
        EXPECT_EQ(shell.fixture.settings().string(WindowState::selectionKey),
                  QString::fromStdString(SidebarSelection::ofTab(tabs[position]).rawValue()));
        EXPECT_TRUE(shell.shell->mainWindow().isVisible()) << position;
        shell.shell->mainWindow().close();
    }
}

TEST(MenuCommands, MainWindowSettingsSidebarAndQuitByKeyboard) {
    MenuShell shell;
    shell.shell->start(false);
    shell.shell->showSettings();
    ASSERT_TRUE(MenuShell::activate(shell.shell->settings()));
    pressShortcut(shell.shell->settings(), Qt::Key_0);
    EXPECT_TRUE(shell.shell->mainWindow().isVisible()) << "Ctrl+0 opens it";

    auto& main = shell.shell->mainWindow();
    shell.shell->settings().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shell.shell->hasSettings()) << "the settings window is gone once closed";
    ASSERT_TRUE(MenuShell::activate(main));
    pressShortcut(main, Qt::Key_0);
    EXPECT_TRUE(main.isVisible()) << "Ctrl+0 with it open keeps it";

    pressShortcut(main, Qt::Key_Comma);
    ASSERT_TRUE(shell.shell->hasSettings());
    EXPECT_TRUE(shell.shell->settings().isVisible());
    EXPECT_EQ(shell.shell->settings().size(), QSize(520, 460));

    ASSERT_TRUE(MenuShell::activate(main));
    auto* sidebar = main.content()->sidebar();
    ASSERT_TRUE(sidebar->isVisible());
    pressShortcut(main, Qt::Key_F9, Qt::NoModifier);
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_FALSE(shell.shell->commands().sidebar()->isChecked());
    pressShortcut(main, Qt::Key_F9, Qt::NoModifier);
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(shell.shell->commands().sidebar()->isChecked());

    pressShortcut(main, Qt::Key_Q);
    EXPECT_EQ(shell.quits, 1);
}

TEST(MenuCommands, RescanAndReportFollowTheStore) {
    MenuShell shell;
    shell.shell->start(true);
    auto& main = shell.shell->mainWindow();
    ASSERT_TRUE(MenuShell::activate(main));
    auto& store = shell.app->store();
    auto& commands = shell.shell->commands();
    test::settle();

    int scanChanges = 0;
    QObject::connect(&store.scan(), &ScanSession::isScanningChanged, [&] { ++scanChanges; });
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_FALSE(commands.rescan()->isEnabled());
    EXPECT_FALSE(commands.report()->isEnabled());
    pressShortcut(main, Qt::Key_R);
    test::settle();
    EXPECT_EQ(scanChanges, 0) << "no scan while a cleanup runs";

    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{}});
    EXPECT_TRUE(commands.rescan()->isEnabled()) << "a plan under review";
    EXPECT_FALSE(commands.report()->isEnabled());
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_TRUE(commands.report()->isEnabled());

    test::settle(); // the cleanup sheet has gone
    ASSERT_TRUE(MenuShell::activate(main));
    pressShortcut(main, Qt::Key_R);
    EXPECT_TRUE(test::runUntil([&] { return scanChanges > 0; })) << "Ctrl+R starts a scan";

    commands.report()->trigger();
    EXPECT_TRUE(shell.app->windowState().isReportPresented());
}

std::vector<std::string> menuNames(const QMenu& menu) {
    std::vector<std::string> found;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            found.push_back(action->objectName().toStdString());
        }
    }
    return found;
}

TEST(MenuCommands, TheMenusHoldTheirItemsInOrderEachNamedByItsText) {
    MenuShell shell;
    shell.shell->start(false);
    QMenuBar* bar = shell.shell->mainWindow().menuBar();
    std::vector<std::string> menus;
    for (QMenu* menu : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (!menu->objectName().isEmpty()) {
            menus.push_back(menu->objectName().toStdString());
        }
    }
    EXPECT_EQ(menus,
              (std::vector<std::string>{"menu.file", "menu.view", "menu.scan", "menu.go", "menu.window", "menu.help"}));
    auto menu = [&](const char* name) { return bar->findChild<QMenu*>(name); };
    EXPECT_EQ(menuNames(*menu("menu.file")), (std::vector<std::string>{"menu.settings", "menu.quit"}));
    EXPECT_EQ(menuNames(*menu("menu.view")), (std::vector<std::string>{"menu.sidebar"}));
    EXPECT_EQ(menuNames(*menu("menu.scan")), (std::vector<std::string>{"menu.rescan"}));
    EXPECT_EQ(menuNames(*menu("menu.go")).size(), 7u);
    EXPECT_EQ(menuNames(*menu("menu.window")), (std::vector<std::string>{"menu.window.main", "menu.window.panel"}));
    EXPECT_EQ(menuNames(*menu("menu.help")),
              (std::vector<std::string>{"report.open", "menu.about", "menu.check_for_updates"}));
    EXPECT_EQ(Mnemonics::shown(shell.shell->commands().go(AppTab::applications)->text()),
              QString::fromStdString(AppTabs::title(AppTab::applications)));

    QList<QMenu*> all = bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    QMenu tray;
    shell.shell->commands().fillTrayMenu(tray);
    all.push_back(&tray);
    for (QMenu* shown : all) {
        if (shown->objectName().isEmpty() && shown != &tray) {
            continue; // the bar's own overflow menu
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(accessible, nullptr);
        for (int index = 0; index < accessible->childCount(); ++index) {
            QAccessibleInterface* item = accessible->child(index);
            if (item->role() == QAccessible::Separator) {
                continue;
            }
            EXPECT_FALSE(item->text(QAccessible::Name).isEmpty())
                << shown->objectName().toStdString() << " item " << index;
        }
    }
}

} // namespace

// Settings opens over the main window when that shows, otherwise centred on
// the screen, and stays on the screen either way.
TEST(MenuCommands, SettingsOpensOverTheMainWindowOrCentredOnTheScreen) {
    {
        MenuShell shell;
        shell.shell->start(true);
        auto& main = shell.shell->mainWindow();
        main.setGeometry(300, 200, 1000, 700);
        test::settle();
        shell.shell->showSettings();
        test::settle();
        auto& settings = shell.shell->settings();
        const QPoint expected = AppShell::settingsPlacement(settings.frameGeometry().size(), main.frameGeometry(),
                                                            main.screen()->availableGeometry());
        // Placed before it first shows, by its size hint and without the frame
        // the window system adds: a few points either way.
        EXPECT_LE((settings.frameGeometry().topLeft() - expected).manhattanLength(), 12)
            << settings.frameGeometry().x() << "," << settings.frameGeometry().y();
    }
    {
        MenuShell shell;
        shell.shell->start(false);
        shell.shell->showSettings();
        test::settle();
        const QRect screen = shell.shell->settings().screen()->availableGeometry();
        EXPECT_LE((shell.shell->settings().frameGeometry().center() - screen.center()).manhattanLength(), 4);
    }
    // The rule itself: centred, then held on the screen.
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(AppShell::settingsPlacement({600, 400}, QRect(100, 100, 1000, 600), screen), QPoint(300, 200));
    EXPECT_EQ(AppShell::settingsPlacement({600, 400}, std::nullopt, screen), QPoint(340, 200));
    EXPECT_EQ(AppShell::settingsPlacement({600, 400}, QRect(1000, 600, 400, 300), screen), QPoint(680, 400));
}

// At its smallest the window keeps 900 by 620 for its content below the menu
// bar: the sidebar's last row (Settings) shows whole.
TEST(MenuCommands, TheSmallestWindowLeavesTheContentWholeBelowTheMenuBar) {
    MenuShell shell;
    shell.shell->start(true);
    auto& main = shell.shell->mainWindow();
    test::settle();
    main.resize(main.minimumSize());
    test::settle();
    ASSERT_NE(main.content(), nullptr);
    EXPECT_GE(main.content()->width(), MainWindowView::minimumWidth);
    EXPECT_GE(main.content()->height(), MainWindowView::minimumHeight);
    auto* list = main.content()->sidebar()->list();
    const int last = list->sidebarModel().rowCount() - 1;
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->sidebarModel().index(last))))
        << "the last row is cut";
}

// The mnemonic character of a text ("&File" → "f"), if it has one.
QString mnemonicOf(const QString& text) {
    for (qsizetype index = 0; index + 1 < text.size(); ++index) {
        if (text[index] == QLatin1Char('&')) {
            if (text[index + 1] == QLatin1Char('&')) {
                ++index;
                continue;
            }
            return text[index + 1].toLower();
        }
    }
    return {};
}

TEST(MenuCommands, NewUserKeyboardEveryMenuAndItemHasItsOwnMnemonicInEveryLanguage) {
    for (const char* language : {"english", "german", "turkish", "arabic", "russian", "japanese"}) {
        SCOPED_TRACE(language);
        duruzivoza::Localization::resetForTesting();
        MenuShell shell(language);
        shell.shell->start(false);
        QMenuBar* bar = shell.shell->mainWindow().menuBar();
        std::set<QString> titles;
        for (QAction* action : bar->actions()) {
            QMenu* menu = action->menu();
            if (menu == nullptr) {
                continue;
            }
            const QString mark = mnemonicOf(menu->title());
            if (std::string_view(language) == "arabic") {
                EXPECT_TRUE(mark.isEmpty()) << menu->title().toStdString() << ": an Arabic word is never broken apart";
            } else if (std::string_view(language) != "japanese") {
                EXPECT_FALSE(mark.isEmpty()) << menu->title().toStdString();
            }
            if (!mark.isEmpty()) {
                EXPECT_TRUE(titles.insert(mark).second)
                    << menu->title().toStdString() << " repeats " << mark.toStdString();
            }
            EXPECT_EQ(menu->accessibleName(), Mnemonics::shown(menu->title())) << "read without its mark";
            std::set<QString> items;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) {
                    continue;
                }
                const QString itemMark = mnemonicOf(item->text());
                if (!itemMark.isEmpty()) {
                    EXPECT_TRUE(items.insert(itemMark).second) << item->text().toStdString();
                }
                if (!itemMark.isEmpty()) {
                    EXPECT_NE(item->toolTip(), item->text()) << "the tooltip never shows the mark";
                }
            }
        }
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
    // The rule: a word's first letter first, "&" of its own doubled, characters
    // typed through an input method left out.
    std::set<QString> taken;
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("File"), taken), QStringLiteral("&File"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("Find Files"), taken), QStringLiteral("F&ind Files"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("Save & Go"), taken), QStringLiteral("&Save && Go"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("表示"), taken), QStringLiteral("表示"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("نافذة"), taken), QStringLiteral("نافذة"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("مساعدة (H)"), taken), QStringLiteral("مساعدة (&H)"));
    EXPECT_EQ(Mnemonics::assign(QStringLiteral("ファイル (F)"), taken), QStringLiteral("ファイル (F)"))
        << "f and i are taken";
    EXPECT_EQ(Mnemonics::shown(QStringLiteral("&Save && Go")), QStringLiteral("Save & Go"));
}

TEST(MenuCommands, NewUserKeyboardF10OpensTheFirstMenu) {
    MenuShell shell;
    shell.shell->start(true);
    auto& main = shell.shell->mainWindow();
    ASSERT_TRUE(MenuShell::activate(main));
    QMenu* file = main.menuBar()->findChild<QMenu*>(QStringLiteral("menu.file"));
    ASSERT_NE(file, nullptr);
    QSignalSpy shown(file, &QMenu::aboutToShow);
    pressShortcut(main, Qt::Key_F10, Qt::NoModifier);
    ASSERT_TRUE(test::runUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(main.menuBar()->activeAction(), file->menuAction());
    file->close();
    test::settle();
}

TEST(MenuCommands, NewUserKeyboardEscapeAndCtrlWCloseTheSettingsWindow) {
    for (auto keys : {std::pair(Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)),
                      std::pair(Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier))}) {
        MenuShell shell;
        shell.shell->start(false);
        shell.shell->showSettings();
        ASSERT_TRUE(MenuShell::activate(shell.shell->settings()));
        QTest::keyClick(&shell.shell->settings(), keys.first, keys.second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shell.shell->hasSettings()) << keys.first;
    }
}

TEST(MenuCommands, NewUserKeyboardTheSidebarReachesEveryScreenHistoryAndAccessIncluded) {
    // The Go menu holds the seven tabs; the history and the access page are
    // reached from the sidebar, by arrows and Return.
    MenuShell shell;
    shell.shell->start(true);
    auto& main = shell.shell->mainWindow();
    ASSERT_TRUE(MenuShell::activate(main));
    auto* list = main.content()->sidebar()->list();
    for (const auto& selection : SidebarSelection::every()) {
        SCOPED_TRACE(selection.rawValue());
        list->setFocus(Qt::TabFocusReason);
        const int target = list->sidebarModel().rowOf(selection);
        ASSERT_GE(target, 0);
        list->setCurrentIndex(list->sidebarModel().index(0));
        for (int steps = 0; list->currentIndex().row() < target && steps < 40; ++steps) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        ASSERT_EQ(list->currentIndex().row(), target);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(shell.app->windowState().sidebarSelection(), selection);
    }
    EXPECT_EQ(shell.shell->mainWindow().menuBar()->findChild<QMenu*>("menu.go")->actions().size(), 7);
}

} // namespace deruzev
