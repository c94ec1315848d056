#pragma once

#include "Modules/Docker/DockerMemory.h"
#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Store/Settings/Preferences.h"
#include "Store/Threads/BootTimer.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"
#include "Store/Watch/MachineNotice.h"
#include "Store/Watch/WatchNotifier.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>

namespace deruzev {

class CleanerStore;

// Looks at the machine every ten minutes while the application runs, on the
// main thread: when a daily or weekly look is due it scans (at low priority)
// and says when reclaimable space grew by the chosen threshold; when machine
// notices are on it posts a notice for each memory or disk shortage that has
// just begun, at most once per kind every 12 hours. Each pass is a chain of
// completions; the process table and the container engine are read on a
// worker. The sleep is a one-shot boot-clock timer armed again after each
// pass, so a machine that slept through several slots looks once at wake.
class BackgroundWatch : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::seconds lookInterval{600};
    static constexpr std::chrono::seconds noticeSpacing{43'200};

    struct Parts {
        std::shared_ptr<WatchNotifying> notify;
        // The wall clock.
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        // One sample of the machine, on the main thread.
        std::function<duruzivoza::LiveReadings()> readings;
        // The container engine's figures; waited for on a worker. Must be
        // given (the constructor throws std::invalid_argument otherwise).
        std::function<std::future<duruzivoza::DockerMemory>()> readDocker;
        // The sleep between passes; none means a BootTimer.
        std::unique_ptr<OneShotTimer> timer;
    };

    BackgroundWatch(CleanerStore& store, Preferences& preferences, Parts parts);
    // The application's watch: the notifier, a sampler of its own and the
    // container engine's memory reader.
    BackgroundWatch(CleanerStore& store, Preferences& preferences, WatchNotifier notify,
                    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler,
                    std::function<std::future<duruzivoza::DockerMemory>()> readDocker);
    ~BackgroundWatch() override;

    // Arms the first sleep; later calls do nothing.
    void start();
    bool isRunning() const { return started_; }
    // How many loops were ever started (one at most).
    int loopsStarted() const { return loopsStarted_; }
    const duruzivoza::LiveReadingSampler& sampler() const { return *sampler_; }

    // The two steps of one pass; `done` is called when the step is over.
    void lookIfDue(Completion done = {});
    void speakOfShortages(Completion done = {});

    // The kinds short at the previous pass.
    const std::set<MachineNotice::Kind>& shortages() const { return shortages_; }

private:
    void sleep();
    void pass();
    void judge(const duruzivoza::LiveReadings& readings, std::optional<duruzivoza::MemoryHolder> heaviest,
               bool heaviestIsDocker, std::optional<duruzivoza::DockerMemory> docker, Completion done);
    void postEach(std::shared_ptr<std::vector<MachineNotice>> notices, std::size_t next, Clock::time_point instant,
                  Completion done);
    std::int64_t reclaimableBytes() const;
    WorkerThreads& workers();

    CleanerStore* store_;
    Preferences* preferences_;
    Parts parts_;
    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler_;
    std::set<MachineNotice::Kind> shortages_;
    bool started_ = false;
    int loopsStarted_ = 0;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Declared last: destroyed first, so no worker outlives the fields above.
    std::unique_ptr<WorkerThreads> workers_;
};

} // namespace deruzev
