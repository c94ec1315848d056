#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/ReportFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Window/MainWindowView.h"
#include "Interface/Window/Sidebar.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/FirstRunGate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

using namespace deruzev;
using deruzev::test::AppFixture;
using deruzev::test::ReportFixture;
using deruzev::test::runUntil;
using deruzev::test::settle;

namespace {

// Screens left are deleted later; outside a running event loop that needs asking.
void discardLeftScreens() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A main window view over a composition root whose store opening is recorded
// and whose detail screens are written down as they are built.
struct WindowFixture {
    AppFixture fixture;
    ReportFixture report;
    std::unique_ptr<DeruzevApp> app;
    MainWindowPresenter presenter{[] {}};
    std::vector<bool> opened; // the store openings, by their scanning flag
    std::vector<std::string> built;
    std::vector<std::function<void()>> openAccess;
    std::unique_ptr<MainWindowView> view;

    explicit WindowFixture(bool onboardingDone = true, DetailFactory factory = {}) {
        if (onboardingDone) {
            fixture.settings().set(FirstRunGate::key, 5);
        }
        auto settings = fixture.settings();
        Preferences(settings).setScansOnLaunch(true);
        app = fixture.make();
        MainWindowView::Options options;
        options.openStore = [this](bool scanning) { opened.push_back(scanning); };
        options.presenter = &presenter;
        report.runsInline = true;
        auto scene = test::liveScene();
        scene.reportParts = report.maker();
        options.detailFactory = factory ? factory : [this](const SidebarSelection& selection, const DetailContext& c) {
            built.push_back(selection.rawValue());
            openAccess.push_back(c.onOpenAccess);
            return MainWindowView::placeholderDetail(selection, c);
        };
        view = std::make_unique<MainWindowView>(*app, scene, std::move(options));
        view->resize(MainWindowView::minimumWidth, MainWindowView::minimumHeight);
    }

    std::string shownSelection() const {
        return view->detail() ? view->detail()->property("deruzev.selection").toString().toStdString() : "";
    }

    void click(const SidebarSelection& selection) {
        auto* list = view->sidebar()->list();
        emit list->clicked(list->sidebarModel().index(list->sidebarModel().rowOf(selection)));
    }
};

} // namespace

TEST(MainWindowView, EachSidebarEntryShowsItsOwnScreenBuiltAnew) {
    WindowFixture f;
    f.view->show();
    settle();
    ASSERT_FALSE(f.view->showsOnboarding());
    EXPECT_EQ(f.shownSelection(), "tab:overview") << "the restored selection shows at once";
    for (const auto& selection : SidebarSelection::every()) {
        QWidget* shown = f.view->detail();
        ASSERT_NE(shown, nullptr);
        shown->setProperty("touched", true); // private state of the screen left behind
        QPointer<QWidget> before = shown;
        f.click(selection);
        EXPECT_EQ(f.app->windowState().sidebarSelection(), selection);
        EXPECT_EQ(f.shownSelection(), selection.rawValue());
        if (selection == SidebarSelection::ofTab(AppTab::overview)) {
            EXPECT_EQ(f.view->detail(), shown) << "choosing the shown entry keeps its screen";
            continue;
        }
        QWidget* next = f.view->detail();
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(next->property("touched").isValid()) << selection.rawValue();
        EXPECT_TRUE(next->isVisible());
        discardLeftScreens();
        EXPECT_TRUE(before.isNull()) << "the screen left is discarded";
    }
    // Coming back builds the screen again: its state starts empty.
    f.click(SidebarSelection::ofTab(AppTab::overview));
    QWidget* again = f.view->detail();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->property("touched").isValid());
    EXPECT_EQ(std::count(f.built.begin(), f.built.end(), "tab:overview"), 2);
    EXPECT_EQ(f.built.size(), 10u);
}

TEST(MainWindowView, TheOpenAccessActionSelectsTheAccessPage) {
    WindowFixture f;
    f.view->show();
    for (auto tab : {AppTab::overview, AppTab::cleanup, AppTab::applications, AppTab::space, AppTab::memory}) {
        f.app->windowState().setSidebarSelection(SidebarSelection::ofTab(tab));
        ASSERT_TRUE(f.openAccess.back());
        f.openAccess.back()();
        EXPECT_EQ(f.app->windowState().sidebarSelection(), SidebarSelection::access());
        EXPECT_EQ(f.shownSelection(), "access");
    }
}

TEST(MainWindowView, HeadersAndTheLockupNeverTakeTheSelection) {
    WindowFixture f;
    f.view->show();
    auto& model = f.view->sidebar()->list()->sidebarModel();
    f.app->windowState().setSidebarSelection(SidebarSelection::history());
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.kindAt(row) != SidebarModel::Kind::entry) {
            emit f.view->sidebar()->list()->clicked(model.index(row));
            EXPECT_EQ(f.app->windowState().sidebarSelection(), SidebarSelection::history()) << row;
        }
    }
}

TEST(MainWindowView, TheCleanupSheetFollowsTheCleanupPhase) {
    WindowFixture f;
    f.view->show();
    settle();
    auto& store = f.app->store();
    auto* sheet = f.view->cleanupSheet();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Planning raises it; dismissing it in review returns to idle.
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{}});
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject(); // Escape
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    EXPECT_FALSE(sheet->isVisible());

    // While a cleanup runs, Escape, the close button and the window's close do nothing.
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->closeButton(), nullptr) << "no close control while running";
    sheet->reject();
    sheet->close();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(store.cleanup().cleanupPhase().isRunning());
    EXPECT_TRUE(sheet->isVisible());

    // The result stays until closed.
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}});
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sheet->closeButton()->isEnabled());
    sheet->closeButton()->click();
    EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    EXPECT_FALSE(sheet->isVisible());
}

TEST(MainWindowView, TheReportSheetShowsOverOnboardingAndTheCleanupSheetDoesNot) {
    WindowFixture f(false);
    f.view->show();
    settle();
    ASSERT_TRUE(f.view->showsOnboarding());
    EXPECT_TRUE(f.opened.empty()) << "onboarding never opens the store";

    f.app->windowState().setIsReportPresented(true);
    auto* sheet = f.view->reportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.view->showsOnboarding());
    sheet->reject();
    EXPECT_FALSE(f.app->windowState().isReportPresented());
    EXPECT_FALSE(f.view->reportSheet()) << "the sheet goes with the flag";

    f.app->store().cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{}});
    EXPECT_FALSE(f.view->cleanupSheet()->isVisible()) << "the cleanup sheet belongs to the split view";
}

TEST(MainWindowView, FinishingOnboardingFadesToTheSplitViewWhichOpensTheStoreOnce) {
    MotionPreferenceScope motion(false);
    WindowFixture f(false);
    f.view->show();
    settle();
    ASSERT_TRUE(f.view->showsOnboarding());
    f.app->onboarding().setPage(OnboardingPage::done());
    auto* finish = f.view->onboardingFace()->findChild<QAbstractButton*>("onboarding.finish");
    ASSERT_NE(finish, nullptr);
    finish->click();
    EXPECT_FALSE(f.app->onboarding().isActive());
    EXPECT_FALSE(f.view->showsOnboarding());
    EXPECT_TRUE(f.view->isFading());
    ASSERT_TRUE(runUntil([&] { return !f.view->isFading(); }));
    EXPECT_EQ(f.view->splitFace()->graphicsEffect(), nullptr) << "fully shown";
    settle();
    EXPECT_EQ(f.opened, std::vector<bool>{true}) << "scans: launch scans on, the explanation now seen";
}

TEST(MainWindowView, UnderReducedMotionFinishingOnboardingShowsTheSplitViewAtOnce) {
    MotionPreferenceScope motion(true);
    WindowFixture f(false);
    f.view->show();
    settle();
    ASSERT_TRUE(f.view->showsOnboarding());
    f.app->onboarding().finish();
    EXPECT_FALSE(f.view->showsOnboarding());
    EXPECT_FALSE(f.view->isFading());
    EXPECT_EQ(f.view->splitFace()->graphicsEffect(), nullptr) << "fully shown in the same frame";
}

TEST(MainWindowView, TheActivationPolicyFollowsTheContentOnScreen) {
    WindowFixture f;
    f.presenter.setActivationPolicy(ActivationPolicy::accessory);
    f.view->show();
    EXPECT_EQ(f.presenter.activationPolicy(), ActivationPolicy::regular);
    f.view->hide();
    EXPECT_EQ(f.presenter.activationPolicy(), ActivationPolicy::accessory);
    f.view->show();
    EXPECT_EQ(f.presenter.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(f.opened.size(), 2u) << "each appearance of the split view opens the store";
}

TEST(MainWindowView, ATabSwitchThroughOpenScrollsTheNewScreenToTheGroup) {
    // Screens whose content has a tall top and the group card far below.
    std::vector<FocusScrollView*> views;
    WindowFixture* fixture = nullptr;
    auto factory = [&](const SidebarSelection& selection, const DetailContext& context) -> QWidget* {
        auto* view = new FocusScrollView(context.app.windowState());
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* top = new QLabel(QString::fromStdString(selection.rawValue()));
        top->setFixedHeight(900);
        layout->addWidget(top);
        auto* card = new QLabel("card");
        card->setFixedHeight(900);
        layout->addWidget(card);
        view->setContent(content);
        if (selection == SidebarSelection::ofTab(AppTab::space)) {
            view->registerAnchor("large-and-duplicate/dupes", card);
        }
        views.push_back(view);
        return view;
    };
    WindowFixture f(true, factory);
    fixture = &f;
    f.view->show();
    settle();
    ASSERT_EQ(views.size(), 1u);
    QPointer<FocusScrollView> overview(views.back());
    // The screen left must never take the focus meant for the new one.
    QObject::connect(views.back(), &FocusScrollView::focusConsumed, [] { ADD_FAILURE() << "the overview took it"; });

    f.app->windowState().open("large-and-duplicate", std::string("dupes"));
    EXPECT_EQ(f.shownSelection(), "tab:space");
    ASSERT_EQ(views.size(), 2u);
    FocusScrollView* space = views.back();
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(runUntil([&] { return !f.app->windowState().focus() && !space->isScrolling(); }));
    EXPECT_EQ(space->lastAnchor(), "large-and-duplicate/dupes");
    EXPECT_TRUE(space->lastAnchorFound());
    EXPECT_GT(space->verticalScrollBar()->value(), 0);
    discardLeftScreens();
    EXPECT_TRUE(overview.isNull()) << "the screen left is gone";
    (void)fixture;
}

// The real store: with onboarding done, launch scans on and a last scan
// stored, showing the split view runs one full scan, and the Cleanup badge
// moves from the last scan's figure to the live estimate.
TEST(MainWindowView, TheSplitViewRunsOneScanAndTheCleanupBadgeTurnsLive) {
    AppFixture fixture;
    auto settings = fixture.settings();
    settings.set(FirstRunGate::key, 5);
    Preferences(settings).setScansOnLaunch(true);
    LastScan last;
    last.cleanupFound = {2'000'000, false};
    last.save(settings);

    auto gate = std::make_shared<deruzev::test::Gate>();
    auto cache = std::make_shared<deruzev::test::FakeCleaner>();
    cache->moduleID = "cache";
    cache->gate = gate;
    cache->result = [](const duruzivoza::ScanProgressHandler&) {
        duruzivoza::ScanResult result;
        result.items.push_back(deruzev::test::item("a", duruzivoza::RiskTier::on, 12'345'678));
        return result;
    };
    std::atomic<int> scans{0};
    fixture.parts->makers = {{ScanModule::cache, [cache, &scans](const Preferences&) {
                                  ++scans;
                                  return std::shared_ptr<const duruzivoza::Cleaner>(cache);
                              }}};
    auto app = fixture.make();
    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.presenter = &presenter;
    MainWindowView view(*app, test::liveScene(), std::move(options));
    auto& model = view.sidebar()->list()->sidebarModel();
    auto cleanupBadge = [&] {
        return model.index(model.rowOf(SidebarSelection::ofTab(AppTab::cleanup)))
            .data(SidebarModel::BadgeRole)
            .toString()
            .toStdString();
    };
    EXPECT_EQ(cleanupBadge(), "2 MB");

    view.show();
    ASSERT_TRUE(runUntil([&] { return app->store().scan().isScanning(); }));
    EXPECT_EQ(cleanupBadge(), "2 MB") << "no module ready yet";
    gate->open();
    ASSERT_TRUE(runUntil([&] { return app->store().scan().hasScanned() && !app->store().scan().isScanning(); }));
    EXPECT_EQ(cleanupBadge(), "12.3 MB");
    view.hide();
    view.show();
    settle();
    EXPECT_EQ(scans.load(), 1) << "one full scan";
}
