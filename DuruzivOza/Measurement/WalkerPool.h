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
// more helpers than the pool holds. Idle helpers sleep, each on a condition
// variable of its own, until they are woken for work posted; none spins or
// yields in a loop. The shared pool is made on first use and stopped when its
// last user lets go of it.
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

    // Work that a walk hands out while it goes on, without waiting for it:
    // idle helpers take pieces of it between the jobs of run(), which come
    // first.
    class Source {
    public:
        virtual ~Source() = default;
        // Does one piece of work on the calling helper; false when there was
        // none to take. Must not throw.
        virtual bool serveOne() = 0;

    private:
        friend class WalkerPool;
        std::size_t serving_ = 0;
        int ioPriority_ = 0;
    };
    // Lets helpers serve the source, at the caller's I/O priority.
    void attach(Source& source);
    // Returns once no helper serves the source any longer; it gets no more calls.
    void detach(Source& source);
    // Says that an attached source has `pieces` more pieces of work: wakes as
    // many sleeping helpers.
    void offer(std::size_t pieces);

private:
    struct Job;
    struct Sleeper {
        std::condition_variable wake;
        bool isWoken = false;
    };

    void serve(Sleeper& self);
    // Called with the lock held; returns with it held, after the job's last
    // slice was taken.
    void work(Job& job, std::unique_lock<std::mutex>& lock);
    void withdraw(Job& job);
    // Called with the lock held; serves the sources while they have work and
    // no job waits. Returns with the lock held.
    void serveSources(int& ioPriority, std::unique_lock<std::mutex>& lock);
    // Called with the lock held: wakes up to `count` sleeping helpers. Lets go
    // of the lock meanwhile.
    void wake(std::size_t count, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    // One per helper, owned here so that a helper woken while it was already
    // leaving never takes its condition variable with it before the waker
    // signals it.
    std::vector<std::unique_ptr<Sleeper>> sleeperSlots_;
    // Helpers asleep, the latest last.
    std::vector<Sleeper*> sleepers_;
    std::vector<Job*> jobs_;
    std::vector<Source*> sources_;
    std::size_t nextSource_ = 0;
    // Pieces offered and not yet looked for by a helper (at most one per helper).
    std::size_t offers_ = 0;
    std::condition_variable detached_;
    // Threads working on a job or a source.
    std::size_t working_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace duruzivoza
