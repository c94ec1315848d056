/*
 * Runs each job on its own detached thread and carries the callbacks it posts back through a
 * mailbox, which is drained on the loop of the thread owning this object.
 */
#include "Memory/WorkerResults.h"

#include "EventWake.h"
#include "WorkerThreads.h"

namespace deruzev {

WorkerResults::WorkerResults(QObject* parent) : QObject(parent) {
    // Workers wake this thread's loop through an event counter, as the store does.
    wake_ = std::make_unique<EventWake>([this] { mailbox_->drain(); });
    mailbox_ = std::make_shared<MainThreadMailbox>([this] {
        if (!wake_->signal()) {
            QMetaObject::invokeMethod(
                this, [this] { mailbox_->drain(); }, Qt::QueuedConnection);
        }
    });
}

WorkerResults::~WorkerResults() { mailbox_->close(); }

void WorkerResults::post(std::function<void(const std::function<void(std::function<void()>)>&)> job) {
    // The thread holds the mailbox weakly, so a callback posted after the mailbox is gone is
    // dropped and doesn't keep it alive.
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    std::thread([job = std::move(job), mailbox] {
        job([&mailbox](std::function<void()> back) {
            if (auto box = mailbox.lock()) {
                box->post(std::move(back));
            }
        });
    }).detach();
}

} // namespace deruzev
