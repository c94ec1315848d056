#include "Interface/Shell/WindowFrameAutosave.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace deruzev {

WindowFrameAutosave::WindowFrameAutosave(QWidget& window, QString name, UserDefaults& defaults)
    : QObject(&window), window_(&window), name_(std::move(name)), defaults_(&defaults) {
    timer_.setSingleShot(true);
    timer_.setInterval(coalescingMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &WindowFrameAutosave::save);
    window.installEventFilter(this);
}

std::optional<QRect> WindowFrameAutosave::savedFrame() const {
    auto stored = defaults_->object(name_);
    if (!stored || stored->typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    const auto list = stored->toList();
    if (list.size() != 4) {
        return std::nullopt;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = list[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

void WindowFrameAutosave::flush() {
    if (timer_.isActive()) {
        timer_.stop();
        save();
    }
}

QRect WindowFrameAutosave::pulledOntoScreens(const QRect& frame, const QVector<QRect>& screens) {
    if (screens.isEmpty()) {
        return frame;
    }
    const QRect* best = &screens.front();
    qint64 bestArea = -1;
    for (const auto& screen : screens) {
        if (screen.contains(frame)) {
            return frame;
        }
        const QRect overlap = screen.intersected(frame);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    const QRect& target = *best;
    QRect moved(frame.topLeft(),
                QSize(std::min(frame.width(), target.width()), std::min(frame.height(), target.height())));
    moved.moveLeft(std::clamp(moved.left(), target.left(), target.right() - moved.width() + 1));
    moved.moveTop(std::clamp(moved.top(), target.top(), target.bottom() - moved.height() + 1));
    return moved;
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            restore();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (!restoring_ && window_->isVisible()) {
                timer_.start();
            }
            break;
        case QEvent::Hide:
        case QEvent::Close:
            flush();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrameAutosave::restore() {
    auto frame = savedFrame();
    if (!frame) {
        return;
    }
    QVector<QRect> screens;
    for (const auto* screen : QGuiApplication::screens()) {
        screens.push_back(screen->availableGeometry());
    }
    const QRect placed = pulledOntoScreens(*frame, screens);
    // Saved and restored as the same kind of rectangle: the window's own
    // area without the window manager's frame. (A frame position written back
    // as a window position moves the window by its title bar at each launch.)
    restoring_ = true;
    window_->setGeometry(QRect(placed.topLeft(), placed.size().expandedTo(window_->minimumSize())));
    restoring_ = false;
}

void WindowFrameAutosave::save() {
    const QRect frame = window_->geometry();
    defaults_->set(name_, QVariantList{frame.x(), frame.y(), frame.width(), frame.height()});
}

} // namespace deruzev

#include "moc_WindowFrameAutosave.cpp"
