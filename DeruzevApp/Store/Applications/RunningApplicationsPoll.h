#pragma once

#include "Model/RunningProcess.h"
#include "Store/Threads/Timers.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace deruzev {

class EventWake;
class MainThreadMailbox;
class WorkerThreads;

// Reads the process table on a worker while someone watches: at once when
// started, then 2 seconds after each reading landed, until stopped. Each
// reading reaches `onRead` on the thread that made the poll; a table that
// cannot be read is skipped. A reading that lands after stop() is dropped.
class RunningApplicationsPoll : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds interval{2000};
    // The whole process table; throws when it cannot be read.
    using Reader = std::function<std::vector<duruzivoza::RunningProcess>()>;

    RunningApplicationsPoll(Reader reader, std::function<void(std::vector<duruzivoza::RunningProcess>)> onRead,
                            Timers& timers, QObject* parent = nullptr);
    ~RunningApplicationsPoll() override;

    void start();
    void stop();
    bool isRunning() const { return running_; }
    // Whether a reading is under way on the worker.
    bool isReading() const { return reading_; }

private:
    void read();
    void landed(std::uint64_t round, std::optional<std::vector<duruzivoza::RunningProcess>> processes);

    Reader reader_;
    std::function<void(std::vector<duruzivoza::RunningProcess>)> onRead_;
    Timers& timers_;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    std::unique_ptr<WorkerThreads> worker_;
    bool running_ = false;
    bool reading_ = false;
    // Counts starts and stops: a reading of an earlier round is dropped.
    std::uint64_t round_ = 0;
    Timers::Handle timer_ = 0;
};

} // namespace deruzev
