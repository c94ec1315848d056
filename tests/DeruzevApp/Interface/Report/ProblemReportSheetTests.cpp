#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/FakeFileManager.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/ReportFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Report/ProblemReportSheet.h"
#include "Interface/Shell/ReportProblemButton.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/DeruzevCommands.h"
#include "Interface/Window/MainWindowView.h"
#include "Store/Report/ReportFile.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <fstream>

using namespace deruzev;
using namespace deruzev::test;

namespace {

struct SheetFixture {
    ReportFixture report;
    std::unique_ptr<CleanerStore> store =
        std::make_unique<CleanerStore>(quietParts([] { return CleanerStore::CleanerList{}; }));
    int dismissals = 0;
    std::unique_ptr<ProblemReportSheet> sheet;

    SheetFixture() {
        sheet = std::make_unique<ProblemReportSheet>(*store, report.parts(), [this] { ++dismissals; });
        sheet->show();
        settle();
    }

    void collect() {
        report.runJobs();
        settle();
    }
};

} // namespace

TEST(ProblemReportSheet, ThePreviewShowsTheFactsWhileCollectingAndSendWaitsForTheReport) {
    SheetFixture f;
    EXPECT_EQ(f.sheet->size(), QSize(ProblemReportSheet::sheetWidth, ProblemReportSheet::sheetHeight));
    const auto facts =
        "Deruzev: 1.2 (7)\nMemory helper: " + std::string(duruzivoza::name(f.store->memory().helperState()));
    EXPECT_EQ(f.sheet->preview()->text().toStdString(), facts + "\n\n" + duruzivoza::L("report.collecting"));
    EXPECT_FALSE(f.sheet->sendButton()->isEnabled());
    EXPECT_FALSE(f.sheet->status()->isVisible());
    EXPECT_EQ(f.sheet->dismissButton()->text(), qL("plan.cancel"));
    EXPECT_EQ(f.sheet->editor()->placeholderText(), qL("report.description.placeholder"));

    f.collect();
    EXPECT_EQ(f.sheet->preview()->text().toStdString(), facts + "\n\n--- Log, last 24 hours ---\n(empty)");
    EXPECT_TRUE(f.sheet->sendButton()->isEnabled());

    // The editor is the model's message, typed as it is.
    f.sheet->editor()->setPlainText(" It hangs. ");
    EXPECT_EQ(f.sheet->model().message(), QString(" It hangs. "));
}

TEST(ProblemReportSheet, TheStatusLineFollowsFailureThenRevealThenMailAndTheDismissLabelFollowsTheHandoff) {
    SheetFixture f;
    f.collect();
    f.sheet->sendButton()->click();
    f.collect();
    ASSERT_EQ(f.report.composer->drafts.size(), 1U);
    EXPECT_TRUE(f.sheet->status()->isVisible());
    EXPECT_EQ(f.sheet->status()->text(), qL("report.mail_opened"));
    EXPECT_EQ(f.sheet->dismissButton()->text(), qL("result.close"));

    // A failed write speaks in the failure colour, over the earlier draft.
    std::filesystem::remove_all(f.report.reportsFolder());
    std::ofstream(f.report.reportsFolder()) << "in the way";
    f.sheet->sendButton()->click();
    ASSERT_TRUE(f.sheet->model().failure());
    EXPECT_EQ(f.sheet->status()->text(), *f.sheet->model().failure());
    EXPECT_EQ(f.sheet->status()->palette().color(QPalette::WindowText), Brand::failure().current());
    EXPECT_EQ(f.sheet->dismissButton()->text(), qL("result.close"));

    // Without a mail program: revealed, with the address.
    std::filesystem::remove(f.report.reportsFolder());
    f.report.composer->available = false;
    f.sheet->sendButton()->click();
    EXPECT_FALSE(f.sheet->model().failure());
    EXPECT_EQ(f.sheet->status()->text(), QString::fromStdString(duruzivoza::L(
                                             "report.revealed", std::string(ProblemReportModel::supportAddress))));
    EXPECT_EQ(f.sheet->status()->palette().color(QPalette::WindowText), Brand::secondaryLabel().current());
    EXPECT_EQ(f.report.revealed->size(), 1U);

    f.sheet->dismissButton()->click();
    f.sheet->reject();
    EXPECT_EQ(f.dismissals, 2);
}

TEST(ProblemReportSheet, NewUserWithoutMailOrFileManagerTheStatusLineSaysWhereTheFileIs) {
    SheetFixture f;
    f.collect();
    f.report.composer->available = false;
    *f.report.fileManager = false;
    f.sheet->editor()->setPlainText("It hangs at 40%.");
    f.sheet->sendButton()->click();
    EXPECT_EQ(f.sheet->model().handoff(), ProblemReportModel::Handoff::saved);
    const auto file =
        f.report.reportsFolder() / ReportFile::name(std::chrono::system_clock::from_time_t(1'800'000'000));
    // The path is a left-to-right isolate, so a right-to-left sentence leaves it whole.
    EXPECT_EQ(f.sheet->status()->text(),
              QString::fromStdString(duruzivoza::L("report.saved", "\u2066" + file.string() + "\u2069",
                                                   std::string(ProblemReportModel::supportAddress))));
    EXPECT_TRUE(f.sheet->status()->isVisible());
    EXPECT_TRUE(f.sheet->status()->textInteractionFlags() & Qt::TextSelectableByMouse) << "the path can be copied";
    EXPECT_EQ(f.report.copied->size(), 1U);
    std::ifstream saved(file);
    std::string first;
    std::getline(saved, first);
    EXPECT_EQ(first, "--- Message ---");
    std::getline(saved, first);
    EXPECT_EQ(first, "It hangs at 40%.");
}

TEST(ProblemReportSheet, NewUserKeyboardEscapeAndCtrlWDismissIt) {
    SheetFixture f;
    f.sheet->activateWindow();
    QApplication::setActiveWindow(f.sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet.get(), 5000));
    f.sheet->editor()->setFocus();
    QTest::keyClick(f.sheet->editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(f.dismissals, 1) << "Ctrl+W, also while typing";
    QTest::keyClick(f.sheet->editor(), Qt::Key_Escape);
    EXPECT_EQ(f.dismissals, 2) << "Escape";
}

TEST(ProblemReportSheet, TheButtonIsEnabledOnlyWhileNoCleanupIsUnderWay) {
    AppFixture fixture;
    auto app = fixture.make();
    auto& store = app->store();
    ReportProblemButton button(store, app->windowState());
    EXPECT_TRUE(button.isEnabled());
    for (auto phase : {CleanupPhase{CleanupPhase::Review{}}, CleanupPhase{CleanupPhase::Running{}},
                       CleanupPhase{CleanupPhase::Finished{}}}) {
        store.cleanup().setCleanupPhaseForTesting(phase);
        EXPECT_FALSE(button.isEnabled());
    }
    store.cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    EXPECT_TRUE(button.isEnabled());
}

TEST(ProblemReportSheet, TheMenuItemWithTheWindowClosedOpensTheWindowWithTheSheet) {
    AppFixture fixture;
    fixture.settings().set("firstRunExplanationVersion", 5);
    fixture.settings().set(Preferences::Keys::scansOnLaunch, false);
    auto app = fixture.make();
    ReportFixture report;
    report.runsInline = true;
    auto scene = liveScene();
    scene.reportParts = report.maker();
    AppShell shell(*app, std::move(scene), AppShell::Options{false, [] {}, {}});
    shell.start(false);
    ASSERT_FALSE(shell.mainWindow().isVisible());

    shell.commands().report()->trigger();
    EXPECT_TRUE(app->windowState().isReportPresented());
    ProblemReportSheet* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
        auto* content = shell.mainWindow().content();
        sheet = content ? content->reportSheet() : nullptr;
        return shell.mainWindow().isVisible() && sheet != nullptr && sheet->isVisible();
    }));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(runUntil([&] { return sheet->model().report().has_value(); }));
    app->windowState().setIsReportPresented(false);
    shell.mainWindow().hide();
    settle();
}

TEST(ProblemReportSheet, TheMainWindowPresentsAFreshSheetWhileTheFlagIsUp) {
    AppFixture fixture;
    fixture.settings().set("firstRunExplanationVersion", 5);
    auto app = fixture.make();
    ReportFixture report;
    report.runsInline = true;
    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.openStore = [](bool) {};
    options.presenter = &presenter;
    auto scene = liveScene();
    scene.reportParts = report.maker();
    MainWindowView view(*app, scene, std::move(options));
    view.show();
    settle();
    EXPECT_FALSE(view.reportSheet());

    app->windowState().setIsReportPresented(true);
    auto* sheet = view.reportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(runUntil([&] { return sheet->model().report().has_value(); }));
    sheet->model().setMessage("first");

    sheet->dismissButton()->click();
    EXPECT_FALSE(app->windowState().isReportPresented());
    EXPECT_FALSE(view.reportSheet());

    app->windowState().setIsReportPresented(true);
    auto* fresh = view.reportSheet();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->model().message().isEmpty()) << "a fresh model";
    app->windowState().setIsReportPresented(false);
    settle();
}

TEST(ProblemReportOnBus, AFallbackShowsTheFileInTheFileManagerAndCopiesTheAddress) {
    if (!hasSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    FakeFileManagerOnBus fake;
    ASSERT_TRUE(fake.isRegistered());
    auto& manager = fake.manager;

    ReportFixture report;
    report.composer->available = false;
    auto parts = report.parts();
    auto live = ProblemReportSheet::desktopParts({}, duruzivoza::VolumeSource::live());
    parts.reveal = live.reveal;
    parts.copyText = live.copyText;
    auto store = std::make_unique<CleanerStore>(quietParts([] { return CleanerStore::CleanerList{}; }));
    ProblemReportModel model(std::move(parts));
    model.collect(*store);
    report.runJobs();
    ASSERT_TRUE(runUntil([&] { return model.report().has_value(); }));
    model.send();
    EXPECT_EQ(model.handoff(), ProblemReportModel::Handoff::revealed);
    ASSERT_TRUE(runUntil([&] { return !manager.shown.empty(); }));
    const auto file = report.reportsFolder() / ReportFile::name(std::chrono::system_clock::from_time_t(1'800'000'000));
    EXPECT_EQ(manager.shown.front(),
              QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromStdString(std::string(ProblemReportModel::supportAddress)));
}
