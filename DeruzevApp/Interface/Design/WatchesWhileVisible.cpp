#include "Interface/Design/WatchesWhileVisible.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace deruzev {

VisibilityGate::VisibilityGate(std::function<void()> start, std::function<void()> stop, Timers& timers)
    : start_(std::move(start)), stop_(std::move(stop)), timers_(timers) {}

VisibilityGate::~VisibilityGate() { timers_.cancel(release_); }

void VisibilityGate::end() {
    timers_.cancel(release_);
    release_ = 0;
    isOnScreen_ = false;
    isWindowVisible_ = false;
    if (isWatching_) {
        isWatching_ = false;
        stop_();
    }
}

void VisibilityGate::appeared() {
    isOnScreen_ = true;
    update();
}

void VisibilityGate::disappeared() {
    isOnScreen_ = false;
    update();
}

void VisibilityGate::windowVisibilityChanged(bool isVisible) {
    if (isVisible == isWindowVisible_) {
        return;
    }
    isWindowVisible_ = isVisible;
    update();
}

void VisibilityGate::update() {
    timers_.cancel(release_);
    release_ = 0;
    const bool visible = isOnScreen_ && isWindowVisible_;
    if (visible) {
        if (!isWatching_) {
            isWatching_ = true;
            start_();
        }
        return;
    }
    if (!isWatching_) {
        return;
    }
    if (isOnScreen_) {
        // Hidden or minimised: keep watching through the grace.
        release_ = timers_.after(grace, [this] {
            release_ = 0;
            if (isWatching_) {
                isWatching_ = false;
                stop_();
            }
        });
        return;
    }
    isWatching_ = false;
    stop_();
}

WatchesWhileVisible::WatchesWhileVisible(QWidget* watched, std::function<void()> start, std::function<void()> stop,
                                         Timers& timers)
    : QObject(watched), watched_(watched), gate_(std::move(start), std::move(stop), timers) {
    watched_->installEventFilter(this);
    if (watched_->isVisible()) {
        followWindow();
        gate_.appeared();
        report();
    }
}

void WatchesWhileVisible::finish() {
    watched_->removeEventFilter(this);
    if (window_) {
        window_->removeEventFilter(this);
    }
    if (handle_) {
        handle_->removeEventFilter(this);
    }
    gate_.end();
}

bool WatchesWhileVisible::isWindowVisible(const QWidget* window) {
    if (window == nullptr || !window->isVisible() || window->isMinimized()) {
        return false;
    }
    const auto* handle = window->windowHandle();
    return handle != nullptr && handle->isExposed();
}

bool WatchesWhileVisible::eventFilter(QObject* object, QEvent* event) {
    if (object == watched_) {
        switch (event->type()) {
        case QEvent::Show:
            followWindow();
            // A window's own show or restore reaches us as a show too.
            if (!gate_.isOnScreen() && watched_->isVisible()) {
                gate_.appeared();
            }
            report();
            break;
        case QEvent::Hide:
            // A minimised or unmapped window hides its widgets spontaneously:
            // that is the window turning hidden, not the view leaving.
            if (event->spontaneous() && watched_->isVisibleTo(watched_->window())) {
                report();
            } else if (gate_.isOnScreen()) {
                gate_.disappeared();
            }
            break;
        case QEvent::ParentChange:
            followWindow();
            break;
        default:
            break;
        }
    } else if (object == window_ || object == handle_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
            report();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(object, event);
}

void WatchesWhileVisible::followWindow() {
    auto* window = watched_->window();
    if (window != watched_ && window != window_) {
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = window;
        window_->installEventFilter(this);
    }
    auto* handle = window->windowHandle();
    if (handle != handle_) {
        if (handle_) {
            handle_->removeEventFilter(this);
        }
        handle_ = handle;
        if (handle_) {
            handle_->installEventFilter(this);
        }
    }
}

void WatchesWhileVisible::report() {
    // Read now, handed over on a later turn of the event loop.
    const bool visible = isWindowVisible(watched_->window());
    QMetaObject::invokeMethod(
        this, [this, visible] { gate_.windowVisibilityChanged(visible); }, Qt::QueuedConnection);
}

} // namespace deruzev

#include "moc_WatchesWhileVisible.cpp"
