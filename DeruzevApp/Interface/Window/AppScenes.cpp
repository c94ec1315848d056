#include "Interface/Window/AppScenes.h"

#include "Interface/Access/AccessSectionView.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Panel/MenuAlertsCard.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Interface/Readings/MenuGaugeStrip.h"
#include "Interface/Shell/AboutPanel.h"
#include "Interface/Shell/AppResources.h"
#include "Interface/Shell/QtTranslation.h"
#include "Interface/Window/DetailScreens.h"
#include "Interface/Window/MainWindowView.h"
#include "Interface/Window/Sidebar.h"
#include "Platform/UserFolders.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/PanelAnchor.h"
#include "Store/Shell/Relauncher.h"
#include "Store/Text/QtText.h"
#include "Store/Watch/WatchNotifier.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

namespace deruzev {
namespace {

// The tray's own drawing, for when the bundle has no "MenuBarIcon".
QIcon fallbackTrayIcon() {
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

} // namespace

DetailFactory liveDetailFactory(const SceneParts& scene) {
    return [scene](const SidebarSelection& selection, const DetailContext& context) -> QWidget* {
        DetailScreenParts parts{.clock = ActivityClock(scene.timers)};
        parts.reveal = scene.reveal;
        parts.ownApplication = scene.ownApplication;
        parts.readDocker = scene.readDocker;
        parts.store = &context.app.store();
        parts.windowState = &context.app.windowState();
        parts.onOpenAccess = context.onOpenAccess;
        DeruzevApp* app = &context.app;
        parts.diskMap.model = [app] { return &app->diskMap(); };
        parts.diskMap.preferences = &context.app.preferences();
        parts.preferences = &context.app.preferences();
        parts.writablePreferences = &context.app.preferences();
        parts.diskMap.reveal = [reveal = scene.reveal](const std::filesystem::path& item) { reveal->reveal(item); };
        parts.signatureScan = [app] { return &app->signatureScan(); };
        parts.maintenance = [app] { return &app->maintenance(); };
        parts.access = [app, scene] {
            return AccessSectionView::make(app->store(), app->windowState(), app->preferences(),
                                           scene.onboardingReaders, scene.accessFileSystem, scene.reveal);
        };
        parts.network = [app] { return &app->network(); };
        parts.gaugeClock = [app] { return &app->gauges(); };
        parts.applicationIndex = [app] { return &app->applicationIndex(); };
        parts.defaults = &context.app.defaults();
        parts.openSettings = context.openSettings;
        return makeDetailScreen(selection, parts);
    };
}

void prepareStore(DeruzevApp& app) { StorePreparation::prepare(app.store(), app.preferences(), app.defaults()); }

MainWindow::MainWindow(DeruzevApp& app, AppShell& shell) : app_(&app), shell_(&shell) {
    setWindowTitle(QStringLiteral("Deruzev"));
    setObjectName(QString::fromLatin1(MainWindowPresenter::sceneID));
    // The smallest window gives its content (the main view) 900 by 620: the
    // menu bar comes on top of that, not out of it.
    setMinimumSize(minimumWidth, minimumHeight + menuBar()->sizeHint().height());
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
    options.detailFactory = detailFactory_ ? detailFactory_ : liveDetailFactory(shell_->scene());
    options.openSettings = [this] { shell_->showSettings(); };
    // Ctrl+Q quits over a sheet too.
    options.sheetActions = {shell_->commands().quit()};
    content_ = new MainWindowView(*app_, shell_->scene(), std::move(options), this);
    setCentralWidget(content_);
    // The menu bar knows its height once the window's actions are in it.
    setMinimumSize(
        QSize(minimumWidth, minimumHeight + menuBar()->sizeHint().height()).expandedTo(layout()->minimumSize()));
    // Built while the window shows: it comes on screen now, not a turn later.
    content_->show();
}

void MainWindow::showEvent(QShowEvent* event) {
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
    const bool quits = !shell_->keepsRunningWithoutWindows();
    // While a cleanup runs the user is asked first; the run goes on either way.
    if (!shell_->confirmWhileRunning(quits ? AppShell::RunningQuestion::quit
                                           : AppShell::RunningQuestion::closeWindow)) {
        event->ignore();
        return;
    }
    event->accept();
    if (quits) {
        shell_->requestQuit(false);
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        duruzivoza::CleanerLog::app().info("main window first painted");
        emit firstPainted();
    }
}

// The sections other views bring to the panel's idle layout, on `timers`.
PanelSections livePanelSections(DeruzevApp& app, Timers& timers) {
    PanelSections sections;
    DeruzevApp* shared = &app;
    Timers* clock = &timers;
    sections.alerts = [shared](QWidget* parent, PanelHolders& holders) -> QWidget* {
        return new MenuAlertsCard(shared->store(), shared->gauges(), holders, shared->windowState(), shared->updater(),
                                  {}, parent);
    };
    sections.strip = [shared, clock](QWidget* parent, PanelHolders&) -> QWidget* {
        return new MenuGaugeStrip(
            shared->gauges(), shared->windowState(), 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network}, {},
            *clock, parent);
    };
    sections.memory = [shared, clock](QWidget* parent, PanelHolders& holders) -> QWidget* {
        return new MenuMemorySection(shared->store(), shared->gauges(), holders, *clock, std::nullopt, parent);
    };
    return sections;
}

PanelWindow::PanelWindow(DeruzevApp& app, AppShell& shell, Timers& timers)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), app_(&app), shell_(&shell), timers_(timers),
      reveal_(shell.scene().reveal), sections_(livePanelSections(app, timers_)) {
    setWindowTitle(QStringLiteral("Deruzev"));
    setObjectName("panel");
    setAccessibleName(localizedText("panel.title"));
    setLayoutDirection(DeruzevApp::interfaceDirection());
    setFixedWidth(MenuContentView::panelWidth);
    resize(MenuContentView::panelWidth, 220);
}

void PanelWindow::buildContent() {
    // The panel reads the store, the preferences, the gauges and the updater.
    auto& gauges = app_->gauges();
    MenuContentView::Parts parts;
    parts.store = &app_->store();
    parts.windowState = &app_->windowState();
    parts.preferences = &app_->preferences();
    parts.gauges = &gauges;
    parts.updater = &app_->updater();
    parts.quit = [this] { shell_->requestQuit(); };
    parts.openSettings = [this] { shell_->showSettings(); };
    parts.sections = sections_;
    parts.reveal = reveal_;
    content_ = new MenuContentView(std::move(parts), timers_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("panel.scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content_);
    scroll_->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    connect(content_, &MenuContentView::contentChanged, this, [this] {
        // Laid out on the next turn, once the content knows its new height.
        QTimer::singleShot(0, this, &PanelWindow::fit);
    });
}

QRect PanelWindow::anchoredGeometry() const {
    const int contentHeight = content_ ? content_->contentHeight() : height();
    const QSize size(MenuContentView::panelWidth, std::max(1, contentHeight));
    const QSystemTrayIcon* tray = shell_->tray();
    const QRect icon = tray ? tray->geometry() : QRect();
    if (anchor_ == Anchor::trayIcon && icon.isValid() && !icon.isEmpty()) {
        QScreen* screen = QGuiApplication::screenAt(icon.center());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        return PanelAnchor::besideIcon(size, icon, screen->geometry(), screen->availableGeometry());
    }
    if (anchor_ == Anchor::topTrailing) {
        QScreen* screen = shell_->mainWindow().isVisible() ? shell_->mainWindow().screen() : nullptr;
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        return PanelAnchor::topTrailing(size, screen->availableGeometry(), layoutDirection());
    }
    const QPoint cursor = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return PanelAnchor::nearCursor(size, cursor, screen->availableGeometry());
}

void PanelWindow::fit() {
    if (!content_) {
        return;
    }
    content_->setFixedHeight(content_->contentHeight());
    const QRect place = anchoredGeometry();
    if (place != geometry()) {
        setFixedHeight(place.height());
        setGeometry(place);
    }
}

void PanelWindow::open(Anchor anchor) {
    anchor_ = anchor;
    if (!content_) {
        buildContent();
    }
    closedOnFocusLoss_.reset();
    wasActive_ = false;
    fit();
    show();
    raise();
    activateWindow();
    if (auto* focus = content_->firstFocus()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

void PanelWindow::toggle() {
    if (isVisible()) {
        dismiss();
        return;
    }
    // The click that took the focus away has already closed the panel.
    if (closedOnFocusLoss_ && timers_.now() - *closedOnFocusLoss_ < reopenGuard) {
        closedOnFocusLoss_.reset();
        return;
    }
    open(Anchor::trayIcon);
}

void PanelWindow::showEvent(QShowEvent* event) {
    if (!content_) {
        buildContent();
    }
    prepareStore(*app_);
    QWidget::showEvent(event);
}

void PanelWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible()) {
        return;
    }
    if (isActiveWindow()) {
        wasActive_ = true;
    } else if (wasActive_) {
        // Another window took the focus: the panel goes away.
        wasActive_ = false;
        closedOnFocusLoss_ = timers_.now();
        hide();
    }
}

void PanelWindow::dismiss() {
    // Hiding the active window deactivates it on the way: that is no focus
    // loss, and a click right after it opens the panel again.
    wasActive_ = false;
    hide();
}

void PanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Closes the panel only; a cleanup under review or running stays.
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

AppShell::AppShell(DeruzevApp& app, SceneParts scene, Options options)
    : app_(&app), before_{QGuiApplication::layoutDirection(), QLocale(), QGuiApplication::windowIcon()},
      scene_(std::move(scene)), options_(std::move(options)) {
    QGuiApplication::setLayoutDirection(DeruzevApp::interfaceDirection());
    const QLocale interfaceLocale(QString::fromStdString(duruzivoza::Localization::localeIdentifier()));
    QLocale::setDefault(interfaceLocale);
    // Qt's own dialogs (a folder picker, a file dialog) speak the same language.
    qtTexts_ = std::make_unique<QtTranslation>(interfaceLocale);
    QGuiApplication::setWindowIcon(windowIcon());
    if (!options_.quit) {
        // Ends the event loop without asking the windows: a sheet never
        // closes on request (only the store takes it away), and a quit the
        // user or the session asked for must not hang on it.
        options_.quit = [] { QCoreApplication::exit(0); };
    }
    DeruzevCommands::Parts commands;
    commands.store = &app.store();
    commands.windowState = &app.windowState();
    commands.updater = &app.updater();
    commands.openSettings = [this] { showSettings(); };
    commands.quit = [this] { requestQuit(); };
    commands.openPanel = [this] { openPanelFromMenu(); };
    commands.about = [] { AboutPanel::present(); };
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
    MainWindowPresenter::shared().installOpener([this](const std::string&) {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    });
}

AppShell::~AppShell() {
    delete settings_.data();
    MainWindowPresenter::shared().installOpener({});
    tray_.reset();
    qtTexts_.reset();
    QGuiApplication::setLayoutDirection(before_.direction);
    QLocale::setDefault(before_.locale);
    QGuiApplication::setWindowIcon(before_.icon);
}

QIcon AppShell::windowIcon() {
    const auto& bundle = AppResources::bundle();
    const BrandImages images(bundle ? std::optional(bundle->resourceFolder.value_or(bundle->folder)) : std::nullopt);
    return BrandIcon::of(images);
}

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

PanelWindow& AppShell::panel() {
    if (!panel_) {
        panel_ = std::make_unique<PanelWindow>(*app_, *this, scene_.timers);
        commands_->attach(*panel_);
    }
    return *panel_;
}

void AppShell::togglePanel() { panel().toggle(); }

void AppShell::openPanelFromMenu() { panel().open(PanelWindow::Anchor::topTrailing); }

SettingsWindow& AppShell::settings() {
    if (!settings_) {
        settings_ = new SettingsWindow(settingsEnvironment_(*app_, *this));
        commands_->attach(*settings_);
    }
    return *settings_;
}

QPoint AppShell::settingsPlacement(const QSize& size, const std::optional<QRect>& over, const QRect& screen) {
    const QRect around = over ? *over : screen;
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(around.center());
    if (!screen.isEmpty()) {
        // Kept on the screen: its title bar never ends up out of reach.
        placed.moveLeft(
            std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
        placed.moveTop(
            std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
    }
    return placed.topLeft();
}

void AppShell::showSettings() {
    auto& window = settings();
    if (!window.isVisible()) {
        // Over the main window when it shows, otherwise centred on the screen
        // the pointer is on; never wherever the window system drops a new
        // window (under the tray).
        std::optional<QRect> over;
        QScreen* screen = nullptr;
        if (mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized()) {
            over = mainWindow_->frameGeometry();
            screen = mainWindow_->screen();
        }
        if (screen == nullptr) {
            screen = QGuiApplication::screenAt(QCursor::pos());
        }
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const QSize size = window.testAttribute(Qt::WA_Resized) ? window.frameGeometry().size() : window.sizeHint();
        window.move(settingsPlacement(size, over, screen ? screen->availableGeometry() : QRect()));
    }
    window.show();
    window.raise();
    window.activateWindow();
}

SettingsEnvironment AppShell::liveSettingsEnvironment(DeruzevApp& app, AppShell& shell) {
    SettingsEnvironment environment{.timers = shell.scene().timers};
    environment.preferences = &app.preferences();
    environment.store = &app.store();
    environment.windowState = &app.windowState();
    environment.updater = &app.updater();
    environment.notifier = std::make_shared<WatchNotifier>();
    const auto& autostart = shell.scene().autostart;
    environment.loginItem = [autostart] { return std::make_unique<AutostartLoginItem>(autostart); };
    environment.autostartFolder = autostart.configHome / "autostart";
    environment.showFolder = [reveal = shell.scene().reveal](const std::filesystem::path& folder) {
        reveal->showFolder(folder);
    };
    environment.homeDirectory = duruzivoza::UserFolders::home();
    environment.inBackground = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    environment.relaunch = [&shell](const std::function<void(const std::string&)>& onFailure) {
        AppRelauncher relauncher(shell.scene().relaunch([&shell] { shell.requestQuit(); }));
        relauncher.relaunch(onFailure);
    };
    environment.availableLanguages = [] { return duruzivoza::Localization::availableLanguages(); };
    return environment;
}

bool AppShell::confirmWhileRunning(RunningQuestion question) {
    if (!app_->store().cleanup().cleanupPhase().isRunning()) {
        return true;
    }
    if (options_.askWhileRunning) {
        return options_.askWhileRunning(question);
    }
    const bool quitting = question == RunningQuestion::quit;
    QWidget* parent = mainWindow_ && mainWindow_->isVisible() ? mainWindow_.get() : nullptr;
    QMessageBox box(QMessageBox::Warning,
                    localizedText(quitting ? "cleanup.running.quit.title" : "cleanup.running.close.title"),
                    localizedText(quitting ? "cleanup.running.quit.message" : "cleanup.running.close.message"),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    auto* goAhead =
        box.addButton(localizedText(quitting ? "cleanup.running.quit.confirm" : "cleanup.running.close.confirm"),
                      QMessageBox::AcceptRole);
    auto* keep = box.addButton(localizedText("cleanup.running.keep"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == goAhead;
}

void AppShell::quitNow() {
    // The windows are not closed on the way out: what a close would have
    // written (the main window's frame) is written here.
    mainWindow_->frameAutosave().flush();
    options_.quit();
}

void AppShell::requestQuit(bool ask) {
    if (!app_->store().cleanup().cleanupPhase().isRunning()) {
        quitNow();
        return;
    }
    if (waitingToQuit_) {
        return;
    }
    if (ask && !confirmWhileRunning(RunningQuestion::quit)) {
        return;
    }
    if (!app_->store().cleanup().cleanupPhase().isRunning()) {
        // The run ended while the question was up.
        quitNow();
        return;
    }
    waitingToQuit_ = true;
    // A removal that is cut short goes unlogged: wait for the run to end.
    duruzivoza::CleanerLog::app().notice("quitting once the running cleanup has ended");
    connect(&app_->store().cleanup(), &CleanupSession::cleanupPhaseChanged, this, [this] {
        if (waitingToQuit_ && !app_->store().cleanup().cleanupPhase().isRunning()) {
            waitingToQuit_ = false;
            quitNow();
        }
    });
}

} // namespace deruzev

#include "moc_AppScenes.cpp"
