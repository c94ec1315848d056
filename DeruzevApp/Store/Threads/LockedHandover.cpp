#include "Store/Threads/LockedHandover.h"

#include <QMetaObject>
#include <QObject>
#include <memory>
#include <mutex>

namespace deruzev {

void postLocked(QObject* context, std::function<void()> call) {
    if (context == nullptr) {
        return;
    }
    struct Handover {
        std::mutex mutex;
        std::function<void()> call;
    };
    auto handover = std::make_shared<Handover>();
    {
        std::lock_guard lock(handover->mutex);
        handover->call = std::move(call);
    }
    QMetaObject::invokeMethod(
        context,
        [handover] {
            std::function<void()> received;
            {
                std::lock_guard lock(handover->mutex);
                received = std::move(handover->call);
            }
            if (received) {
                received();
            }
        },
        Qt::QueuedConnection);
}

} // namespace deruzev
