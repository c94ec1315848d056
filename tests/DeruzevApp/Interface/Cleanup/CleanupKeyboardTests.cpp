// A cleanup from review to result over real files: the real store, the real
// removal runner with a Trash under a temporary data folder, and the removal
// log; the sheet is worked with key events alone. And quitting while a run
// is held at a gate.
#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Interface/TrashedCachesFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Cleanup/CleanupSheet.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Window/AppScenes.h"
#include "Live/Live.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Measurement/VolumeProbe.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;
using duruzivoza::ScanResult;
namespace fs = std::filesystem;

namespace {

struct NotedReveal final : FileReveal {
    std::vector<fs::path> revealed;
    void reveal(const fs::path& item) override { revealed.push_back(item); }
};

// Every control the keyboard can reach on the sheet, without a name.
std::vector<std::string> unnamedControls(QWidget& sheet) {
    std::vector<std::string> unnamed;
    for (auto* widget : sheet.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&sheet) || !(widget->focusPolicy() & Qt::TabFocus)) {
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

void press(int key) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
}

std::size_t entriesIn(const fs::path& folder) {
    return fs::exists(folder) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})) : 0;
}

} // namespace

TEST(CleanupKeyboard, ALockedPlanIsTypedConfirmedFollowedAndClosedWithKeysAlone) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    ScopedVariable data("XDG_DATA_HOME", (folder / "data").string());
    auto parts = trashedCachesParts(folder, home);
    const auto log = parts.removalLog;
    auto reveal = std::make_shared<NotedReveal>();
    {
        CleanerStore store(parts);
        ASSERT_TRUE(scanToEnd(store));
        ASSERT_EQ(store.scan().modules()[0].items.size(), 2u);
        const auto locked = store.scan().modules()[0].items[0];
        store.selection().unlock(locked);
        store.selection().setSelectedItemIDsForTesting({"cache.locked", "cache.plain"});
        store.cleanup().planCleanup(store.scan().modules());
        const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
        ASSERT_NE(review, nullptr);
        ASSERT_EQ(review->plan.executable().size(), 2u);
        ASSERT_EQ(review->plan.lockedCount(), 1);

        CleanupSheet sheet(store, nullptr, reveal);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() != nullptr; }));
        ASSERT_NE(sheet.review(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(sheet.review()->confirmationField()->field()))
            << "focus starts in the field";
        EXPECT_EQ(unnamedControls(sheet), std::vector<std::string>{});

        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(duruzivoza::L("plan.confirm_word")));
        press(Qt::Key_Return); // ends editing, confirms nothing
        EXPECT_FALSE(store.cleanup().cleanupPhase().isRunning());
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(sheet.review()->cancelButton()));
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(sheet.review()->confirmButton()));
        press(Qt::Key_Space);
        ASSERT_TRUE(runUntil(
            [&] { return std::holds_alternative<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value); }));
        ASSERT_TRUE(
            runUntil([&] { return QApplication::focusWidget() == static_cast<QWidget*>(sheet.closeButton()); }));
        EXPECT_EQ(unnamedControls(sheet), std::vector<std::string>{});
        press(Qt::Key_Return); // Close is the default button
        EXPECT_TRUE(store.cleanup().cleanupPhase().isIdle());
    }
    EXPECT_FALSE(fs::exists(home / "caches/locked"));
    EXPECT_FALSE(fs::exists(home / "caches/plain"));
    EXPECT_TRUE(fs::exists(home / "keep.txt"));
    EXPECT_EQ(entriesIn(folder / "data/Trash/files"), 2u);
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 2u);
}

namespace {

// The real runner, held at a gate before it starts.
struct HeldRealRunner final : duruzivoza::RemovalRunning {
    std::shared_ptr<const duruzivoza::RemovalRunning> inner;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    mutable std::atomic<bool> returned{false};

    duruzivoza::RemovalRunResult run(const duruzivoza::RemovalPlan& plan,
                                     const ProgressHandler& reporting) const override {
        reporting(duruzivoza::RemovalProgress{"held", 0, plan.pathCount()});
        gate->pass({});
        auto result = inner->run(plan, reporting);
        returned = true;
        return result;
    }
};

} // namespace

TEST(CleanupKeyboard, QuittingDuringAHeldRunAsksAndQuitsOnlyAfterTheRunnerReturns) {
    AppFixture fixture;
    ScopedVariable data("XDG_DATA_HOME", (fixture.folder / "data").string());
    const auto home = fixture.folder.folder("home");
    fixture.folder.write("home/a", "aaaa");
    fixture.folder.write("home/b", "bb");
    auto held = std::make_shared<HeldRealRunner>();
    held->inner = CompositionSteps::removalRunner(*fixture.parts);
    auto factories = fixture.factories();
    factories.runner = [held] { return std::shared_ptr<const duruzivoza::RemovalRunning>(held); };
    auto app = std::make_unique<DeruzevApp>(factories);

    int quits = 0;
    bool returnedAtQuit = false;
    std::vector<AppShell::RunningQuestion> asked;
    AppShell shell(*app, liveScene(),
                   AppShell::Options{false,
                                     [&] {
                                         ++quits;
                                         returnedAtQuit = held->returned;
                                     },
                                     [&](AppShell::RunningQuestion question) {
                                         asked.push_back(question);
                                         return true;
                                     }});
    shell.start(true);
    auto& store = app->store();
    auto a = item("a", RiskTier::on, 4);
    a.path = home / "a";
    a.scanIdentities = {*duruzivoza::ScanIdentityProbe::examine(home / "a")};
    auto b = item("b", RiskTier::on, 2);
    b.path = home / "b";
    b.scanIdentities = {*duruzivoza::ScanIdentityProbe::examine(home / "b")};
    store.selection().setSelectedItemIDsForTesting({"a", "b"});
    store.cleanup().plan({a, b});
    store.cleanup().confirmCleanup("");
    ASSERT_TRUE(store.cleanup().cleanupPhase().isRunning());

    shell.mainWindow().close(); // without a tray, closing quits
    EXPECT_EQ(asked, std::vector{AppShell::RunningQuestion::quit});
    EXPECT_TRUE(shell.isWaitingToQuit());
    settle();
    EXPECT_EQ(quits, 0) << "never while the runner is held";

    held->gate->open();
    ASSERT_TRUE(runUntil([&] { return quits == 1; }));
    EXPECT_TRUE(returnedAtQuit);
    const auto days = fixture.parts->removalLog->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 2u) << "every removal logged";
    EXPECT_FALSE(fs::exists(home / "a"));
    EXPECT_FALSE(fs::exists(home / "b"));
}
