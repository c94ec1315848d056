#include "DeruzevApp/Support/EventLoop.h"
#include "Live/Live.h"
#include "Modules/Maintenance/OtherPlatform/MaintenanceTools.h"
#include "Services/Commands/CommandError.h"
#include "Store/Maintenance/MaintenanceModel.h"
#include "Store/Sessions/LastScan.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::MaintenanceOutcome;
using duruzivoza::MaintenanceRunner;
using duruzivoza::MaintenanceTask;
using duruzivoza::test::TemporaryFolder;
using Task = MaintenanceTask;
using Date = MaintenanceModel::Date;

// Every program "runs" until the test lets it go (one permit per program) or
// the run is stopped; the elevated batch prints both markers.
class HeldCommands final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const fs::path& executable, const std::vector<std::string>&,
                                  std::stop_token stop) const override {
        std::unique_lock guard(mutex_);
        ++started_;
        changed_.notify_all();
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(mutex_);
            changed_.notify_all();
        });
        changed_.wait(guard, [&] { return permits_ > 0 || stop.stop_requested(); });
        if (stop.stop_requested()) {
            throw duruzivoza::CommandError::failed(executable.filename().native(), 137, "stopped");
        }
        --permits_;
        duruzivoza::CommandOutput output;
        output.standardOutput = "dns-cache\nspotlight-index\n";
        return output;
    }

    void release(int count) {
        std::lock_guard guard(mutex_);
        permits_ += count;
        changed_.notify_all();
    }

    int started() const {
        std::lock_guard guard(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int permits_ = 0;
    mutable int started_ = 0;
};

class MaintenanceModelTest : public ::testing::Test {
protected:
    std::unique_ptr<MaintenanceRunner> runner(
        std::shared_ptr<const duruzivoza::CommandRunning> commands, fs::path systemRoot = "/",
        MaintenanceRunner::ToolCheck toolExists = [](const fs::path&) { return true; }) {
        return std::make_unique<MaintenanceRunner>(
            std::move(commands), duruzivoza::BrokenPreferences(home.path()), nullptr, [] { return false; },
            std::move(systemRoot), std::move(toolExists), duruzivoza::MaintenanceLinux{},
            duruzivoza::MaintenanceTools::table());
    }

    std::unique_ptr<MaintenanceModel> model(std::shared_ptr<const duruzivoza::CommandRunning> commands = nullptr) {
        if (!commands) {
            commands = held;
        }
        return std::make_unique<MaintenanceModel>(runner(std::move(commands)), defaults, [this] { return now; });
    }

    static std::set<Task> defaultTasks() { return {Task::dnsCache, Task::quickLook, Task::brokenPreferences}; }

    TemporaryFolder home;
    TemporaryFolder settings;
    UserDefaults defaults{settings.path()};
    std::shared_ptr<HeldCommands> held = std::make_shared<HeldCommands>();
    Date now = Date(std::chrono::seconds(1'700'000'000));
};

TEST_F(MaintenanceModelTest, ReadsTheStoredChoiceAndLastRun) {
    struct Case {
        const char* name;
        std::optional<QVariant> selection;
        std::set<Task> selected;
    };
    for (const auto& c : std::vector<Case>{
             {"missing", std::nullopt, defaultTasks()},
             {"empty list", QVariant(QStringList{}), {}},
             {"a text", QVariant(QString("font-cache")), defaultTasks()},
             {"a number", QVariant(3), defaultTasks()},
             {"a list with a number", QVariant(QVariantList{QString("font-cache"), 4}), defaultTasks()},
             {"unknown and repeated ids",
              QVariant(QStringList{"font-cache", "Dns-Cache", "nothing", "dns-cache", "dns-cache"}),
              {Task::fontCache, Task::dnsCache}},
         }) {
        defaults.remove(MaintenanceModel::selectionKey);
        if (c.selection) {
            defaults.set(MaintenanceModel::selectionKey, *c.selection);
        }
        EXPECT_EQ(model()->selected(), c.selected) << c.name;
        EXPECT_EQ(defaults.object(MaintenanceModel::selectionKey), c.selection) << c.name << ": nothing written";
    }

    struct LastRunCase {
        std::optional<QVariant> stored;
        std::optional<Date> lastRun;
    };
    // 2001-01-01 UTC is 978307200 seconds after 1970-01-01.
    for (const auto& c : std::vector<LastRunCase>{
             {std::nullopt, std::nullopt},
             {QVariant(0.0), Date(std::chrono::seconds(978'307'200))},
             {QVariant(100.25), Date(std::chrono::microseconds(978'307'300'250'000))},
             {QVariant(qint64(-1)), Date(std::chrono::seconds(978'307'199))},
             {QVariant(QString("100")), std::nullopt},
             {QVariant(true), std::nullopt},
             {QVariant(QVariantList{100}), std::nullopt},
         }) {
        defaults.remove(MaintenanceModel::lastRunKey);
        if (c.stored) {
            defaults.set(MaintenanceModel::lastRunKey, *c.stored);
        }
        const auto read = model()->lastRun();
        EXPECT_EQ(read, c.lastRun) << (c.stored ? c.stored->toString().toStdString() : "missing");
        EXPECT_EQ(defaults.object(MaintenanceModel::lastRunKey), c.stored);
    }
}

TEST_F(MaintenanceModelTest, ChoosingStoresTheWholeSelectionSorted) {
    auto maintenance = model();
    maintenance->setSelected(true, Task::launchServices);
    EXPECT_EQ(defaults.stringArray(MaintenanceModel::selectionKey),
              (QStringList{"broken-preferences", "dns-cache", "launch-services", "quick-look"}));

    // Choosing a task already chosen still writes the key.
    defaults.remove(MaintenanceModel::selectionKey);
    int changes = 0;
    QObject::connect(maintenance.get(), &MaintenanceModel::changed, [&] { ++changes; });
    maintenance->setSelected(true, Task::dnsCache);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(defaults.stringArray(MaintenanceModel::selectionKey),
              (QStringList{"broken-preferences", "dns-cache", "launch-services", "quick-look"}));

    for (Task task : duruzivoza::allCases<Task>()) {
        maintenance->setSelected(false, task);
    }
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(defaults.stringArray(MaintenanceModel::selectionKey), QStringList{});
    EXPECT_TRUE(model()->selected().empty()) << "an empty choice is kept as such";
}

TEST_F(MaintenanceModelTest, StartDoesNothingWithoutAChoiceOrDuringARun) {
    auto maintenance = model();
    for (Task task : defaultTasks()) {
        maintenance->setSelected(false, task);
    }
    maintenance->start();
    EXPECT_FALSE(maintenance->isRunning());
    test::settle();
    EXPECT_EQ(held->started(), 0);

    maintenance->setSelected(true, Task::quickLook);
    maintenance->start();
    EXPECT_TRUE(maintenance->isRunning());
    ASSERT_TRUE(test::runUntil([&] { return held->started() == 1 && maintenance->running().size() == 1; }));
    int changes = 0;
    QObject::connect(maintenance.get(), &MaintenanceModel::changed, [&] { ++changes; });
    maintenance->start();
    EXPECT_EQ(changes, 0);
    held->release(2);
    ASSERT_TRUE(test::runUntil([&] { return !maintenance->isRunning(); }));
    EXPECT_EQ(held->started(), 2) << "the two steps of one task, run once";
}

TEST_F(MaintenanceModelTest, ARunReportsTaskByTaskAndFinishesLast) {
    defaults.set(MaintenanceModel::lastRunKey, 5.0);
    auto maintenance = model();
    maintenance->setSelected(true, Task::spotlightIndex);
    maintenance->setSelected(false, Task::brokenPreferences);

    struct Seen {
        bool isRunning;
        std::set<Task> running;
        std::size_t outcomes;
    };
    std::vector<Seen> seen;
    QObject::connect(maintenance.get(), &MaintenanceModel::changed, [&] {
        seen.push_back({maintenance->isRunning(), maintenance->running(), maintenance->outcomes().size()});
    });

    maintenance->start();
    // Both administrator tasks run together, under one prompt.
    // The report comes before the worker reaches the command: wait for both.
    ASSERT_TRUE(test::runUntil([&] {
        return maintenance->running() == std::set<Task>{Task::dnsCache, Task::spotlightIndex} && held->started() >= 1;
    }));
    EXPECT_EQ(held->started(), 1);
    held->release(1);
    ASSERT_TRUE(test::runUntil([&] { return maintenance->running() == std::set<Task>{Task::quickLook}; }));
    EXPECT_EQ(maintenance->completedCount(), 2);
    held->release(2);
    ASSERT_TRUE(test::runUntil([&] { return !maintenance->isRunning(); }));
    test::settle();

    ASSERT_FALSE(seen.empty());
    const auto finished = std::ranges::find_if(seen, [](const Seen& s) { return !s.isRunning; });
    ASSERT_NE(finished, seen.end());
    // Every report of the run came before its finish.
    for (auto after = finished; after != seen.end(); ++after) {
        EXPECT_FALSE(after->isRunning);
        EXPECT_TRUE(after->running.empty());
        EXPECT_EQ(after->outcomes, 3u);
    }
    ASSERT_NE(finished, seen.begin());
    EXPECT_EQ(std::prev(finished)->outcomes, 3u);
    EXPECT_EQ(maintenance->outcomes().at(Task::quickLook), MaintenanceOutcome::done());
    EXPECT_EQ(maintenance->completedCount(), 3);
    EXPECT_EQ(maintenance->lastRun(), now);
    EXPECT_EQ(defaults.object(MaintenanceModel::lastRunKey), QVariant(1'700'000'000.0 - LastScan::referenceDateOffset));

    // Unticking keeps the outcome but stops counting it.
    maintenance->setSelected(false, Task::quickLook);
    EXPECT_TRUE(maintenance->outcomes().contains(Task::quickLook));
    EXPECT_EQ(maintenance->completedCount(), 2);

    // The next run clears every outcome before any task starts.
    maintenance->setSelected(false, Task::dnsCache);
    maintenance->setSelected(false, Task::spotlightIndex);
    maintenance->setSelected(true, Task::fontCache);
    maintenance->start();
    EXPECT_TRUE(maintenance->outcomes().empty());
    EXPECT_EQ(maintenance->completedCount(), 0);
    held->release(10);
    ASSERT_TRUE(test::runUntil([&] { return !maintenance->isRunning(); }));
    EXPECT_EQ(maintenance->outcomes().size(), 1u);
}

TEST_F(MaintenanceModelTest, EveryChosenTaskGetsItsOutcomeOnAnEmptySystem) {
    TemporaryFolder systemRoot;
    auto maintenance = std::make_unique<MaintenanceModel>(
        runner(duruzivoza::Live::commandRunner(), systemRoot.path(), MaintenanceRunner::isExecutableFile), defaults,
        [this] { return now; });
    for (Task task : duruzivoza::allCases<Task>()) {
        maintenance->setSelected(true, task);
    }
    maintenance->start();
    ASSERT_TRUE(test::runUntil([&] { return !maintenance->isRunning(); }));
    EXPECT_EQ(maintenance->outcomes().size(), 7u);
    EXPECT_EQ(maintenance->completedCount(), 7);
    EXPECT_EQ(maintenance->outcomes().at(Task::brokenPreferences).kind(), MaintenanceOutcome::Kind::done);
    EXPECT_EQ(maintenance->outcomes().at(Task::fontCache).kind(), MaintenanceOutcome::Kind::skipped);
    maintenance.reset();

    EXPECT_EQ(model()->lastRun(), now) << "a later model reads the last run back";
}

TEST_F(MaintenanceModelTest, QuittingDuringARunStopsItsCommandsAndKeepsTheLastRun) {
    // The quick look tool of this system root runs until it is killed.
    TemporaryFolder systemRoot;
    fs::create_directories(systemRoot.path() / "usr/bin");
    const fs::path tool = systemRoot.path() / "usr/bin/qlmanage";
    std::ofstream(tool) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(tool, fs::perms::owner_all);
    defaults.set(MaintenanceModel::lastRunKey, 5.0);

    auto maintenance = std::make_unique<MaintenanceModel>(
        runner(duruzivoza::Live::commandRunner(), systemRoot.path(), MaintenanceRunner::isExecutableFile), defaults,
        [this] { return now; });
    for (Task task : defaultTasks()) {
        maintenance->setSelected(false, task);
    }
    maintenance->setSelected(true, Task::quickLook);
    maintenance->start();
    ASSERT_TRUE(test::runUntil([&] { return maintenance->running().contains(Task::quickLook); }));
    maintenance.reset();
    test::settle();
    EXPECT_EQ(defaults.object(MaintenanceModel::lastRunKey), QVariant(5.0));
}

TEST_F(MaintenanceModelTest, NewUserPreselectionLeavesOutWhatCannotRunHereAndSaysWhy) {
    TemporaryFolder systemRoot;
    TemporaryFolder cache;
    bool resolverRuns = false;
    duruzivoza::MaintenanceLinux onLinux;
    onLinux.enabled = true;
    onLinux.dataHome = home.path() / ".local/share";
    onLinux.configHome = home.path() / ".config";
    onLinux.cacheHome = cache.path();
    onLinux.serviceRuns = [&](std::string_view service) { return resolverRuns && service == "systemd-resolved"; };
    auto make = [&] {
        return std::make_unique<MaintenanceModel>(std::make_unique<MaintenanceRunner>(
                                                      held, duruzivoza::BrokenPreferences(home.path()), nullptr,
                                                      [] { return false; }, systemRoot.path(),
                                                      MaintenanceRunner::isExecutableFile, onLinux),
                                                  defaults, [this] { return now; });
    };

    // No name cache runs on this system: the DNS task is offered, not chosen,
    // and says which service it would need.
    auto fresh = make();
    EXPECT_EQ(fresh->selected(), (std::set<Task>{Task::quickLook, Task::brokenPreferences}));
    const auto dns = fresh->unavailability(Task::dnsCache);
    ASSERT_TRUE(dns);
    EXPECT_EQ(dns->kind(), MaintenanceOutcome::Kind::skipped);
    EXPECT_NE(dns->text().value_or("").find("systemd-resolved"), std::string::npos) << dns->text().value_or("");
    EXPECT_FALSE(fresh->unavailability(Task::quickLook)) << "thumbnails are emptied without a program";
    EXPECT_FALSE(fresh->unavailability(Task::brokenPreferences));
    EXPECT_TRUE(fresh->unavailability(Task::networkStores)) << "nothing here writes those files";
    EXPECT_EQ(defaults.object(MaintenanceModel::selectionKey), std::nullopt) << "reading writes nothing";

    // A choice the user made stays as made, even of a task that cannot run.
    fresh->setSelected(true, Task::dnsCache);
    EXPECT_TRUE(make()->selected().contains(Task::dnsCache));

    // With the resolver running and its program there, the task is chosen
    // for a first use again.
    defaults.remove(MaintenanceModel::selectionKey);
    fs::create_directories(systemRoot.path() / "usr/bin");
    const fs::path resolvectl = systemRoot.path() / "usr/bin/resolvectl";
    std::ofstream(resolvectl) << "#!/bin/sh\n";
    fs::permissions(resolvectl, fs::perms::owner_all);
    resolverRuns = true;
    auto later = make();
    EXPECT_FALSE(later->unavailability(Task::dnsCache));
    EXPECT_EQ(later->selected(), defaultTasks());
}

} // namespace
} // namespace deruzev
