#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <thread>

namespace deruzev {

class EventWake;
class MainThreadMailbox;

// Runs blocking reads for a screen model on threads of their own and hands
// each result back to the model's thread by a queued call. A result arrives
// only while its receiver still exists: destroying it drops whatever is still
// on the way (the threads finish on their own and their results go nowhere).
class WorkerResults : public QObject {
public:
    explicit WorkerResults(QObject* parent = nullptr);
    ~WorkerResults() override;
    WorkerResults(const WorkerResults&) = delete;
    WorkerResults& operator=(const WorkerResults&) = delete;

    // `work` runs on a new thread; `land` gets its result on this thread.
    template <class Result>
    void run(std::function<Result()> work, std::function<void(Result)> land) {
        post([work = std::move(work), land = std::move(land)](const std::function<void(std::function<void()>)>& back) {
            auto result = std::make_shared<Result>(work());
            back([land, result] { land(std::move(*result)); });
        });
    }

private:
    void post(std::function<void(const std::function<void(std::function<void()>)>&)> job);

    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
};

} // namespace deruzev
