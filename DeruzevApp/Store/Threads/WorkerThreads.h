#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace deruzev {

// A fixed number of threads kept for one kind of work (scan lanes, short
// readings). Jobs run in the order handed over, each on the first free
// thread. Destroying the pool drops the jobs not yet started and waits for
// the running ones to return: whoever hands work over first tells that work
// to stop.
class WorkerThreads {
public:
    explicit WorkerThreads(int threadCount);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void run(std::function<void()> job);

    int threadCount() const { return static_cast<int>(threads_.size()); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// Hands work done on other threads back to the thread of a receiver object:
// jobs are queued under a lock here (so everything they carry is handed over
// cleanly) and a queued call tells the receiver's event loop to run them.
// After close() nothing more is run or queued.
class MainThreadMailbox {
public:
    // `wake` is called on the posting thread after a job was queued; it must
    // arrange for drain() to run on the receiver's thread.
    explicit MainThreadMailbox(std::function<void()> wake) : wake_(std::move(wake)) {}

    void post(std::function<void()> job);
    // Runs every queued job, in order (receiver's thread only).
    void drain();
    void close();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
    bool wakePending_ = false;
    std::function<void()> wake_;
};

} // namespace deruzev
