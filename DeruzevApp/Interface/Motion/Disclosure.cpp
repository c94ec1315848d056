#include "Interface/Motion/Disclosure.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <cmath>

namespace deruzev {

Disclosure::Disclosure(Timers& timers, bool open, const Motion& motion, QWidget* parent)
    : QWidget(parent), open_(open), openness_(timers, open ? 1.0 : 0.0, motion, [this] { frame(); }) {
    openness_.setShownTest([this] { return isOnScreen(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (!open) {
        setVisible(false);
    }
}

void Disclosure::reveal(bool shown) {
    // Never a window of its own.
    if (shown == !isHidden() || (shown && !parentWidget())) {
        return;
    }
    setVisible(shown);
}

bool Disclosure::isOnScreen() const {
    const QWidget* host = parentWidget() ? parentWidget() : this;
    return host->isVisible() && !host->window()->isMinimized();
}

void Disclosure::setBody(QWidget* body) {
    QWidget* former = body_;
    if (former == body) {
        return;
    }
    if (former) {
        former->hide();
        former->deleteLater();
    }
    fade_ = nullptr;
    body_ = body;
    if (body) {
        body->setParent(this);
        body->show();
    }
    frame();
}

void Disclosure::setOpen(bool open, bool animated) {
    if (open == open_ && (animated || !isMoving())) {
        return;
    }
    open_ = open;
    // Moved first, then shown: showing lays out the shown parents at once, so
    // a section that lands open is already as tall as its body by then.
    openness_.moveTo(open ? 1.0 : 0.0, animated);
    if (open) {
        reveal(true);
    }
}

int Disclosure::fullHeight(int width) const {
    const QWidget* body = body_;
    if (!body) {
        return 0;
    }
    if (body->hasHeightForWidth()) {
        return body->heightForWidth(width);
    }
    return body->sizeHint().height();
}

QSize Disclosure::sizeHint() const {
    const QWidget* body = body_;
    const QSize full = body ? body->sizeHint() : QSize(0, 0);
    return {full.width(), static_cast<int>(std::lround(fullHeight(full.width()) * openness()))};
}

QSize Disclosure::minimumSizeHint() const {
    const QWidget* body = body_;
    const QSize full = body ? body->minimumSizeHint() : QSize(0, 0);
    return {full.width(), sizeHint().height()};
}

bool Disclosure::hasHeightForWidth() const {
    const QWidget* body = body_;
    return body && body->hasHeightForWidth();
}

int Disclosure::heightForWidth(int width) const {
    return static_cast<int>(std::lround(fullHeight(width) * openness()));
}

void Disclosure::frame() {
    const double now = openness();
    const bool moving = isMoving();
    if (QWidget* body = body_) {
        // The fade costs an off-screen drawing: only while moving.
        QGraphicsOpacityEffect* fade = fade_;
        if (moving && now < 1.0) {
            if (!fade) {
                fade = new QGraphicsOpacityEffect(body);
                body->setGraphicsEffect(fade);
                fade_ = fade;
            }
            fade->setOpacity(now);
        } else if (fade) {
            body->setGraphicsEffect(nullptr);
            fade_ = nullptr;
        }
    }
    if (!moving) {
        reveal(open_);
    }
    placeBody();
    updateGeometry();
    emit moved();
    if (wasMoving_ && !moving) {
        emit settled(open_);
    }
    wasMoving_ = moving;
}

void Disclosure::placeBody() {
    if (QWidget* body = body_) {
        body->setGeometry(0, 0, width(), std::max(fullHeight(width()), height()));
    }
}

void Disclosure::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBody();
}

bool Disclosure::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The body's own size changed (rows came or went).
        placeBody();
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace deruzev

#include "moc_Disclosure.cpp"
