#include "Store/Applications/RunningApplicationsPoll.h"

#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"

#include <optional>

namespace deruzev {
using duruzivoza::RunningProcess;

RunningApplicationsPoll::RunningApplicationsPoll(Reader reader, std::function<void(std::vector<RunningProcess>)> onRead,
                                                 Timers& timers, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), onRead_(std::move(onRead)), timers_(timers) {
    EventWake::attach(wake_, mailbox_, this);
    worker_ = std::make_unique<WorkerThreads>(1);
}

RunningApplicationsPoll::~RunningApplicationsPoll() {
    timers_.cancel(timer_);
    mailbox_->close();
    worker_.reset();
}

void RunningApplicationsPoll::start() {
    if (running_) {
        return;
    }
    running_ = true;
    ++round_;
    if (!reading_) {
        read();
    }
}

void RunningApplicationsPoll::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    ++round_;
    timers_.cancel(timer_);
    timer_ = 0;
}

void RunningApplicationsPoll::read() {
    timer_ = 0;
    if (!running_ || !reader_) {
        return;
    }
    reading_ = true;
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    worker_->run([this, round = round_, reader = reader_, mailbox] {
        std::optional<std::vector<RunningProcess>> processes;
        try {
            processes = reader();
        } catch (const std::exception&) {
            // Unreadable this time: the next round tries again.
        }
        if (auto box = mailbox.lock()) {
            box->post(
                [this, round, processes = std::move(processes)]() mutable { landed(round, std::move(processes)); });
        }
    });
}

void RunningApplicationsPoll::landed(std::uint64_t round, std::optional<std::vector<RunningProcess>> processes) {
    reading_ = false;
    if (!running_) {
        return;
    }
    if (round != round_) {
        // Stopped and started again meanwhile: this reading is stale.
        read();
        return;
    }
    if (processes && onRead_) {
        onRead_(std::move(*processes));
    }
    if (running_ && !reading_ && timer_ == 0) {
        timer_ = timers_.after(interval, [this] { read(); });
    }
}

} // namespace deruzev

#include "moc_RunningApplicationsPoll.cpp"
