#include "Interface/Window/DeruzevCommands.h"

#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Interface/Shell/Mnemonics.h"
#include "Interface/Shell/ReportProblemButton.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace deruzev {
QAction* DeruzevCommands::make(const char* key, const char* name) {
    auto* action = new QAction(localizedText(key), this);
    action->setObjectName(QString::fromLatin1(name));
    // Menus have no accessible name of their own: the text is it.
    action->setToolTip(action->text());
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

DeruzevCommands::DeruzevCommands(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    settings_ = make("menu.settings", "menu.settings");
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, [this] { parts_.openSettings(); });

    quit_ = make("menu.quit", "menu.quit");
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, this, [this] { parts_.quit(); });

    sidebar_ = make("menu.sidebar", "menu.sidebar");
    sidebar_->setShortcut(QKeySequence(Qt::Key_F9));
    sidebar_->setCheckable(true);
    sidebar_->setChecked(true);
    connect(sidebar_, &QAction::triggered, this, [this] {
        const bool shows = parts_.toggleSidebar ? parts_.toggleSidebar() : true;
        sidebar_->setChecked(shows);
    });

    rescan_ = make("menu.rescan", "menu.rescan");
    rescan_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(rescan_, &QAction::triggered, this, [this] {
        if (parts_.store->scan().canStartScan()) {
            parts_.store->scan().startRefresh();
        }
    });

    const auto& tabs = AppTabs::allCases();
    for (std::size_t position = 0; position < tabs.size(); ++position) {
        const AppTab tab = tabs[position];
        auto* action = new QAction(QString::fromStdString(AppTabs::title(tab)), this);
        action->setObjectName(QStringLiteral("menu.go.") + QString::fromLatin1(AppTabs::rawValue(tab).data()));
        action->setToolTip(action->text());
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(position))));
        connect(action, &QAction::triggered, this, [this, tab] {
            parts_.windowState->setSidebarSelection(SidebarSelection::ofTab(tab));
            MainWindowPresenter::shared().show();
        });
        go_[position] = action;
    }

    mainWindow_ = make("menu.window.main", "menu.window.main");
    mainWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(mainWindow_, &QAction::triggered, this, [] { MainWindowPresenter::shared().show(); });

    panel_ = make("menu.window.panel", "menu.window.panel");
    panel_->setEnabled(static_cast<bool>(parts_.openPanel));
    connect(panel_, &QAction::triggered, this, [this] {
        if (parts_.openPanel) {
            parts_.openPanel();
        }
    });

    report_ = make("report.open", "report.open");
    connect(report_, &QAction::triggered, this, [this] {
        if (ReportProblemButton::isAvailable(*parts_.store)) {
            ReportProblemButton::present(*parts_.windowState);
        }
    });

    about_ = make("menu.about", "menu.about");
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [this] {
        if (parts_.about) {
            parts_.about();
        }
    });

    if (parts_.updater) {
        checkForUpdates_ =
            CheckForUpdatesButton::action(*parts_.updater, localizedText("menu.check_for_updates"), this);
        checkForUpdates_->setObjectName(QStringLiteral("menu.check_for_updates"));
        if (checkForUpdates_->toolTip().isEmpty()) {
            checkForUpdates_->setToolTip(checkForUpdates_->text());
        }
    } else {
        checkForUpdates_ = make("menu.check_for_updates", "menu.check_for_updates");
        checkForUpdates_->setEnabled(false);
    }

    connect(&parts_.store->scan(), &ScanSession::isScanningChanged, this, &DeruzevCommands::follow);
    connect(&parts_.store->cleanup(), &CleanupSession::cleanupPhaseChanged, this, &DeruzevCommands::follow);
    follow();
}

void DeruzevCommands::follow() {
    rescan_->setEnabled(parts_.store->scan().canStartScan());
    report_->setEnabled(ReportProblemButton::isAvailable(*parts_.store));
}

QAction* DeruzevCommands::go(AppTab tab) const {
    const auto& tabs = AppTabs::allCases();
    for (std::size_t position = 0; position < tabs.size(); ++position) {
        if (tabs[position] == tab) {
            return go_[position];
        }
    }
    return nullptr;
}

std::vector<QAction*> DeruzevCommands::shortcutActions() const {
    std::vector<QAction*> actions{settings_, quit_, sidebar_, rescan_, mainWindow_};
    actions.insert(actions.end(), go_.begin(), go_.end());
    return actions;
}

void DeruzevCommands::install(QMenuBar& bar) {
    auto addMenu = [&](const char* key, const char* name) {
        QMenu* menu = bar.addMenu(localizedText(key));
        menu->setObjectName(QString::fromLatin1(name));
        // A pop-up does not inherit its parent's direction.
        menu->setLayoutDirection(bar.layoutDirection());
        menu->setAccessibleName(menu->title());
        menu->menuAction()->setToolTip(menu->title());
        return menu;
    };
    QMenu* file = addMenu("menu.file", "menu.file");
    file->addAction(settings_);
    file->addSeparator();
    file->addAction(quit_);
    QMenu* view = addMenu("menu.view", "menu.view");
    view->addAction(sidebar_);
    QMenu* scan = addMenu("menu.scan", "menu.scan");
    scan->addAction(rescan_);
    QMenu* go = addMenu("menu.go", "menu.go");
    for (QAction* action : go_) {
        go->addAction(action);
    }
    QMenu* window = addMenu("menu.window", "menu.window");
    window->addAction(mainWindow_);
    window->addAction(panel_);
    QMenu* help = addMenu("menu.help", "menu.help");
    help->addAction(report_);
    help->addSeparator();
    help->addAction(about_);
    help->addAction(checkForUpdates_);
    // Alt and a letter opens a menu; F10 opens the first, as elsewhere on
    // the desktop.
    Mnemonics::assign(bar);
    if (QWidget* owner = bar.window(); owner != nullptr && owner != &bar) {
        auto* openMenus = new QAction(&bar);
        openMenus->setObjectName(QStringLiteral("menu.open_bar"));
        openMenus->setShortcut(QKeySequence(Qt::Key_F10));
        openMenus->setShortcutContext(Qt::WindowShortcut);
        connect(openMenus, &QAction::triggered, &bar, [&bar] {
            const auto menus = bar.actions();
            if (!menus.isEmpty() && bar.isVisible()) {
                bar.setActiveAction(menus.front());
            }
        });
        owner->addAction(openMenus);
    }
}

void DeruzevCommands::fillTrayMenu(QMenu& menu) {
    menu.addAction(mainWindow_);
    menu.addAction(rescan_);
    menu.addAction(settings_);
    menu.addAction(report_);
    menu.addSeparator();
    menu.addAction(about_);
    menu.addAction(quit_);
}

void DeruzevCommands::attach(QWidget& window) {
    for (QAction* action : shortcutActions()) {
        window.addAction(action);
    }
}

} // namespace deruzev

#include "moc_DeruzevCommands.cpp"
