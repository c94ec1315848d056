#include "Measurement/WalkerPool.h"

#include "Platform/ThreadPriority.h"

#include <algorithm>

namespace duruzivoza {

struct WalkerPool::Job {
    const Task* task = nullptr;
    std::size_t count = 0;
    std::size_t slice = 1;
    std::size_t next = 0;
    std::size_t done = 0;
    // Pool threads that may still join.
    std::size_t openSeats = 0;
    // The owner's I/O priority, which helpers take on while they serve it.
    int ioPriority = 0;
    std::condition_variable finished;
};

WalkerPool::WalkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t index = 0; index < threads; ++index) {
        threads_.emplace_back([this] { serve(); });
    }
}

WalkerPool::~WalkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

std::size_t WalkerPool::defaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : cores - 1;
}

std::shared_ptr<WalkerPool> WalkerPool::shared() {
    static std::mutex mutex;
    static std::weak_ptr<WalkerPool> current;
    std::lock_guard lock(mutex);
    auto pool = current.lock();
    if (!pool) {
        pool = std::make_shared<WalkerPool>(defaultThreads());
        current = pool;
    }
    return pool;
}

void WalkerPool::run(std::size_t count, std::size_t slice, std::size_t helpers, const Task& task) {
    Job job;
    job.task = &task;
    job.count = count;
    job.slice = std::max<std::size_t>(slice, 1);
    std::unique_lock lock(mutex_);
    std::size_t seats = std::min(helpers, threads_.size() - working_);
    if (seats > 0 && count > job.slice) {
        job.openSeats = seats;
        job.ioPriority = ThreadPriority::ioPriority();
        jobs_.push_back(&job);
        waiting_.store(jobs_.size(), std::memory_order_release);
        std::size_t wake = std::min(seats, sleeping_);
        lock.unlock();
        for (std::size_t index = 0; index < wake; ++index) {
            workAvailable_.notify_one();
        }
        lock.lock();
    }
    work(job, lock);
    job.finished.wait(lock, [&job] { return job.done == job.count; });
}

void WalkerPool::withdraw(Job& job) {
    auto found = std::find(jobs_.begin(), jobs_.end(), &job);
    if (found != jobs_.end()) {
        jobs_.erase(found);
        waiting_.store(jobs_.size(), std::memory_order_release);
    }
}

void WalkerPool::work(Job& job, std::unique_lock<std::mutex>& lock) {
    while (job.next < job.count) {
        std::size_t begin = job.next;
        std::size_t end = std::min(job.count, begin + job.slice);
        job.next = end;
        if (end == job.count) {
            withdraw(job);
        }
        const Task& task = *job.task;
        lock.unlock();
        task(begin, end);
        lock.lock();
        job.done += end - begin;
        if (job.done == job.count) {
            // The job's owner destroys it only once it holds the lock again.
            job.finished.notify_one();
            return;
        }
    }
}

void WalkerPool::serve() {
    std::unique_lock lock(mutex_);
    bool worked = false;
    int ioPriority = ThreadPriority::ioPriority();
    for (;;) {
        // Batches of one walk follow each other closely, and waking a
        // sleeping thread takes longer than examining a small batch: a helper
        // that has just worked gives up the processor a bounded number of
        // times, looking for the next batch, before it sleeps. It never
        // polls a clock.
        if (worked) {
            lock.unlock();
            for (int round = 0; round < lookAround && waiting_.load(std::memory_order_acquire) == 0; ++round) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        ++sleeping_;
        workAvailable_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --sleeping_;
        if (stopping_) {
            return;
        }
        Job& job = *jobs_.front();
        if (--job.openSeats == 0) {
            withdraw(job);
        }
        ++working_;
        // A walk at background priority does not become urgent by sharing
        // helpers, nor a user's walk slow: the helper reads at the owner's I/O
        // priority (the system call only when it changes).
        if (job.ioPriority != ioPriority && ThreadPriority::setIOPriority(job.ioPriority)) {
            ioPriority = job.ioPriority;
        }
        work(job, lock);
        --working_;
        worked = true;
    }
}

} // namespace duruzivoza
