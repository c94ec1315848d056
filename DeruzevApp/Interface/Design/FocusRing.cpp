#include "Interface/Design/FocusRing.h"

#include "Interface/Design/DesignTokens.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace deruzev {

// Watches the whole application for focus moves and mouse presses.
class FocusRing::Tracker : public QObject {
public:
    using QObject::QObject;

    QPointer<FocusRing> ring;
    // Whether the user's last input was a key rather than a mouse press. A
    // control hidden by a click hands its focus on as if by Tab; that is not
    // the keyboard's doing and shows no ring.
    bool keyLast = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace {

FocusRing::Tracker* tracker = nullptr;

bool byKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

void FocusRing::install() {
    if (tracker != nullptr || qApp == nullptr) {
        return;
    }
    tracker = new Tracker(qApp);
    qApp->installEventFilter(tracker);
}

FocusRing* FocusRing::shown() {
    if (tracker == nullptr) {
        return nullptr;
    }
    FocusRing* ring = tracker->ring.data();
    return ring != nullptr && ring->isVisible() ? ring : nullptr;
}

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focus.ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FocusRing::dismiss() {
    for (const auto& watched : watched_) {
        if (watched) {
            watched->removeEventFilter(this);
        }
    }
    watched_.clear();
    target_ = nullptr;
    hide();
}

void FocusRing::follow(QWidget* target) {
    dismiss();
    target_ = target;
    // The control moves on the window when any folder of widgets around it
    // moves (a banner above it grows, its page scrolls), without a move of
    // its own: the ring watches the whole chain up to the window.
    QWidget* window = parentWidget();
    for (QWidget* widget = target; widget != nullptr && widget != window; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
    place();
}

void FocusRing::place() {
    QWidget* target = target_.data();
    QWidget* parent = parentWidget();
    if (target == nullptr || parent == nullptr || !target->isVisible()) {
        hide();
        return;
    }
    const QRect around(target->mapTo(parent, QPoint(0, 0)), target->size());
    // A control scrolled out of its page shows no ring over what covers it.
    QRect seen = around & parent->rect();
    for (QWidget* widget = target->parentWidget(); widget != nullptr && widget != parent;
         widget = widget->parentWidget()) {
        seen &= QRect(widget->mapTo(parent, QPoint(0, 0)), widget->size());
    }
    if (seen.isEmpty()) {
        hide();
        return;
    }
    setGeometry(around.adjusted(-outset, -outset, outset, outset));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    const bool isWatched =
        std::ranges::any_of(watched_, [watched](const QPointer<QWidget>& widget) { return widget.data() == watched; });
    if (isWatched) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Brand::accentStroke().current(), width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.drawRoundedRect(ring, radius, radius);
}

bool FocusRing::Tracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == nullptr || widget->isWindow() || widget->window() == nullptr) {
            break;
        }
        if (!byKeyboard(reason) || !keyLast) {
            if (ring && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                ring->dismiss();
            }
            break;
        }
        QWidget* window = widget->window();
        FocusRing* current = ring.data();
        if (current == nullptr || current->parentWidget() != window) {
            if (current != nullptr) {
                current->deleteLater();
            }
            current = new FocusRing(window);
            ring = current;
        }
        current->follow(widget);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        keyLast = true;
        break;
    case QEvent::MouseButtonPress:
        keyLast = false;
        if (ring) {
            ring->dismiss();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace deruzev

#include "moc_FocusRing.cpp"
