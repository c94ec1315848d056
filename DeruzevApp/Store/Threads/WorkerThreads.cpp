#include "Store/Threads/WorkerThreads.h"

namespace deruzev {

WorkerThreads::WorkerThreads(int threadCount) {
    threads_.reserve(static_cast<std::size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void WorkerThreads::run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerThreads::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (closing_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void MainThreadMailbox::post(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        jobs_.push_back(std::move(job));
        wake = !wakePending_;
        wakePending_ = true;
        // Waking happens under the lock so close() cannot slip in between.
        if (wake) {
            wake_();
        }
    }
}

void MainThreadMailbox::drain() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
        if (closed_) {
            return;
        }
        jobs.swap(jobs_);
    }
    for (auto& job : jobs) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
        }
        job();
    }
}

void MainThreadMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    jobs_.clear();
}

} // namespace deruzev
