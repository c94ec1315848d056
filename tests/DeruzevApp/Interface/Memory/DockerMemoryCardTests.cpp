#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "Interface/Design/ConfirmingButton.h"
#include "Interface/Frame/Workspace.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Modules/Docker/RealEngine.h"
#include "Store/Memory/DockerMemoryWatch.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::DockerMemory;
using duruzivoza::MemoryHolder;
using std::chrono::milliseconds;

namespace {

constexpr std::int64_t GiB = std::int64_t{1} << 30;

DockerMemory reading(std::int64_t allocated, std::int64_t used, std::int64_t running = 1) {
    DockerMemory memory;
    memory.allocatedBytes = allocated;
    memory.containersUsedBytes = used;
    memory.runningContainers = running;
    return memory;
}

// A reader whose answers the test hands out one by one, in any order.
struct ScriptedReader {
    std::mutex mutex;
    std::deque<std::shared_ptr<std::promise<DockerMemory>>> asked;
    int calls = 0;

    DockerMemoryWatch::Reader reader() {
        return [this] {
            auto promise = std::make_shared<std::promise<DockerMemory>>();
            std::lock_guard lock(mutex);
            ++calls;
            asked.push_back(promise);
            return promise->get_future();
        };
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::shared_ptr<std::promise<DockerMemory>> take(std::size_t index) {
        std::lock_guard lock(mutex);
        return asked.at(index);
    }
    ~ScriptedReader() {
        for (auto& promise : asked) {
            try {
                promise->set_exception(std::make_exception_ptr(std::runtime_error("gone")));
            } catch (const std::future_error&) {
            }
        }
    }
};

MemoryHolder engineHolder(std::int64_t footprint, bool canSignal = true) {
    MemoryHolder holder;
    holder.id = "/opt/Docker.app";
    holder.name = "Docker";
    holder.bundlePath = "/opt/Docker.app";
    duruzivoza::RunningProcess process;
    process.pid = 77;
    process.footprintBytes = footprint;
    process.canSignal = canSignal;
    holder.processes.push_back(process);
    return holder;
}

int linesOf(const duruzivoza::test::LogCapture& log, const std::string& message) {
    int count = 0;
    for (const auto& entry : log.entries("memory")) {
        count += entry.message == message ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(DockerMemoryWatch, ReadsAtOnceThenEverySixtySecondsWhileRunning) {
    ScriptedReader script;
    FakeTimers timers;
    DockerMemoryWatch watch(script.reader(), timers);
    watch.run();
    ASSERT_TRUE(runUntil([&] { return script.callCount() == 1; }));
    script.take(0)->set_value(reading(8 * GiB, GiB));
    ASSERT_TRUE(runUntil([&] { return watch.memory().has_value(); }));
    timers.advanceTo(milliseconds(59'999));
    settle();
    EXPECT_EQ(script.callCount(), 1);
    timers.advanceTo(milliseconds(60'000));
    ASSERT_TRUE(runUntil([&] { return script.callCount() == 2; }));
    script.take(1)->set_value(reading(8 * GiB, GiB));
    settle();
    // Stopped, nothing more is read; run again reads at once.
    watch.stop();
    timers.advanceTo(milliseconds(200'000));
    settle();
    EXPECT_EQ(script.callCount(), 2);
    watch.run();
    EXPECT_TRUE(runUntil([&] { return script.callCount() == 3; }));
    script.take(2)->set_value(reading(8 * GiB, GiB));
    settle();
}

TEST(DockerMemoryWatch, AFailureIsLoggedOnceUntilASuccessIntervenes) {
    duruzivoza::test::LogCapture log;
    ScriptedReader script;
    FakeTimers timers;
    DockerMemoryWatch watch(script.reader(), timers);
    QSignalSpy changes(&watch, &DockerMemoryWatch::memoryChanged);
    auto answer = [&](std::size_t index, std::optional<DockerMemory> value) {
        bool done = false;
        watch.load([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return script.callCount() == static_cast<int>(index) + 1; }));
        if (value) {
            script.take(index)->set_value(*value);
        } else {
            script.take(index)->set_exception(std::make_exception_ptr(std::runtime_error("engine not reachable")));
        }
        ASSERT_TRUE(runUntil([&] { return done; }));
    };
    answer(0, std::nullopt);
    answer(1, std::nullopt);
    EXPECT_EQ(linesOf(log, "docker memory not read: engine not reachable"), 1);
    EXPECT_EQ(changes.count(), 0); // absent stays absent
    answer(2, reading(8 * GiB, GiB));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(watch.lastFailure().has_value());
    answer(3, reading(8 * GiB, GiB)); // equal: no signal
    EXPECT_EQ(changes.count(), 1);
    answer(4, std::nullopt);
    EXPECT_EQ(linesOf(log, "docker memory not read: engine not reachable"), 2);
    EXPECT_FALSE(watch.memory().has_value());
    EXPECT_EQ(changes.count(), 2);
}

TEST(DockerMemoryWatch, AnOlderReadingNeverReplacesANewerOne) {
    ScriptedReader script;
    FakeTimers timers;
    DockerMemoryWatch watch(script.reader(), timers);
    int landed = 0;
    watch.load([&] { ++landed; });
    watch.load([&] { ++landed; });
    ASSERT_TRUE(runUntil([&] { return script.callCount() == 2; }));
    // The newer request's answer lands first; the older one is then dropped.
    script.take(1)->set_value(reading(8 * GiB, 2 * GiB));
    ASSERT_TRUE(runUntil([&] { return landed == 1; }));
    EXPECT_EQ(watch.memory()->containersUsedBytes, 2 * GiB);
    script.take(0)->set_value(reading(8 * GiB, 1 * GiB));
    ASSERT_TRUE(runUntil([&] { return landed == 2; }));
    EXPECT_EQ(watch.memory()->containersUsedBytes, 2 * GiB);
}

TEST(DockerMemoryCard, FiguresAdviceAndControlsFollowTheReadingAndHolder) {
    GroupFixture fixture({});
    FakeTimers timers;
    int reloads = 0;
    DockerMemoryCard card(
        fixture.store, [&] { ++reloads; }, timers);
    // Fine: no advice.
    card.setReading(reading(4 * GiB, GiB), std::nullopt);
    EXPECT_EQ(card.adviceLines(), QStringList{QString::fromStdString(duruzivoza::L("docker.memory.fine"))});
    EXPECT_EQ(card.figureLabels().size(), 2);
    EXPECT_FALSE(card.showsRestartButton());
    EXPECT_FALSE(card.showsWarning());
    // A large limit without a holder: the lower-limit advice only.
    card.setReading(reading(16 * GiB, GiB), std::nullopt);
    ASSERT_EQ(card.adviceLines().size(), 1);
    EXPECT_NE(card.adviceLines()[0], QString::fromStdString(duruzivoza::L("docker.memory.fine")));
    EXPECT_FALSE(card.showsRestartButton());
    // With a holder holding far more than used: restart advice first, the button and warning.
    card.setReading(reading(16 * GiB, GiB), engineHolder(6 * GiB));
    EXPECT_EQ(card.adviceLines().size(), 2);
    EXPECT_EQ(card.figureLabels().size(), 3);
    EXPECT_TRUE(card.showsRestartButton());
    EXPECT_TRUE(card.showsWarning());
    // A holder that cannot be signalled: the advice stays, no button, no warning.
    card.setReading(reading(16 * GiB, GiB), engineHolder(6 * GiB, false));
    EXPECT_EQ(card.adviceLines().size(), 2);
    EXPECT_FALSE(card.showsRestartButton());
    EXPECT_FALSE(card.showsWarning());
    // An engine running natively has no configured limit to show.
    auto native = reading(16 * GiB, GiB);
    native.runsNatively = true;
    card.setReading(native, std::nullopt);
    EXPECT_FALSE(card.figureLabels().contains(QString::fromStdString(duruzivoza::L("docker.memory.allocated"))));
}

TEST(DockerMemoryCard, OpenOnlyWithTheLinuxApplicationInstalled) {
    duruzivoza::test::TemporaryFolder root;
    Workspace workspace;
    std::vector<QUrl> opened;
    std::vector<std::vector<std::string>> started;
    workspace.open = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    workspace.start = [&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    };
    workspace.exists = [](const std::filesystem::path& path) { return std::filesystem::exists(path); };
    workspace.systemRoot = root.path();
    Workspace::Override override(workspace);
    GroupFixture fixture({});
    DockerMemoryCard card(
        fixture.store, [] {}, Timers::live());
    card.setReading(reading(4 * GiB, GiB), std::nullopt);
    EXPECT_FALSE(card.showsOpenButton());
    // A bundle where the other system keeps it is no application here.
    std::filesystem::create_directories(root.path() / "Applications/Docker.app");
    card.setReading(reading(4 * GiB, GiB), std::nullopt);
    EXPECT_FALSE(card.showsOpenButton());
    root.write("usr/share/applications/docker-desktop.desktop",
               "[Desktop Entry]\nType=Application\nName=Docker Desktop\nExec=\"/opt/docker desktop/run\" %U\n");
    card.setReading(reading(4 * GiB, GiB), std::nullopt);
    ASSERT_TRUE(card.showsOpenButton());
    card.openButton()->click();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"/opt/docker desktop/run"}}));
}

TEST(DockerMemoryCard, RestartIsEnabledAgainBeforeTheReload) {
    auto parts = quietParts({});
    parts.quitApplication = [](const std::filesystem::path&, bool, std::stop_token) {
        return ApplicationQuitter::Outcome::stillRunning("Docker");
    };
    CleanerStore store(std::move(parts));
    FakeTimers timers;
    bool enabledAtReload = false;
    int reloads = 0;
    DockerMemoryCard* shown = nullptr;
    DockerMemoryCard card(
        store,
        [&] {
            ++reloads;
            enabledAtReload = shown->restartButton()->isEnabled() && !shown->isRestarting();
        },
        timers);
    shown = &card;
    card.setReading(reading(16 * GiB, GiB), engineHolder(6 * GiB));
    card.restartButton()->press();
    timers.advanceTo(milliseconds(500));
    card.restartButton()->press();
    EXPECT_TRUE(card.isRestarting());
    EXPECT_FALSE(card.restartButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return reloads == 1; }));
    EXPECT_TRUE(enabledAtReload);
    EXPECT_TRUE(store.processes().processError().has_value());
}

// The container-cleaner tests' private engine, one running busybox container:
// the card shows it with a used figure; once the engine is stopped a reload
// hides the card with one log line.
TEST(DockerMemoryCardRealEngine, ShowsTheRunningContainerAndHidesWhenTheEngineStops) {
    if (auto reason = duruzivoza::test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    duruzivoza::test::RealEngine engine;
    engine.createImage("deruzev-memory-card", "1");
    const auto created = engine.requestJSON(
        "POST", "/containers/create?name=deruzev-memory-sleeper",
        R"({"Image":"deruzev-memory-card:1","Cmd":["/bin/busybox","sleep","600"],"NetworkDisabled":true,)"
        R"("HostConfig":{"NetworkMode":"none"}})");
    const std::string id = created.at("Id").get<std::string>();
    ASSERT_LT(engine.request("POST", "/containers/" + id + "/start").status, 300);
    ScopedVariable host("DOCKER_HOST", engine.dockerHost());
    duruzivoza::test::LogCapture log;
    FakeTimers timers;
    // The reader the program gives the memory tab.
    DockerMemoryWatch watch(test::liveScene().readDocker, timers);
    auto load = [&] {
        bool done = false;
        watch.load([&] { done = true; });
        return runUntil([&] { return done; }, std::chrono::seconds(60));
    };
    ASSERT_TRUE(load());
    ASSERT_TRUE(watch.memory().has_value()) << watch.lastFailure().value_or("");
    EXPECT_EQ(watch.memory()->runningContainers, 1);
    GroupFixture fixture({});
    DockerMemoryCard card(
        fixture.store, [] {}, Timers::live());
    card.setReading(*watch.memory(), std::nullopt);
    EXPECT_TRUE(card.figureLabels().contains(QString::fromStdString(duruzivoza::L("docker.memory.used"))));
    EXPECT_FALSE(card.figureValues().last().isEmpty());

    engine.stop();
    ASSERT_TRUE(load());
    EXPECT_FALSE(watch.memory().has_value());
    int lines = 0;
    for (const auto& entry : log.entries("memory")) {
        lines += entry.message.starts_with("docker memory not read: ") ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}
