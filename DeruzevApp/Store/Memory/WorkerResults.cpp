#include "Store/Memory/WorkerResults.h"

#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"

namespace deruzev {

WorkerResults::WorkerResults(QObject* parent) : QObject(parent) {
    // Workers wake this thread's loop through an event counter, as the store does.
    EventWake::attach(wake_, mailbox_, this);
}

WorkerResults::~WorkerResults() { mailbox_->close(); }

void WorkerResults::post(std::function<void(const std::function<void(std::function<void()>)>&)> job) {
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
