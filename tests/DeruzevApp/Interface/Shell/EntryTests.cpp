#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Shell/QtTranslation.h"
#include "Interface/Shell/QuitSignals.h"
#include "Interface/Window/AppScenes.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/TabCaption.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

using namespace deruzev;
using namespace deruzev::test;

TEST(DeruzevApp, BuildsItsObjectsOnceInTheFixedOrderAndTheLazyOnesOnFirstRead) {
    AppFixture fixture;
    auto app = fixture.make();
    const std::vector<std::string> atStart{"delegate",    "defaults", "preferences", "runner",          "startupSwitch",
                                           "accessProbe", "store",    "windowState", "noticeResponder", "onboarding",
                                           "sampler",     "watch",    "updater"};
    EXPECT_EQ(fixture.built, atStart);
    EXPECT_TRUE(app->noticeResponder().isInstalled());
    EXPECT_FALSE(app->watch().isRunning()) << "the watch does not start in the initialiser";

    const auto built = app->built();
    EXPECT_FALSE(built.applicationIndex || built.gauges || built.maintenance || built.network || built.diskMap);

    // Each lazy object is built at its first read, and only then.
    auto* gauges = &app->gauges();
    EXPECT_EQ(&app->gauges(), gauges);
    app->network();
    app->network();
    app->maintenance();
    app->applicationIndex();
    app->applicationIndex();
    // The disk map's model is one for every page that borrows it.
    auto* diskMap = &app->diskMap();
    EXPECT_EQ(&app->diskMap(), diskMap);
    // So is the signature scan for every security pane.
    auto* signatureScan = &app->signatureScan();
    EXPECT_EQ(&app->signatureScan(), signatureScan);
    EXPECT_EQ(signatureScan->phase().kind, SignatureScanState::Phase::Kind::unread);
    auto later =
        std::vector<std::string>(fixture.built.begin() + static_cast<long>(atStart.size()), fixture.built.end());
    EXPECT_EQ(later, (std::vector<std::string>{"sampler", "gauges", "network", "maintenance", "applicationIndex",
                                               "diskMap", "signatureScan"}));
}

TEST(DeruzevApp, TheGaugesAndTheWatchSampleThroughDifferentSamplers) {
    AppFixture fixture;
    auto app = fixture.make();
    EXPECT_NE(&app->gauges().sampler(), &app->watch().sampler());
}

TEST(DeruzevApp, TheUpdaterStartsAtLaunchOnlyWhenOnboardingIsNotShowing) {
    {
        AppFixture fixture;
        auto app = fixture.make();
        ASSERT_TRUE(app->onboarding().isActive()) << "a fresh install shows onboarding";
        EXPECT_FALSE(app->updater().hasStarted());
        app->onboarding().finish();
        EXPECT_TRUE(app->updater().hasStarted());
        EXPECT_FALSE(app->onboarding().isActive());
    }
    {
        AppFixture fixture;
        fixture.settings().set(FirstRunGate::key, 5);
        auto app = fixture.make();
        EXPECT_FALSE(app->onboarding().isActive());
        EXPECT_TRUE(app->updater().hasStarted());
    }
}

TEST(DeruzevApp, ReopenWithoutAVisibleWindowShowsTheMainWindowAndAlwaysAnswersTrue) {
    DeruzevAppDelegate delegate;
    int opened = 0;
    MainWindowPresenter::shared().installOpener([&](const std::string&) { ++opened; });
    EXPECT_FALSE(delegate.shouldTerminateAfterLastWindowClosed());
    EXPECT_TRUE(delegate.handleReopen(true));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(delegate.handleReopen(false));
    EXPECT_EQ(opened, 1);
    MainWindowPresenter::shared().installOpener({});
}

namespace {

struct EntryShell {
    AppFixture fixture;
    std::unique_ptr<DeruzevApp> app;
    int quits = 0;
    // The questions put while a cleanup runs, and the answer they get.
    std::vector<AppShell::RunningQuestion> asked;
    bool answer = true;
    std::unique_ptr<AppShell> shell;

    explicit EntryShell(bool tray) {
        fixture.settings().set(FirstRunGate::key, 5);
        app = fixture.make();
        shell = std::make_unique<AppShell>(*app, liveScene(),
                                           AppShell::Options{tray, [this] { ++quits; },
                                                             [this](AppShell::RunningQuestion question) {
                                                                 asked.push_back(question);
                                                                 return answer;
                                                             }});
    }
};

} // namespace

TEST(AppShell, ThePanelShownFirstBuildsOnlyTheGauges) {
    EntryShell shell(true);
    shell.shell->start(false);
    shell.shell->togglePanel();
    ASSERT_TRUE(shell.shell->panel().isVisible());
    auto built = shell.app->built();
    EXPECT_TRUE(built.gauges);
    EXPECT_FALSE(built.applicationIndex || built.maintenance || built.network);

    shell.shell->togglePanel();
    EXPECT_FALSE(shell.shell->panel().isVisible()) << "a second click hides the panel";

    shell.shell->showMainWindow();
    built = shell.app->built();
    EXPECT_TRUE(built.applicationIndex && built.gauges && built.maintenance && built.network);
}

TEST(AppShell, TheWatchStartsOneLoopHoweverOftenTheTrayComesOnScreen) {
    for (bool tray : {true, false}) {
        EntryShell shell(tray);
        shell.shell->start(false);
        EXPECT_EQ(shell.shell->hasTray(), tray);
        EXPECT_TRUE(shell.app->watch().isRunning());
        if (tray) {
            shell.shell->trayShown();
            shell.shell->trayShown();
        }
        EXPECT_EQ(shell.app->watch().loopsStarted(), 1) << "tray " << tray;
    }
}

TEST(AppShell, TheTrayMenuOffersTheMainWindowAndQuit) {
    EntryShell shell(true);
    shell.shell->start(false);
    ASSERT_NE(shell.shell->trayMenu(), nullptr);
    std::vector<QAction*> actions;
    for (QAction* action : shell.shell->trayMenu()->actions()) {
        if (!action->isSeparator()) {
            actions.push_back(action);
        }
    }
    std::vector<std::string> names;
    for (QAction* action : actions) {
        names.push_back(action->objectName().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"menu.window.main", "menu.rescan", "menu.settings", "report.open",
                                               "menu.about", "menu.quit"}));
    ASSERT_EQ(actions.size(), 6u);
    actions.front()->trigger();
    EXPECT_TRUE(shell.shell->mainWindow().isVisible());
    actions.back()->trigger();
    EXPECT_EQ(shell.quits, 1);
}

TEST(AppShell, ClosingTheMainWindowQuitsOnlyWithoutATray) {
    for (bool tray : {true, false}) {
        EntryShell shell(tray);
        shell.shell->start(true);
        ASSERT_TRUE(shell.shell->mainWindow().isVisible());
        EXPECT_EQ(MainWindowPresenter::shared().activationPolicy(), ActivationPolicy::regular);
        shell.shell->mainWindow().close();
        EXPECT_FALSE(shell.shell->mainWindow().isVisible());
        EXPECT_EQ(shell.quits, tray ? 0 : 1) << "tray " << tray;
        EXPECT_EQ(MainWindowPresenter::shared().activationPolicy(), ActivationPolicy::accessory);
        if (tray) {
            // Brought back from the tray, the same window shows again.
            MainWindowPresenter::shared().show();
            EXPECT_TRUE(shell.shell->mainWindow().isVisible());
        }
    }
}

TEST(AppShell, QuittingWaitsForARunningCleanupToEnd) {
    EntryShell shell(false);
    shell.shell->start(false);
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    shell.shell->requestQuit();
    shell.shell->requestQuit(); // a second request (say SIGTERM after Quit) waits the same way
    EXPECT_EQ(shell.quits, 0);
    EXPECT_TRUE(shell.shell->isWaitingToQuit());
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_EQ(shell.quits, 0) << "progress of the same run changes nothing";
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_EQ(shell.quits, 1);
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_EQ(shell.quits, 1) << "quits once";
    EXPECT_EQ(shell.asked, std::vector{AppShell::RunningQuestion::quit}) << "asked once";
}

TEST(AppShell, ClosingTheWindowOrQuittingDuringARunAsksFirst) {
    using Question = AppShell::RunningQuestion;
    struct Case {
        bool tray;
        bool answer;
        Question asked;
        bool windowStays;
        bool waitsToQuit;
    };
    const Case cases[] = {
        {true, false, Question::closeWindow, true, false},
        {true, true, Question::closeWindow, false, false}, // hidden; the run goes on
        {false, false, Question::quit, true, false},
        {false, true, Question::quit, false, true}, // quits once the run has ended
    };
    for (const auto& c : cases) {
        EntryShell shell(c.tray);
        shell.answer = c.answer;
        shell.shell->start(true);
        shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
        shell.shell->mainWindow().close();
        EXPECT_EQ(shell.asked, std::vector{c.asked}) << c.tray << c.answer;
        EXPECT_EQ(shell.shell->mainWindow().isVisible(), c.windowStays) << c.tray << c.answer;
        EXPECT_EQ(shell.shell->isWaitingToQuit(), c.waitsToQuit) << c.tray << c.answer;
        EXPECT_TRUE(shell.app->store().cleanup().cleanupPhase().isRunning());
        EXPECT_EQ(shell.quits, 0);
    }
    // Declining the quit question leaves everything running; a quit signal asks nothing.
    EntryShell shell(true);
    shell.answer = false;
    shell.shell->start(false);
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    shell.shell->requestQuit();
    EXPECT_FALSE(shell.shell->isWaitingToQuit());
    shell.shell->requestQuit(false);
    EXPECT_EQ(shell.asked.size(), 1u);
    EXPECT_TRUE(shell.shell->isWaitingToQuit());
    shell.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_EQ(shell.quits, 1);
}

namespace {

// Runs the application's own event loop, as main() does, with `request` on
// its first turn and `later` (when given) a moment after; true when the loop
// ended, with 0, within ten seconds.
bool endsTheEventLoop(const std::function<void()>& request, const std::function<void()>& later = {}) {
    bool gaveUp = false;
    QTimer::singleShot(0, request);
    if (later) {
        QTimer::singleShot(300, later);
    }
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });
    guard.start(10'000);
    const int code = QApplication::exec();
    return !gaveUp && code == 0;
}

} // namespace

// The shell with the quit the program uses, which ends the event loop: a
// sheet up never holds a quit back, and a quit during a run ends the program
// once the run has ended. The main window's frame moved just before is kept.
TEST(AppShell, NewUserAQuitEndsTheProgramWhateverSheetIsUp) {
    enum class Sheet { none, review, result, running };
    enum class Route { signal, keys, trayMenu };
    struct Case {
        const char* name;
        Sheet sheet;
        Route route;
    };
    const Case cases[] = {
        {"SIGTERM, no sheet", Sheet::none, Route::signal},
        {"SIGTERM, plan under review", Sheet::review, Route::signal},
        {"SIGTERM, result sheet", Sheet::result, Route::signal},
        {"SIGTERM during a run", Sheet::running, Route::signal},
        {"Ctrl+Q, no sheet", Sheet::none, Route::keys},
        {"Ctrl+Q, result sheet", Sheet::result, Route::keys},
        {"Ctrl+Q during a run", Sheet::running, Route::keys},
        {"tray Quit, result sheet", Sheet::result, Route::trayMenu},
        {"tray Quit during a run", Sheet::running, Route::trayMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture fixture;
        fixture.settings().set(FirstRunGate::key, 5);
        auto app = fixture.make();
        AppShell shell(
            *app, liveScene(),
            AppShell::Options{c.route == Route::trayMenu, {}, [](AppShell::RunningQuestion) { return true; }});
        QuitSignals signals_([&shell] { shell.requestQuit(false); });
        shell.start(true);
        auto& cleanup = app->store().cleanup();
        switch (c.sheet) {
        case Sheet::none:
            break;
        case Sheet::review:
            cleanup.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{}});
            break;
        case Sheet::result:
            cleanup.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}});
            break;
        case Sheet::running:
            cleanup.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
            break;
        }
        settle();
        auto* sheet = shell.mainWindow().findChild<QDialog*>("sheet.cleanup");
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->isVisible(), c.sheet != Sheet::none);
        QWidget* active = sheet->isVisible() ? static_cast<QWidget*>(sheet) : &shell.mainWindow();
        QApplication::setActiveWindow(active);
        shell.mainWindow().move(shell.mainWindow().pos() + QPoint(40, 30));
        const QRect moved = shell.mainWindow().geometry();

        const auto request = [&] {
            switch (c.route) {
            case Route::signal:
                ::raise(SIGTERM);
                break;
            case Route::keys:
                QTest::keyClick(active, Qt::Key_Q, Qt::ControlModifier);
                break;
            case Route::trayMenu:
                for (QAction* action : shell.trayMenu()->actions()) {
                    if (action->objectName() == "menu.quit") {
                        action->trigger();
                    }
                }
                break;
            }
        };
        // A run ends a moment after the quit was asked for.
        std::function<void()> runEnds;
        if (c.sheet == Sheet::running) {
            runEnds = [&cleanup] { cleanup.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}}); };
        }
        EXPECT_TRUE(endsTheEventLoop(request, runEnds));
        EXPECT_FALSE(cleanup.cleanupPhase().isRunning()) << "never before the run has ended";
        const auto frame = app->defaults().object(QStringLiteral("deruzev.main"));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->toList(), (QVariantList{moved.x(), moved.y(), moved.width(), moved.height()}));
    }
}

TEST(AppShell, TheScenesFollowTheInterfaceDirection) {
    EntryShell shell(true);
    shell.shell->start(false);
    EXPECT_EQ(shell.shell->mainWindow().layoutDirection(), DeruzevApp::interfaceDirection());
    EXPECT_EQ(shell.shell->panel().layoutDirection(), DeruzevApp::interfaceDirection());
    EXPECT_EQ(shell.shell->mainWindow().windowTitle(), "Deruzev");
    EXPECT_EQ(shell.shell->mainWindow().size(), QSize(980, 680));
}

TEST(AppShell, ARightToLeftLanguageMirrorsAllThreeScenes) {
    duruzivoza::test::TemporaryFolder bundle;
    for (const char* language : {"en", "ar"}) {
        bundle.write(std::string(language) + ".lproj/Localizable.strings", "\"probe\" = \"x\";\n");
    }
    for (auto [chosen, direction] : {std::pair{LanguagePreference::arabic, Qt::RightToLeft},
                                     std::pair{LanguagePreference::english, Qt::LeftToRight}}) {
        AppFixture fixture;
        fixture.settings().set(Preferences::Keys::language,
                               QString::fromUtf8(LanguagePreferences::rawValue(chosen).data()));
        duruzivoza::Localization::resetForTesting(bundle.path());
        auto app = fixture.make();
        AppShell shell(*app, liveScene(), AppShell::Options{true, [] {}, {}});
        shell.start(true);
        shell.togglePanel();
        shell.showSettings();
        const QWidget* scenes[] = {&shell.mainWindow(), &shell.panel(), &shell.settings()};
        for (const QWidget* scene : scenes) {
            EXPECT_EQ(scene->layoutDirection(), direction) << scene->objectName().toStdString();
            // What the scenes hold lays out the same way.
            for (const auto* child : scene->findChildren<QWidget*>()) {
                EXPECT_EQ(child->layoutDirection(), direction) << child->objectName().toStdString();
            }
        }
        // A fact of the laid-out panel: its buttons span the same width either way.
        const auto* open = shell.panel().findChild<QWidget*>("panel.open");
        ASSERT_NE(open, nullptr);
        EXPECT_GT(open->width(), 0);
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(AppShell, NewUserEveryWindowFollowsTheInterfaceLanguageAndCarriesTheMark) {
    // Dialogs, menus and standard controls have no scene to inherit from:
    // the process itself takes the interface's direction and locale, so a
    // number Qt writes has the digits of the engine's figures.
    const auto directionBefore = QGuiApplication::layoutDirection();
    const QLocale localeBefore;
    for (auto [chosen, direction] : {std::pair{LanguagePreference::arabic, Qt::RightToLeft},
                                     std::pair{LanguagePreference::german, Qt::LeftToRight}}) {
        AppFixture fixture;
        fixture.settings().set(Preferences::Keys::language,
                               QString::fromUtf8(LanguagePreferences::rawValue(chosen).data()));
        duruzivoza::Localization::resetForTesting();
        auto app = fixture.make();
        {
            AppShell shell(*app, liveScene(), AppShell::Options{false, [] {}, {}});
            EXPECT_EQ(QGuiApplication::layoutDirection(), direction);
            EXPECT_EQ(QLocale().zeroDigit().toStdString(), TabCaption::count(0))
                << LanguagePreferences::rawValue(chosen);
            QWidget loose; // a window of its own, made after the shell
            EXPECT_EQ(loose.layoutDirection(), direction);
            // The window and its taskbar entry show the program's mark.
            EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
            EXPECT_FALSE(shell.mainWindow().windowIcon().isNull());
            EXPECT_GE(QGuiApplication::windowIcon().availableSizes().size(), 4U);
        }
        // The shell gives back what it found.
        EXPECT_EQ(QGuiApplication::layoutDirection(), directionBefore);
        EXPECT_EQ(QLocale(), localeBefore);
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

// Qt's own dialogs (the folder picker the program opens, drawn by Qt where
// the desktop has no picker of its own) speak the chosen language, with the
// translations the system installed; a language Qt does not translate keeps
// Qt's English, and so does the process once the shell is gone.
TEST(AppShell, NewUserQtsOwnDialogsSpeakTheChosenLanguage) {
    struct Case {
        LanguagePreference chosen;
        const char* file; // Qt's translation the language takes, when Qt has one
        const char* lookIn;
        const char* cancel;
    };
    const Case cases[] = {
        {LanguagePreference::german, "qtbase_de.qm", "Suchen in:", "Abbrechen"},
        {LanguagePreference::japanese, "qtbase_ja.qm", "アドレス:", "キャンセル"},
        {LanguagePreference::arabic, "qtbase_ar.qm", "اعثر في:", "ألغِ"},
        {LanguagePreference::chinese, "qtbase_zh_CN.qm", "查找范围：", "取消"},
        {LanguagePreference::portuguese, nullptr, "Look in:", "Cancel"},
    };
    const auto folder = QtTranslation::installedFolder();
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_de.qm"))) {
        GTEST_SKIP() << "Qt's translations are not installed (scripts/bootstrap --app installs them)";
    }
    const auto shown = [] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        return std::pair{dialog.labelText(QFileDialog::LookIn), dialog.labelText(QFileDialog::Reject)};
    };
    for (const auto& c : cases) {
        const auto language = LanguagePreferences::rawValue(c.chosen);
        SCOPED_TRACE(language);
        AppFixture fixture;
        fixture.settings().set(Preferences::Keys::language, QString::fromUtf8(language.data()));
        duruzivoza::Localization::resetForTesting();
        auto app = fixture.make();
        {
            AppShell shell(*app, liveScene(), AppShell::Options{false, [] {}, {}});
            const auto [lookIn, cancel] = shown();
            EXPECT_EQ(lookIn.toStdString(), c.lookIn);
            EXPECT_EQ(cancel.toStdString(), c.cancel);
            if (c.file) {
                QtTranslation probe(QLocale(QString::fromStdString(duruzivoza::Localization::localeIdentifier())));
                EXPECT_EQ(QFileInfo(probe.file()).fileName().toStdString(), c.file);
            }
        }
        const auto [lookIn, cancel] = shown();
        EXPECT_EQ(lookIn.toStdString(), "Look in:") << "given back with the shell";
        EXPECT_EQ(cancel.toStdString(), "Cancel");
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(AppShell, TheMainViewAndThePanelOpenTheStoreWhenTheyComeOnScreen) {
    // Onboarding shows: the main window's onboarding page opens nothing.
    AppFixture fixture;
    auto app = fixture.make();
    ASSERT_TRUE(app->onboarding().isActive());
    AppShell shell(*app, liveScene(), AppShell::Options{false, [] {}, {}});
    shell.start(true);
    settle();
    EXPECT_FALSE(app->store().volume().availableBytes().has_value());
    EXPECT_FALSE(app->store().scan().hasScanned());

    // Finishing onboarding brings the main view, which opens the store and,
    // with scans at launch on, scans.
    app->onboarding().finish();
    EXPECT_TRUE(runUntil([&] { return app->store().scan().hasScanned(); }));
    EXPECT_TRUE(app->store().volume().availableBytes().has_value());
}

TEST(AppShell, ThePanelOpensTheStoreWithoutScanningDuringOnboarding) {
    AppFixture fixture;
    auto app = fixture.make();
    AppShell shell(*app, liveScene(), AppShell::Options{true, [] {}, {}});
    shell.start(false);
    shell.togglePanel();
    EXPECT_TRUE(runUntil([&] { return app->store().volume().availableBytes().has_value(); }));
    settle();
    EXPECT_FALSE(app->store().scan().hasScanned());
    EXPECT_FALSE(app->store().scan().isScanning());
}

TEST(QuitSignals, SigintAndSigtermReachTheEventLoopAsQuitRequests) {
    int requests = 0;
    {
        QuitSignals signals_([&] { ++requests; });
        ::raise(SIGTERM);
        EXPECT_TRUE(runUntil([&] { return requests == 1; }));
        ::raise(SIGINT);
        EXPECT_TRUE(runUntil([&] { return requests == 2; }));
    }
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "given back when the shell goes";
}
