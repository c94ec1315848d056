#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace duruzivoza {

// The helper threads that examine the entries of a walk's batches, shared by
// every walk of the process: however many scans walk at once, there are never
// more helpers than the pool holds. Idle helpers sleep on a condition
// variable; one that has just worked first yields the processor a bounded
// number of times, looking for the next batch. The shared pool is made on first use and stopped when its last
// user lets go of it.
class WalkerPool {
public:
    // Slices of [0, count): each call handles [begin, end).
    using Task = std::function<void(std::size_t begin, std::size_t end)>;

    explicit WalkerPool(std::size_t threads);
    ~WalkerPool();
    WalkerPool(const WalkerPool&) = delete;
    WalkerPool& operator=(const WalkerPool&) = delete;

    // The process's pool, with `defaultThreads()` helpers.
    static std::shared_ptr<WalkerPool> shared();
    // One fewer than the processor cores (the calling thread works too); 0
    // on a single core.
    static std::size_t defaultThreads();

    std::size_t threads() const { return threads_.size(); }

    // Runs `task` over [0, count) in slices of `slice`: on the calling thread
    // and on at most `helpers` idle pool threads. Returns when every slice is
    // done. The task must not throw.
    void run(std::size_t count, std::size_t slice, std::size_t helpers, const Task& task);

private:
    struct Job;

    void serve();
    // Called with the lock held; returns with it held, after the job's last
    // slice was taken.
    void work(Job& job, std::unique_lock<std::mutex>& lock);
    void withdraw(Job& job);

    // How often a helper that has just worked yields before it sleeps.
    static constexpr int lookAround = 1024;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::vector<Job*> jobs_;
    // jobs_.size(), readable without the lock.
    std::atomic<std::size_t> waiting_{0};
    // Threads asleep on workAvailable_, and threads working on a job.
    std::size_t sleeping_ = 0;
    std::size_t working_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace duruzivoza
