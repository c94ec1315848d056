#pragma once

#include "Modules/Docker/DockerMemory.h"
#include "Store/Threads/Timers.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class WorkerResults;

// The container engine's memory for the memory tab: read once, then every
// 60 s while its host runs it. The reader hands back a future at once; a
// worker thread of its own owns that future and waits on it, never the
// interface thread; each
// result comes back by a queued call and lands only on a watch that still
// exists. Results land in the order they were asked for: a reading older than
// the one shown is dropped.
class DockerMemoryWatch : public QObject {
    Q_OBJECT

public:
    // Gives a reading or throws the engine client's error through the future.
    using Reader = std::function<std::future<duruzivoza::DockerMemory>()>;
    static constexpr std::chrono::seconds interval{60};

    // `reader` starts a reading (the composition gives the engine's own,
    // CompositionSteps::dockerMemoryReader()).
    explicit DockerMemoryWatch(Reader reader, Timers& timers, QObject* parent = nullptr);
    ~DockerMemoryWatch() override;

    // The last successful reading; none before the first and after a failure.
    const std::optional<duruzivoza::DockerMemory>& memory() const { return memory_; }
    // The text of the last failure logged; cleared by a success.
    const std::optional<std::string>& lastFailure() const { return lastFailure_; }

    // Reads once; `done` runs when this reading has landed or was dropped as
    // older than one already shown.
    void load(std::function<void()> done = {});
    // Reads at once, then 60 s after each reading, until stop().
    void run();
    void stop();
    bool isRunning() const { return running_; }

signals:
    // The reading changed (a different figure, or present ↔ absent).
    void memoryChanged();

private:
    void land(std::uint64_t number, std::optional<duruzivoza::DockerMemory> reading, std::string failure);
    void tick(std::uint64_t generation);

    Reader reader_;
    Timers& timers_;
    std::optional<duruzivoza::DockerMemory> memory_;
    std::optional<std::string> lastFailure_;
    std::uint64_t asked_ = 0;
    std::uint64_t landed_ = 0;
    bool running_ = false;
    std::uint64_t generation_ = 0;
    Timers::Handle next_ = 0;
    WorkerResults* workers_;
};

} // namespace deruzev
