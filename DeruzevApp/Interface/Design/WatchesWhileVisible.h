#pragma once

#include "Store/Threads/Timers.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

class QWidget;
class QWindow;

namespace deruzev {

// Runs a live view's sampling only while the view can be seen. `start` runs
// when the view is on screen in a visible window; leaving the screen stops at
// once; a window that turns hidden stops after a 30 s grace, which showing it
// again cancels. Calls are balanced: never two starts without a stop between,
// never a stop without a start, so several gates may share one counting model.
class VisibilityGate {
public:
    static constexpr std::chrono::milliseconds grace{30000};

    VisibilityGate(std::function<void()> start, std::function<void()> stop, Timers& timers);
    ~VisibilityGate();
    VisibilityGate(const VisibilityGate&) = delete;
    VisibilityGate& operator=(const VisibilityGate&) = delete;

    void appeared();
    void disappeared();
    // The window's visibility as reported; a repeat of the last value does nothing.
    void windowVisibilityChanged(bool isVisible);

    bool isOnScreen() const { return isOnScreen_; }
    bool isWindowVisible() const { return isWindowVisible_; }
    bool isWatching() const { return isWatching_; }
    // Stops watching now, if it was, and for good: the watcher is going away.
    void end();

private:
    void update();

    std::function<void()> start_;
    std::function<void()> stop_;
    Timers& timers_;
    bool isOnScreen_ = false;
    // A view counts as visible until its window says otherwise.
    bool isWindowVisible_ = true;
    bool isWatching_ = false;
    Timers::Handle release_ = 0;
};

// The gate carried by a widget: on screen while the widget is shown, its window
// visible while that window is neither minimised, unmapped nor unexposed.
// (Whether a window is merely covered by another one cannot be known on X11,
// so a covered window counts as visible.) Window reports are handed over on a
// later turn of the event loop. It is a child of the widget it watches.
class WatchesWhileVisible : public QObject {
    Q_OBJECT

public:
    WatchesWhileVisible(QWidget* watched, std::function<void()> start, std::function<void()> stop, Timers& timers);

    const VisibilityGate& gate() const { return gate_; }

    // Ends the watch now (stopping it if it runs) and ignores the widget from
    // here on. A view whose stop touches its members calls it from its own
    // destructor: a shown window taken apart is hidden by the base class's
    // destructor, when those members are already gone.
    void finish();

    // Whether a window can be seen now: shown, not minimised, exposed.
    static bool isWindowVisible(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void report();

    QWidget* watched_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    VisibilityGate gate_;
};

} // namespace deruzev
