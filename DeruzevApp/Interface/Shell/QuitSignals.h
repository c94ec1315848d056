#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace deruzev {

// Turns SIGINT and SIGTERM into a call on the event loop, so they quit the way
// the Quit command does (waiting for a running cleanup).
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals() override;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace deruzev
