#pragma once

#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakePrivilegedHelper.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "TestSupport/TemporaryFolder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace deruzev::test {

// What the fake probe reads; the test changes it between samples.
struct PanelSources {
    std::mutex mutex;
    std::int64_t usedMemory = 400;
    std::int64_t swapUsed = 0;
    duruzivoza::MemoryPressure pressure = duruzivoza::MemoryPressure::normal;
    bool memoryFails = false;
    duruzivoza::ProcessorTicks ticks{1000, 1000};
};

inline std::unique_ptr<duruzivoza::LiveReadingSampler> panelSampler(const std::shared_ptr<PanelSources>& s) {
    duruzivoza::LiveReadingProbe probe;
    probe.processorTicks = [s] {
        std::lock_guard lock(s->mutex);
        s->ticks.busy += 25;
        s->ticks.idle += 75;
        return s->ticks;
    };
    probe.memory = [s] {
        std::lock_guard lock(s->mutex);
        if (s->memoryFails) {
            throw std::runtime_error("memory unreadable");
        }
        duruzivoza::MemorySnapshot snapshot;
        snapshot.activeBytes = s->usedMemory;
        snapshot.freeBytes = 1000 - s->usedMemory;
        snapshot.pressure = s->pressure;
        snapshot.swapUsedBytes = s->swapUsed;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{1000}; };
    probe.networkCounters = [] { return duruzivoza::NetworkCounters{}; };
    probe.disk = [] { return duruzivoza::DiskReading{250, 1000}; };
    probe.graphics = [] { return 0.5; };
    probe.battery = [] { return std::optional<duruzivoza::BatteryReading>(); };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

// The panel's companions: a clock over the fake probe and fake timers
// (samples run on the test's thread and land on the next turn of the loop),
// a window state over temporary defaults, a store with a fake helper and
// process table, and a count of main-window presentations.
struct PanelFixture {
    duruzivoza::test::TemporaryFolder folder;
    FakeTimers timers;
    std::shared_ptr<PanelSources> sources = std::make_shared<PanelSources>();
    LiveGaugeClock clock{panelSampler(sources), std::chrono::seconds(1), std::chrono::milliseconds(250), timers,
                         [](std::function<void()> job) { job(); }};
    UserDefaults defaults{folder / "config"};
    WindowState windowState{defaults};
    std::shared_ptr<FakePrivilegedHelper> helper = std::make_shared<FakePrivilegedHelper>();
    // The process table the store reads (guarded: read on a worker).
    std::shared_ptr<std::mutex> processMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<duruzivoza::RunningProcess>> processes =
        std::make_shared<std::vector<duruzivoza::RunningProcess>>();
    std::shared_ptr<std::atomic<bool>> processesFail = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> processReads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::vector<std::int32_t>> ended = std::make_shared<std::vector<std::int32_t>>();
    std::unique_ptr<CleanerStore> store;
    int shows = 0;

    static constexpr std::int32_t ownPID = 4242;

    explicit PanelFixture(CleanerStore::MakeCleaners cleaners = [] { return CleanerStore::CleanerList{}; }) {
        auto parts = quietParts(std::move(cleaners));
        parts.privilegedHelper = helper;
        parts.readSnapshot = [] { return duruzivoza::MemorySnapshot(); };
        parts.ownPID = ownPID;
        parts.runningProcesses = [mutex = processMutex, list = processes, fail = processesFail, reads = processReads] {
            ++*reads;
            if (*fail) {
                throw std::runtime_error("process table unreadable");
            }
            std::lock_guard lock(*mutex);
            return *list;
        };
        parts.terminate = [mutex = processMutex, list = processes, ended = ended](std::int32_t pid, std::uint64_t) {
            std::lock_guard lock(*mutex);
            ended->push_back(pid);
            std::erase_if(*list, [pid](const duruzivoza::RunningProcess& p) { return p.pid == pid; });
        };
        parts.quitApplication = [mutex = processMutex, list = processes](const std::filesystem::path& bundle, bool,
                                                                         std::stop_token) {
            std::lock_guard lock(*mutex);
            std::erase_if(
                *list, [&](const duruzivoza::RunningProcess& p) { return p.path.starts_with(bundle.string() + "/"); });
            return ApplicationQuitter::Outcome::quit();
        };
        store = std::make_unique<CleanerStore>(std::move(parts));
    }

    ~PanelFixture() { helper->releasePurges(); }

    std::function<void()> show() {
        return [this] { ++shows; };
    }

    void setProcesses(std::vector<duruzivoza::RunningProcess> list) {
        std::lock_guard lock(*processMutex);
        *processes = std::move(list);
    }

    // Lets every due sample run and land.
    void advanceTo(std::chrono::milliseconds at) {
        timers.advanceTo(at);
        settle();
    }
};

// A process of the fake table: its own family unless it is a bundle's.
inline duruzivoza::RunningProcess process(std::int32_t pid, std::string path, std::int64_t footprint,
                                          bool canSignal = true) {
    duruzivoza::RunningProcess made;
    made.pid = pid;
    made.parentPID = 1;
    made.responsiblePID = pid;
    made.name = std::filesystem::path(path).filename().string();
    made.path = std::move(path);
    made.footprintBytes = footprint;
    made.canSignal = canSignal;
    made.startTime = static_cast<std::uint64_t>(pid) * 10;
    return made;
}

} // namespace deruzev::test
