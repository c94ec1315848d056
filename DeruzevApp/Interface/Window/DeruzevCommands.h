#pragma once

#include "Store/Shell/AppTab.h"

#include <QObject>
#include <array>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace deruzev {

class AppUpdater;
class CleanerStore;
class WindowState;

// The application's commands: the main window's menu bar and the tray's
// menu share one set of actions. Shortcuts act application-wide, from any of
// the application's windows (attach() them to each). The enabled states
// follow the store as it changes.
class DeruzevCommands : public QObject {
    Q_OBJECT
public:
    struct Parts {
        CleanerStore* store = nullptr;
        WindowState* windowState = nullptr;
        AppUpdater* updater = nullptr;
        std::function<void()> openSettings;
        std::function<void()> quit;
        std::function<void()> about;
        // Shows or hides the main window's sidebar; answers whether it shows now.
        std::function<bool()> toggleSidebar;
        // Opens the menu-bar panel (the Window menu's entry to it).
        std::function<void()> openPanel;
    };

    explicit DeruzevCommands(Parts parts, QObject* parent = nullptr);

    // File, View, Scan, Go, Window (main window, panel) and Help, in that
    // order, with mnemonics; F10 in the bar's window opens the first menu.
    void install(QMenuBar& bar);
    // Main Window, Rescan, Settings…, Report a Problem…, About, Quit.
    void fillTrayMenu(QMenu& menu);
    // Makes the shortcuts work while `window` is the active window.
    void attach(QWidget& window);

    QAction* settings() const { return settings_; }
    QAction* quit() const { return quit_; }
    QAction* sidebar() const { return sidebar_; }
    QAction* rescan() const { return rescan_; }
    QAction* go(AppTab tab) const;
    QAction* mainWindow() const { return mainWindow_; }
    QAction* panel() const { return panel_; }
    QAction* report() const { return report_; }
    QAction* about() const { return about_; }
    QAction* checkForUpdates() const { return checkForUpdates_; }
    // Every action that has a shortcut.
    std::vector<QAction*> shortcutActions() const;

private:
    void follow();
    QAction* make(const char* key, const char* name);

    Parts parts_;
    QAction* settings_;
    QAction* quit_;
    QAction* sidebar_;
    QAction* rescan_;
    std::array<QAction*, 7> go_{};
    QAction* mainWindow_;
    QAction* panel_;
    QAction* report_;
    QAction* about_;
    QAction* checkForUpdates_;
};

} // namespace deruzev
