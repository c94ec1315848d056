#pragma once

#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Store/Overview/MenuGauge.h"
#include "Store/Threads/Timers.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace deruzev {

class WorkerThreads;

// The one model behind every live gauge. It samples the machine's readings
// only while at least one gauge view watches: the first sample at once, the
// next after `primingInterval` (the first one has no rates yet), then one
// every `interval`, each pause starting when the previous sample has landed.
// Samples are taken on one worker thread, one at a time (a home volume on a
// dead network mount can hang the capacity read), and land on the main
// thread. When the last watcher leaves, the clock stops at once, its
// readings return to pending, its history is emptied, and a sample still
// under way is dropped when it lands.
class LiveGaugeClock : public QObject {
    Q_OBJECT
public:
    using History = std::map<MenuGauge::Kind, std::vector<double>>;
    // Runs a job away from the main thread; jobs run one at a time, in the
    // order handed over.
    using Worker = std::function<void(std::function<void()>)>;

    static constexpr std::size_t historyLength = 40;

    // The application's clock: the given timers and a worker thread of its own.
    LiveGaugeClock(std::unique_ptr<duruzivoza::LiveReadingSampler> sampler, Timers& timers,
                   std::chrono::milliseconds interval = std::chrono::seconds(1),
                   std::chrono::milliseconds primingInterval = std::chrono::milliseconds(250));
    LiveGaugeClock(std::unique_ptr<duruzivoza::LiveReadingSampler> sampler, std::chrono::milliseconds interval,
                   std::chrono::milliseconds primingInterval, Timers& timers, Worker worker);
    ~LiveGaugeClock() override;

    // The latest sample; pending while nothing watches.
    const duruzivoza::LiveReadings& readings() const { return readings_; }
    // Recent values per gauge, oldest first, at most `historyLength` each.
    const History& history() const { return history_; }
    bool isRunning() const { return running_; }
    int watchers() const { return watchers_; }

    // Calls pair up: a view starts when it comes on screen and stops when it
    // leaves it. A stop without a watcher does nothing.
    void startWatching();
    void stopWatching();

    // The value a sample adds to each gauge's history (kinds without a
    // measured value are left out).
    static std::map<MenuGauge::Kind, double> historyValues(const duruzivoza::LiveReadings& readings);

    const duruzivoza::LiveReadingSampler& sampler() const { return *sampler_; }
    std::chrono::milliseconds interval() const { return interval_; }
    std::chrono::milliseconds primingInterval() const { return primingInterval_; }

signals:
    void readingsChanged();
    void historyChanged();
    void runningChanged();

private:
    void tick();
    void land(std::uint64_t generation, const duruzivoza::LiveReadings& readings);
    void setReadings(const duruzivoza::LiveReadings& readings);
    void record(const duruzivoza::LiveReadings& readings);

    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds primingInterval_;
    Timers& timers_;
    std::unique_ptr<WorkerThreads> ownWorker_;
    Worker worker_;

    duruzivoza::LiveReadings readings_ = duruzivoza::LiveReadings::pending();
    History history_;
    bool running_ = false;
    int watchers_ = 0;
    // Moves on at every start and stop: a sample or timer of an older run
    // does nothing.
    std::uint64_t generation_ = 0;
    bool firstPass_ = true;
    bool inFlight_ = false;
    bool tickWhenLanded_ = false;
    Timers::Handle timer_ = 0;
};

} // namespace deruzev
