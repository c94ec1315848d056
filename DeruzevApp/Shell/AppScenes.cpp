/*
 * Builds the main window, the tray panel and the settings window, and ties them to the tray, the
 * menu commands and the quit path. AppShell creates the main window at once, but its content waits
 * for the first show; the panel and the settings window are created on first use. Requests to show
 * the main window go through MainWindowPresenter, whose opener AppShell installs and later clears.
 * Closing and quitting both check the store's cleanup phase, so a running cleanup is waited for
 * instead of being cut off. The windows hold plain pointers to the app and the shell, which must
 * therefore outlive them.
 */
#include "Shell/AppScenes.h"

#include "BrandMark.h"
#include "DetailScreens.h"
#include "MainWindowView.h"
#include "Platform/UserFolders.h"
#include "Shell/AboutPanel.h"
#include "Shell/AppResources.h"
#include "Shell/AutostartLoginItem.h"
#include "Shell/FileReveal.h"
#include "Shell/MainWindowPresenter.h"
#include "Shell/Relauncher.h"
#include "Sidebar.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"
#include "WatchNotifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

namespace deruzev {
namespace {

QString text(std::string_view key) { return QString::fromStdString(duruzivoza::L(key)); }

// The tray's own drawing, for when the bundle has no "MenuBarIcon".
QIcon fallbackTrayIcon() {
    // The desktop theme's drive icon wins; the drawing below is used only when the theme has none.
    QIcon themed = QIcon::fromTheme("drive-harddisk");
    if (!themed.isNull()) {
        return themed;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 3));
    painter.drawRoundedRect(QRectF(4, 9, 24, 14), 3, 3);
    painter.setBrush(QColor(90, 90, 90));
    painter.drawEllipse(QPointF(22, 16), 2, 2);
    return QIcon(pixmap);
}

QLabel* wrappedLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DetailFactory liveDetailFactory() {
    return [](const SidebarSelection& selection, const DetailContext& context) -> QWidget* {
        DetailScreenParts parts;
        parts.store = &context.app.store();
        parts.windowState = &context.app.windowState();
        parts.onOpenAccess = context.onOpenAccess;
        // The closures capture this pointer and not the context, whose reference is only sure to
        // hold during the call. Models wrapped in closures are fetched from the app when a screen
        // asks for them, not when the screen is made.
        DeruzevApp* app = &context.app;
        parts.diskMap.model = [app] { return &app->diskMap(); };
        parts.diskMap.preferences = &context.app.preferences();
        parts.preferences = &context.app.preferences();
        parts.diskMap.reveal = [](const std::filesystem::path& item) { FileReveal::live()->reveal(item); };
        parts.signatureScan = [app] { return &app->signatureScan(); };
        parts.maintenance = [app] { return &app->maintenance(); };
        return makeDetailScreen(selection, parts);
    };
}

void prepareStore(DeruzevApp& app) { StorePreparation::prepare(app.store(), app.preferences(), app.defaults()); }

MainWindow::MainWindow(DeruzevApp& app, AppShell& shell) : app_(&app), shell_(&shell) {
    setWindowTitle(QStringLiteral("Deruzev"));
    setObjectName(QString::fromLatin1(MainWindowPresenter::sceneID));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    setLayoutDirection(DeruzevApp::interfaceDirection());
    autosave_ = new WindowFrameAutosave(*this, QString::fromLatin1(MainWindowPresenter::sceneID), app.defaults());
}

void MainWindow::buildContent() {
    // The main view reads every model it composes.
    app_->applicationIndex();
    app_->gauges();
    app_->maintenance();
    app_->network();

    MainWindowView::Options options;
    // A factory set on the window replaces the live screens; it has to be set before the first
    // show, because the content is built only once.
    options.detailFactory = detailFactory_ ? detailFactory_ : liveDetailFactory();
    options.openSettings = [this] { shell_->showSettings(); };
    content_ = new MainWindowView(*app_, std::move(options), this);
    setCentralWidget(content_);
    // Built while the window shows: it comes on screen now, not a turn later.
    content_->show();
}

void MainWindow::showEvent(QShowEvent* event) {
    // The content must exist before the base class handles the event. Later shows find it in place
    // and reuse it.
    if (!content_) {
        buildContent();
    }
    QMainWindow::showEvent(event);
    // The bar makes its overflow menu while it lays out; pop-ups do not
    // inherit the window's direction.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        menu->setLayoutDirection(layoutDirection());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Decided once, so that the question asked and the action taken below agree. With a tray, for
    // example, closing may leave the app running, and then only the window goes away.
    const bool quits = !shell_->keepsRunningWithoutWindows();
    // While a cleanup runs the user is asked first; the run goes on either way.
    if (!shell_->confirmWhileRunning(quits ? AppShell::RunningQuestion::quit
                                           : AppShell::RunningQuestion::closeWindow)) {
        event->ignore();
        return;
    }
    event->accept();
    if (quits) {
        // The user has already answered above, so this must not ask again. If a cleanup is still
        // running, the quit waits for its end.
        shell_->requestQuit(false);
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!painted_) {
        // Set before the signal goes out, so a repaint set off by a receiver cannot emit it a
        // second time.
        painted_ = true;
        duruzivoza::CleanerLog::app().info("main window first painted");
        emit firstPainted();
    }
}

PanelWindow::PanelWindow(DeruzevApp& app, AppShell& shell) : QWidget(nullptr, Qt::Tool), app_(&app), shell_(&shell) {
    setWindowTitle(QStringLiteral("Deruzev"));
    setObjectName("panel");
    setLayoutDirection(DeruzevApp::interfaceDirection());
    resize(340, 220);
}

void PanelWindow::buildContent() {
    built_ = true;
    // The panel's gauges are the only model it reads.
    app_->gauges();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(text("shell.placeholder.panel"), this));
    auto* open = new QPushButton(text("shell.open_main_window"), this);
    open->setObjectName("panel.open");
    auto* quit = new QPushButton(text("shell.quit"), this);
    quit->setObjectName("panel.quit");
    layout->addWidget(open);
    layout->addWidget(quit);
    connect(open, &QPushButton::clicked, this, [this] {
        hide();
        MainWindowPresenter::shared().show();
    });
    connect(quit, &QPushButton::clicked, this, [this] { shell_->requestQuit(); });
}

void PanelWindow::showEvent(QShowEvent* event) {
    if (!built_) {
        buildContent();
    }
    // Done on every show and not just the first, unlike building the content.
    prepareStore(*app_);
    QWidget::showEvent(event);
}

AppShell::AppShell(DeruzevApp& app, Options options) : app_(&app), options_(std::move(options)) {
    // With a default in place, the rest of the class can call quit without checking it.
    if (!options_.quit) {
        options_.quit = [] { QCoreApplication::quit(); };
    }
    DeruzevCommands::Parts commands;
    commands.store = &app.store();
    commands.windowState = &app.windowState();
    commands.updater = &app.updater();
    commands.openSettings = [this] { showSettings(); };
    commands.quit = [this] { requestQuit(); };
    commands.about = [] { AboutPanel::present(); };
    // Returns whether the sidebar is shown after the toggle, and true while there is no sidebar
    // yet. A shown sidebar has isHidden() false, so it is hidden and the result is false. The
    // closure reads mainWindow_, which is created further down, so it must not run before then.
    commands.toggleSidebar = [this] {
        auto* content = mainWindow_->content();
        if (!content || !content->sidebar()) {
            return true;
        }
        auto* sidebar = content->sidebar();
        sidebar->setVisible(sidebar->isHidden());
        return !sidebar->isHidden();
    };
    commands_ = new DeruzevCommands(std::move(commands), this);
    mainWindow_ = std::make_unique<MainWindow>(app, *this);
    commands_->install(*mainWindow_->menuBar());
    commands_->attach(*mainWindow_);
    // The opener captures this shell, which is why the destructor has to replace it with an empty
    // one.
    MainWindowPresenter::shared().installOpener([this](const std::string&) {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    });
}

AppShell::~AppShell() {
    // Deleting a null pointer does nothing, so this also holds when the settings window was never
    // opened.
    delete settings_.data();
    MainWindowPresenter::shared().installOpener({});
    // The tray icon does not own its context menu, so it goes first, while the menu it points to
    // is still alive.
    tray_.reset();
}

// The watch is started on both paths: through trayShown() once the icon is up, or directly when
// there is no tray.
void AppShell::start(bool showMainWindowAtLaunch) {
    if (options_.trayAvailable) {
        trayMenu_ = std::make_unique<QMenu>();
        commands_->fillTrayMenu(*trayMenu_);
        tray_ = std::make_unique<QSystemTrayIcon>(trayIcon());
        // The dot follows the update that waits for the user.
        connect(&app_->updater(), &AppUpdater::waitingVersionChanged, this, [this] {
            if (tray_) {
                tray_->setIcon(trayIcon());
            }
        });
        tray_->setToolTip(QStringLiteral("Deruzev"));
        tray_->setContextMenu(trayMenu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click toggles the panel; the context menu is opened by the tray icon
            // itself.
            if (reason == QSystemTrayIcon::Trigger) {
                togglePanel();
            }
        });
        tray_->show();
        trayShown();
    } else {
        // No tray: the main window is the entry point and the watch starts here.
        app_->watch().start();
    }
    if (showMainWindowAtLaunch) {
        showMainWindow();
    }
}

bool AppShell::trayShowsUpdateDot() const { return app_->updater().waitingVersion().has_value(); }

// Tries three sources in order: the dotted mark while an update waits, the bundle's icon, then the
// drawn fallback. If the dotted mark cannot be made, the plain icon is shown without a dot.
QIcon AppShell::trayIcon() const {
    if (trayShowsUpdateDot()) {
        const auto& bundle = AppResources::bundle();
        const BrandImages images(bundle ? std::optional(bundle->resourceFolder.value_or(bundle->folder))
                                        : std::nullopt);
        if (auto dotted = MenuBarMark::forTray(images, true, 2.0)) {
            return QIcon(QPixmap::fromImage(*dotted));
        }
    }
    auto icon = AppResources::image("MenuBarIcon");
    return icon ? *icon : fallbackTrayIcon();
}

void AppShell::trayShown() { app_->watch().start(); }

void AppShell::showMainWindow() { MainWindowPresenter::shared().show(); }

// Created on first use, so the commands are attached to it exactly once.
PanelWindow& AppShell::panel() {
    if (!panel_) {
        panel_ = std::make_unique<PanelWindow>(*app_, *this);
        commands_->attach(*panel_);
    }
    return *panel_;
}

void AppShell::togglePanel() {
    auto& shown = panel();
    if (shown.isVisible()) {
        shown.hide();
    } else {
        shown.show();
        shown.raise();
        shown.activateWindow();
    }
}

SettingsWindow& AppShell::settings() {
    // Checked on each call, so a window is created and given its commands only when there is none.
    if (!settings_) {
        settings_ = new SettingsWindow(settingsEnvironment_(*app_, *this));
        commands_->attach(*settings_);
    }
    return *settings_;
}

void AppShell::showSettings() {
    auto& window = settings();
    window.show();
    window.raise();
    window.activateWindow();
}

SettingsEnvironment AppShell::liveSettingsEnvironment(DeruzevApp& app, AppShell& shell) {
    SettingsEnvironment environment;
    environment.preferences = &app.preferences();
    environment.store = &app.store();
    environment.windowState = &app.windowState();
    environment.updater = &app.updater();
    environment.notifier = std::make_shared<WatchNotifier>();
    const auto autostart = AutostartLoginItem::live();
    // The autostart description is captured by value, so the closure stays valid after this
    // function returns; each call makes a new login item from it.
    environment.loginItem = [autostart] { return std::make_unique<AutostartLoginItem>(autostart); };
    environment.autostartFolder = autostart.configHome / "autostart";
    environment.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.homeDirectory = duruzivoza::UserFolders::home();
    // The thread is detached and nothing waits for it, so a job must own or share whatever it
    // uses.
    environment.inBackground = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    // Holds the shell by reference, so the environment must not be used after the shell is gone.
    // The relauncher quits through requestQuit(), which means a running cleanup delays that quit
    // too.
    environment.relaunch = [&shell](const std::function<void(const std::string&)>& onFailure) {
        // Every setting is on disk once set: nothing is left to sync.
        AppRelauncher relauncher(AppRelauncher::live({}, [&shell] { shell.requestQuit(); }));
        relauncher.relaunch(onFailure);
    };
    environment.availableLanguages = [] { return duruzivoza::Localization::availableLanguages(); };
    return environment;
}

// True means go ahead. With no cleanup running nothing is asked, and a handler in the options
// takes the place of the message box.
bool AppShell::confirmWhileRunning(RunningQuestion question) {
    if (!app_->store().cleanupPhase().isRunning()) {
        return true;
    }
    if (options_.askWhileRunning) {
        return options_.askWhileRunning(question);
    }
    const bool quitting = question == RunningQuestion::quit;
    // A hidden main window is not used as parent; the box then stands on its own.
    QWidget* parent = mainWindow_ && mainWindow_->isVisible() ? mainWindow_.get() : nullptr;
    QMessageBox box(QMessageBox::Warning, text(quitting ? "cleanup.running.quit.title" : "cleanup.running.close.title"),
                    text(quitting ? "cleanup.running.quit.message" : "cleanup.running.close.message"),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    auto* goAhead = box.addButton(text(quitting ? "cleanup.running.quit.confirm" : "cleanup.running.close.confirm"),
                                  QMessageBox::AcceptRole);
    auto* keep = box.addButton(text("cleanup.running.keep"), QMessageBox::RejectRole);
    // Return and Escape both choose to keep things as they are, so going ahead takes a deliberate
    // click.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == goAhead;
}

// Quits at once when no cleanup runs. Otherwise it asks if told to, then leaves the quit to the
// phase signal, so the call can return with the app still running.
void AppShell::requestQuit(bool ask) {
    if (!app_->store().cleanupPhase().isRunning()) {
        options_.quit();
        return;
    }
    // A quit is already pending: a further request neither asks again nor adds a second
    // connection.
    if (waitingToQuit_) {
        return;
    }
    if (ask && !confirmWhileRunning(RunningQuestion::quit)) {
        return;
    }
    // The message box runs its own event loop, so the phase can change while it is open. Without
    // this second look, the wait below could begin after the last phase change and never end.
    if (!app_->store().cleanupPhase().isRunning()) {
        // The run ended while the question was up.
        options_.quit();
        return;
    }
    waitingToQuit_ = true;
    // A removal that is cut short goes unlogged: wait for the run to end.
    duruzivoza::CleanerLog::app().notice("quitting once the running cleanup has ended");
    connect(&app_->store(), &CleanerStore::cleanupPhaseChanged, this, [this] {
        if (waitingToQuit_ && !app_->store().cleanupPhase().isRunning()) {
            // The connection stays in place after this, so the cleared flag is what keeps later
            // phase changes from quitting again.
            waitingToQuit_ = false;
            options_.quit();
        }
    });
}

} // namespace deruzev
