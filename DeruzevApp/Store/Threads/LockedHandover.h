#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <functional>

namespace deruzev {

// Queues `call` to run on `context`'s thread (dropped with `context` if that
// goes first). What the call carries crosses under a lock of its own: Qt's
// event queue hands it over as well, but its locks are invisible to the
// race checker, and a result moved on into the receiver would later look
// raced on.
void postLocked(QObject* context, std::function<void()> call);

// Runs `call` on the application's thread unless `receiver` is gone by then
// (nothing runs once the program is ending).
template <class Receiver>
void postToReceiver(QPointer<Receiver> receiver, std::function<void(Receiver&)> call) {
    postLocked(QCoreApplication::instance(), [receiver, call = std::move(call)] {
        if (receiver) {
            call(*receiver);
        }
    });
}

} // namespace deruzev
