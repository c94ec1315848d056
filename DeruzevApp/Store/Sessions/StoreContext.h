#pragma once

#include "Store/Sessions/StoreParts.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>

namespace deruzev {

// What the store's sessions share: the parts the store was built from, the
// mailbox that brings work done on other threads back to the store's thread
// (one for every session, so results land in the order they were posted),
// the store's lifetime, and the worker threads more than one session uses.
// The store owns it and closes it before any session goes.
struct StoreContext {
    // `owner` is the store: the mailbox falls back to queued calls on it.
    StoreContext(StoreParts storeParts, QObject* owner);
    ~StoreContext();
    StoreContext(const StoreContext&) = delete;
    StoreContext& operator=(const StoreContext&) = delete;

    // Any thread: runs `job` on the store's thread, unless the store has gone.
    void post(std::function<void()> job) { mailbox->post(std::move(job)); }
    // Purges, approval waits, quits and process-table reads; made on first use.
    WorkerThreads& memoryWorkers();

    StoreParts parts;
    // Workers wake the store's loop through an event counter: they never
    // call into Qt, whose event queue ThreadSanitizer cannot see into.
    std::unique_ptr<EventWake> wake;
    std::shared_ptr<MainThreadMailbox> mailbox;
    // Stops the waits and readings of work the store began when it goes.
    std::stop_source lifetime;
    // Capacity and access readings, the removal totals.
    std::unique_ptr<WorkerThreads> workers;
    std::unique_ptr<WorkerThreads> memoryPool;
};

} // namespace deruzev
