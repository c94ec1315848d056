#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Maintenance/MaintenanceTabView.h"
#include "Interface/Window/DetailScreens.h"
#include "Modules/Maintenance/OtherPlatform/MaintenanceTools.h"
#include "Services/Commands/CommandError.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>
#include <condition_variable>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::MaintenanceOutcome;
using duruzivoza::MaintenanceRunner;
using duruzivoza::test::TemporaryFolder;
using Task = duruzivoza::MaintenanceTask;
namespace fs = std::filesystem;

namespace {

// Every program "runs" until the test lets it go (one permit per program);
// the administrator batch prints both markers; the preview tool fails.
class HeldCommands final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const fs::path& executable, const std::vector<std::string>&,
                                  std::stop_token stop) const override {
        std::unique_lock guard(mutex_);
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(mutex_);
            changed_.notify_all();
        });
        changed_.wait(guard, [&] { return permits_ > 0 || stop.stop_requested(); });
        if (stop.stop_requested()) {
            throw duruzivoza::CommandError::failed(executable.filename().native(), 137, "stopped");
        }
        --permits_;
        if (executable.filename() == "qlmanage") {
            throw duruzivoza::CommandError::failed("qlmanage", 1, "no");
        }
        duruzivoza::CommandOutput output;
        output.standardOutput = "dns-cache\nspotlight-index\n";
        return output;
    }

    void release(int count) {
        std::lock_guard guard(mutex_);
        permits_ += count;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int permits_ = 0;
};

class MaintenanceTabTest : public ::testing::Test {
protected:
    MaintenanceTabTest() {
        // The font tool is missing: that task is skipped.
        auto runner = std::make_unique<MaintenanceRunner>(
            held, duruzivoza::BrokenPreferences(home.path()), nullptr, [] { return false; }, "/",
            [](const fs::path& tool) { return tool.filename() != "atsutil"; }, duruzivoza::MaintenanceLinux{},
            duruzivoza::MaintenanceTools::table());
        model = std::make_unique<MaintenanceModel>(std::move(runner), defaults);
    }

    void choose(const std::set<Task>& tasks) {
        for (const auto task : duruzivoza::allCases(std::type_identity<Task>{})) {
            model->setSelected(tasks.contains(task), task);
        }
    }

    TemporaryFolder home;
    TemporaryFolder settings;
    UserDefaults defaults{settings.path()};
    std::shared_ptr<HeldCommands> held = std::make_shared<HeldCommands>();
    std::unique_ptr<MaintenanceModel> model;
    ModuleFixture fixture;
    test::FakeTimers timers;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(std::chrono::hours(500'000));
    ActivityClock clock{timers, [this] { return now; }};
};

TEST_F(MaintenanceTabTest, ListsTheSevenTasksWithTheirLocksAndTheStartButtonFollowsTheChoice) {
    MaintenanceTabView view(fixture.store, *model, clock);
    EXPECT_EQ(view.dividerCount(), 6);
    for (const auto task : duruzivoza::allCases(std::type_identity<Task>{})) {
        EXPECT_EQ(view.row(task)->hasLockMark(), duruzivoza::needsAdministrator(task));
        // Before any run only a task that cannot run here says something: why.
        if (task == Task::fontCache) {
            ASSERT_TRUE(view.row(task)->outcomeText());
            EXPECT_EQ(*view.row(task)->outcomeText(), qtText(*model->unavailability(task)->text()));
            EXPECT_EQ(view.row(task)->outcomeColour(), Brand::secondaryLabel().current());
        } else {
            EXPECT_FALSE(view.row(task)->outcomeText()) << duruzivoza::rawValue(task);
        }
    }
    struct Case {
        const char* name;
        std::set<Task> chosen;
        bool enabled, adminNote;
    };
    for (const auto& c : std::vector<Case>{
             {"the default", {Task::dnsCache, Task::quickLook, Task::brokenPreferences}, true, true},
             {"nothing", {}, false, false},
             {"no administrator task", {Task::quickLook, Task::fontCache}, true, false},
             {"the index alone", {Task::spotlightIndex}, true, true},
         }) {
        choose(c.chosen);
        EXPECT_EQ(view.startButton()->text(), qtText(L("maintenance.start", static_cast<int>(c.chosen.size()))))
            << c.name;
        EXPECT_EQ(view.startButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(view.adminNoteShown(), c.adminNote) << c.name;
        EXPECT_TRUE(view.statusText().isEmpty()) << c.name << ": never run, no status";
        for (const auto task : duruzivoza::allCases(std::type_identity<Task>{})) {
            EXPECT_EQ(view.row(task)->checkbox()->isChecked(), c.chosen.contains(task)) << c.name;
        }
    }
}

TEST_F(MaintenanceTabTest, OneClickOnTheRowOrItsBoxTogglesOnceAndSpaceTurnsTheBox) {
    MaintenanceTabView view(fixture.store, *model, clock);
    view.resize(900, 900);
    view.show();
    auto* row = view.row(Task::fontCache);
    ASSERT_FALSE(model->selected().contains(Task::fontCache));
    // On the box itself: the row takes the click.
    auto* box = row->checkbox();
    QTest::mouseClick(row, Qt::LeftButton, {}, box->geometry().center());
    EXPECT_TRUE(model->selected().contains(Task::fontCache));
    EXPECT_TRUE(box->isChecked());
    // Anywhere else on the row.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    EXPECT_FALSE(model->selected().contains(Task::fontCache));
    // The box takes focus; Space turns it once.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(model->selected().contains(Task::fontCache));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(MaintenanceTabTest, ARunShowsItsProgressThenTheOutcomesAndTheAgeOfTheRun) {
    choose({Task::dnsCache, Task::quickLook, Task::spotlightIndex, Task::fontCache});
    MaintenanceTabView view(fixture.store, *model, clock);
    view.startButton()->click();
    ASSERT_TRUE(test::runUntil([&] { return model->running().contains(Task::dnsCache); }));
    // Both administrator tasks run together; the first of them is named.
    EXPECT_EQ(view.statusText(), qtText(L("maintenance.progress", 0, 4)) + QStringLiteral(" \u00B7 ") +
                                     qtText(duruzivoza::title(Task::dnsCache)));
    EXPECT_FALSE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.adminNoteShown());
    EXPECT_FALSE(view.row(Task::fontCache)->checkbox()->isEnabled());
    view.resize(900, 900);
    view.show();
    auto* idle = view.row(Task::launchServices);
    QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(idle->width() - 4, idle->height() / 2));
    EXPECT_FALSE(model->selected().contains(Task::launchServices)) << "no change of choice during a run";

    held->release(1); // the administrator batch
    ASSERT_TRUE(test::runUntil([&] { return model->completedCount() == 2 && !model->running().empty(); }));
    EXPECT_EQ(view.statusText(), qtText(L("maintenance.progress", 2, 4)) + QStringLiteral(" \u00B7 ") +
                                     qtText(duruzivoza::title(Task::quickLook)));

    held->release(10);
    ASSERT_TRUE(test::runUntil([&] { return !model->isRunning(); }));
    const auto age =
        RelativeAge::text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*model->lastRun()), now);
    EXPECT_EQ(view.statusText(), qtText(L("maintenance.last_run", age)));
    EXPECT_TRUE(view.startButton()->isEnabled());
    EXPECT_TRUE(view.adminNoteShown());

    // Each outcome in its colour; a done without a text reads "done".
    std::set<MaintenanceOutcome::Kind> kinds;
    for (const auto& [task, outcome] : model->outcomes()) {
        kinds.insert(outcome.kind());
        const auto* row = view.row(task);
        ASSERT_TRUE(row->outcomeText()) << duruzivoza::rawValue(task);
        switch (outcome.kind()) {
        case MaintenanceOutcome::Kind::done:
            EXPECT_EQ(row->outcomeColour(), Brand::accent().current());
            EXPECT_EQ(*row->outcomeText(),
                      outcome.text() ? qtText(*outcome.text()) : qtText(L("maintenance.outcome.done")));
            break;
        case MaintenanceOutcome::Kind::skipped:
            EXPECT_EQ(row->outcomeColour(), Brand::secondaryLabel().current());
            EXPECT_EQ(*row->outcomeText(), qtText(*outcome.text()));
            break;
        case MaintenanceOutcome::Kind::failed:
            EXPECT_EQ(row->outcomeColour(), Brand::failure().current());
            EXPECT_EQ(*row->outcomeText(), qtText(*outcome.text()));
            break;
        }
    }
    EXPECT_EQ(kinds.size(), 3u) << "done, skipped and failed all shown";
    EXPECT_EQ(model->outcomes().at(Task::dnsCache), MaintenanceOutcome::done());
    EXPECT_EQ(*view.row(Task::dnsCache)->outcomeText(), qtText(L("maintenance.outcome.done")));

    // Deselected after the run: the outcome stays, the count goes down.
    model->setSelected(false, Task::fontCache);
    EXPECT_TRUE(view.row(Task::fontCache)->outcomeText());
    EXPECT_EQ(view.startButton()->text(), qtText(L("maintenance.start", 3)));
}

TEST_F(MaintenanceTabTest, TheMaintenanceTabIsTheDetailScreenOfItsSelection) {
    DetailScreenParts parts{.clock = clock};
    parts.store = &fixture.store;
    parts.windowState = &fixture.windowState;
    std::unique_ptr<QWidget> without(makeDetailScreen(SidebarSelection::ofTab(AppTab::maintenance), parts));
    EXPECT_EQ(dynamic_cast<MaintenanceTabView*>(without.get()), nullptr);
    parts.maintenance = [this] { return model.get(); };
    std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::ofTab(AppTab::maintenance), parts));
    EXPECT_NE(dynamic_cast<MaintenanceTabView*>(screen.get()), nullptr);
}

TEST_F(MaintenanceTabTest, RunningLineWithoutARunningTaskIsTheCountAlone) {
    choose({Task::quickLook});
    EXPECT_EQ(MaintenanceTabView::runningLine(*model, MaintenanceTabView::chosen(*model)),
              qtText(L("maintenance.progress", 0, 1)));
    choose({Task::fontCache, Task::dnsCache, Task::quickLook});
    EXPECT_EQ(MaintenanceTabView::chosen(*model),
              (std::vector<Task>{Task::dnsCache, Task::quickLook, Task::fontCache}));
}

} // namespace
