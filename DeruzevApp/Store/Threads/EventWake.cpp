#include "Store/Threads/EventWake.h"

#include "Store/Threads/WorkerThreads.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>

namespace deruzev {

EventWake::EventWake(std::function<void()> onWake, QObject* parent)
    : QObject(parent), descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), onWake_(std::move(onWake)) {
    if (descriptor_ < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        eventfd_t count = 0;
        ::eventfd_read(descriptor_, &count);
        if (onWake_) {
            onWake_();
        }
    });
}

EventWake::~EventWake() {
    notifier_.reset();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool EventWake::signal() const { return descriptor_ >= 0 && ::eventfd_write(descriptor_, 1) == 0; }

void EventWake::attach(std::unique_ptr<EventWake>& wake, std::shared_ptr<MainThreadMailbox>& mailbox,
                       QObject* context) {
    wake = std::make_unique<EventWake>([&mailbox] { mailbox->drain(); });
    QObject* queue = context != nullptr ? context : wake.get();
    mailbox = std::make_shared<MainThreadMailbox>([&wake, &mailbox, queue] {
        if (!wake->signal()) {
            QMetaObject::invokeMethod(
                queue, [&mailbox] { mailbox->drain(); }, Qt::QueuedConnection);
        }
    });
}

} // namespace deruzev
