#pragma once

#include "DeruzevApp.h"
#include "Interface/Panel/MenuContentView.h"
#include "Interface/Settings/SettingsView.h"
#include "Interface/Shell/WindowFrameAutosave.h"
#include "Interface/Window/DeruzevCommands.h"
#include "Interface/Window/MainWindowView.h"
#include "Interface/Window/SceneParts.h"
#include "Store/Threads/Timers.h"

#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QScrollArea;

namespace deruzev {

class QtTranslation;

class AppShell;

// The detail screens of the tab frame, as the main window builds them, on
// the scene's timers and file reveal.
DetailFactory liveDetailFactory(const SceneParts& scene);

// The main window: "Deruzev", 980 by 680 at first. Its content (the main
// window view) is built the first time it is shown; at its smallest the
// content is 900 by 620 below the menu bar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 980, defaultHeight = 680;
    static constexpr int minimumWidth = 900, minimumHeight = 620;

    MainWindow(DeruzevApp& app, AppShell& shell);

    bool hasContent() const { return content_ != nullptr; }
    MainWindowView* content() const { return content_; }
    // How the detail screens are built (the tab frame's unless set); set
    // before the window first shows.
    void setDetailFactory(DetailFactory factory) { detailFactory_ = std::move(factory); }
    WindowFrameAutosave& frameAutosave() { return *autosave_; }

signals:
    void firstPainted();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildContent();

    DeruzevApp* app_;
    AppShell* shell_;
    WindowFrameAutosave* autosave_;
    MainWindowView* content_ = nullptr;
    DetailFactory detailFactory_;
    bool painted_ = false;
};

// The panel that drops from the tray icon: a frameless window without a
// taskbar entry, 330 wide and as tall as its content (up to the available
// height, then the content scrolls). It opens beside the tray icon (or
// where it is told), asks for activation, follows its content's height, and
// closes when it loses the focus, on Escape (which never cancels a
// cleanup) or on a second click of the icon. It opens the store each time
// it is shown.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    enum class Anchor { trayIcon, topTrailing };
    // After closing on focus loss, a click on the icon this soon is the one
    // that took the focus away: it does not open the panel again.
    static constexpr std::chrono::milliseconds reopenGuard{300};

    PanelWindow(DeruzevApp& app, AppShell& shell, Timers& timers);

    // Shows the panel at its anchor and asks for activation.
    void open(Anchor anchor);
    // The tray icon was clicked: opens or closes.
    void toggle();
    MenuContentView* content() const { return content_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The geometry it takes at its anchor now.
    QRect anchoredGeometry() const;
    // The sections made for the idle layout (empty slots unless set before
    // the panel first shows).
    void setSections(PanelSections sections) { sections_ = std::move(sections); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildContent();
    void fit();
    // Closes it on purpose (Escape, a second click).
    void dismiss();
    DeruzevApp* app_;
    AppShell* shell_;
    Timers& timers_;
    std::shared_ptr<FileReveal> reveal_;
    PanelSections sections_;
    QScrollArea* scroll_ = nullptr;
    MenuContentView* content_ = nullptr;
    Anchor anchor_ = Anchor::trayIcon;
    bool wasActive_ = false;
    std::optional<Timers::Clock::time_point> closedOnFocusLoss_;
};

// The three scenes, the tray icon and quitting. With a tray the process
// outlives its windows; without one the main window is the entry point and
// closing it quits. Quitting always waits for a running cleanup to end.
class AppShell : public QObject {
    Q_OBJECT
public:
    enum class RunningQuestion { closeWindow, quit };

    struct Options {
        bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
        // Ends the event loop at once, whatever the windows say (left
        // empty, QCoreApplication::exit); tests record it.
        std::function<void()> quit;
        // Asks the user whether to close the window or quit while a cleanup
        // runs (true: go ahead); left empty, a message box. Tests answer.
        std::function<bool(RunningQuestion)> askWhileRunning;
    };

    // `scene` is what every window, screen and widget of the shell takes of
    // the desktop (the composition chooses the live ones).
    AppShell(DeruzevApp& app, SceneParts scene, Options options);
    ~AppShell() override;

    // Puts up the tray icon (or, without a tray, starts the watch) and shows
    // the main window when asked.
    void start(bool showMainWindow = true);

    // Quits now, or once the running cleanup has ended; while one runs the
    // user is asked first, unless `ask` is false (a quit signal). A sheet up
    // (a plan, a result, the problem report) never holds the quit back.
    void requestQuit(bool ask = true);
    // While a cleanup runs, whether the user goes ahead with closing the
    // window or quitting; true when nothing runs.
    bool confirmWhileRunning(RunningQuestion question);
    bool isWaitingToQuit() const { return waitingToQuit_; }

    void showMainWindow();
    void togglePanel();
    // Opens the panel from the Window menu, at the top trailing corner of
    // the main window's screen.
    void openPanelFromMenu();
    // Opens the settings window, or raises the open one.
    void showSettings();
    // Where the settings window of `size` opens: centred over `over` (the
    // main window's frame) when given, otherwise on `screen`, and kept on it.
    static QPoint settingsPlacement(const QSize& size, const std::optional<QRect>& over, const QRect& screen);
    // The tray icon came on screen: starts the watch (once).
    void trayShown();

    bool hasTray() const { return tray_ != nullptr; }
    // The tray's mark carries the dot while an update waits for the user.
    bool trayShowsUpdateDot() const;
    const QSystemTrayIcon* tray() const { return tray_.get(); }
    MainWindow& mainWindow() { return *mainWindow_; }
    PanelWindow& panel();
    // The settings window, opened if needed; deleted when closed.
    SettingsWindow& settings();
    bool hasSettings() const { return settings_ != nullptr; }
    QMenu* trayMenu() const { return trayMenu_.get(); }
    DeruzevCommands& commands() { return *commands_; }
    const SceneParts& scene() const { return scene_; }

    // What the settings window's tabs act through (the live desktop unless
    // set); read each time the window is made.
    using SettingsEnvironmentMaker = std::function<SettingsEnvironment(DeruzevApp&, AppShell&)>;
    void setSettingsEnvironment(SettingsEnvironmentMaker make) { settingsEnvironment_ = std::move(make); }

    // The settings environment on the shell's scene parts: their autostart
    // entry and file reveal, the session's notification server, the
    // relaunch of this program.
    static SettingsEnvironment liveSettingsEnvironment(DeruzevApp& app, AppShell& shell);

    // Whether the main window may go away without quitting.
    bool keepsRunningWithoutWindows() const { return hasTray(); }

    // Every window of the process, dialogs, menus and standard controls
    // included, lays out in the interface language's direction and writes
    // numbers as that language's locale does (the engine's figures use the
    // same locale), shows Qt's own texts in that language where Qt has them,
    // and carries the program's mark as its icon. The shell
    // sets these at its start and gives the previous ones back at its end.
    static QIcon windowIcon();

private:
    QIcon trayIcon() const;
    // Writes the main window's pending frame and ends the event loop.
    void quitNow();

    struct ProcessLook {
        Qt::LayoutDirection direction;
        QLocale locale;
        QIcon icon;
    };

    DeruzevApp* app_;
    ProcessLook before_;
    // Qt's own texts in the interface language, while the shell lives.
    std::unique_ptr<QtTranslation> qtTexts_;
    SceneParts scene_;
    Options options_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<PanelWindow> panel_;
    SettingsEnvironmentMaker settingsEnvironment_ = &AppShell::liveSettingsEnvironment;
    DeruzevCommands* commands_ = nullptr;
    QPointer<SettingsWindow> settings_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool waitingToQuit_ = false;
};

// Opens the store the way every view of it does.
void prepareStore(DeruzevApp& app);

} // namespace deruzev
