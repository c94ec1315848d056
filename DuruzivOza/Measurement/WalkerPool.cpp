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
    sleeperSlots_.reserve(threads);
    for (std::size_t index = 0; index < threads; ++index) {
        sleeperSlots_.push_back(std::make_unique<Sleeper>());
        threads_.emplace_back([this, self = sleeperSlots_.back().get()] { serve(*self); });
    }
}

WalkerPool::~WalkerPool() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake(sleepers_.size(), lock);
    }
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
        wake(seats, lock);
    }
    work(job, lock);
    job.finished.wait(lock, [&job] { return job.done == job.count; });
}

void WalkerPool::withdraw(Job& job) {
    auto found = std::find(jobs_.begin(), jobs_.end(), &job);
    if (found != jobs_.end()) {
        jobs_.erase(found);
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

void WalkerPool::attach(Source& source) {
    int ioPriority = ThreadPriority::ioPriority();
    std::lock_guard lock(mutex_);
    source.ioPriority_ = ioPriority;
    sources_.push_back(&source);
}

void WalkerPool::detach(Source& source) {
    std::unique_lock lock(mutex_);
    auto found = std::find(sources_.begin(), sources_.end(), &source);
    if (found != sources_.end()) {
        sources_.erase(found);
    }
    detached_.wait(lock, [&source] { return source.serving_ == 0; });
}

void WalkerPool::offer(std::size_t pieces) {
    if (pieces == 0 || threads_.empty()) {
        return;
    }
    std::unique_lock lock(mutex_);
    offers_ = std::min(offers_ + pieces, threads_.size());
    wake(pieces, lock);
}

void WalkerPool::wake(std::size_t count, std::unique_lock<std::mutex>& lock) {
    // Each sleeper waits on a condition variable of its own: waking several
    // at once never makes the waker wait for the ones woken before to run, as
    // signalling one variable shared by many sleepers can.
    std::vector<Sleeper*> woken;
    while (woken.size() < count && !sleepers_.empty()) {
        Sleeper* sleeper = sleepers_.back();
        sleepers_.pop_back();
        sleeper->isWoken = true;
        woken.push_back(sleeper);
    }
    if (woken.empty()) {
        return;
    }
    lock.unlock();
    for (Sleeper* sleeper : woken) {
        sleeper->wake.notify_one();
    }
    lock.lock();
}

void WalkerPool::serveSources(int& ioPriority, std::unique_lock<std::mutex>& lock) {
    // Round after round over the sources, until one finds none with work.
    std::size_t idle = 0;
    while (!stopping_ && jobs_.empty() && !sources_.empty() && idle < sources_.size()) {
        Source& source = *sources_[nextSource_++ % sources_.size()];
        ++source.serving_;
        ++working_;
        if (source.ioPriority_ != ioPriority && ThreadPriority::setIOPriority(source.ioPriority_)) {
            ioPriority = source.ioPriority_;
        }
        lock.unlock();
        bool served = source.serveOne();
        lock.lock();
        --working_;
        if (--source.serving_ == 0) {
            detached_.notify_all();
        }
        idle = served ? 0 : idle + 1;
    }
}

void WalkerPool::serve(Sleeper& self) {
    std::unique_lock lock(mutex_);
    int ioPriority = ThreadPriority::ioPriority();
    for (;;) {
        // An idle helper sleeps until a job or a source's work is posted and
        // it is woken for it: it never spins or yields in a loop, so a busy
        // machine keeps its cores.
        while (!stopping_ && jobs_.empty() && offers_ == 0) {
            self.isWoken = false;
            sleepers_.push_back(&self);
            self.wake.wait(lock, [&self] { return self.isWoken; });
        }
        if (stopping_) {
            return;
        }
        if (jobs_.empty()) {
            --offers_;
            serveSources(ioPriority, lock);
            continue;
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
        // Sources that got work meanwhile are served before sleeping again.
        serveSources(ioPriority, lock);
    }
}

} // namespace duruzivoza
