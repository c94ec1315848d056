/*
 * Turns a view's key presses and first focus into calls to step and pressReached, which the
 * derived class fills in. As an event filter it sees each event before the view does: returning
 * true ends a key here, returning false lets the view handle it as well.
 */
#include "Interface/Design/ListKeyboard.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>

namespace deruzev {

ListKeyboardEvents::ListKeyboardEvents(QWidget& view) : view_(&view) { view.installEventFilter(this); }

void ListKeyboardEvents::announce(QWidget& view, const QString& name) {
    view.setAccessibleName(name);
    QAccessibleEvent changed(&view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

bool ListKeyboardEvents::eventFilter(QObject* watched, QEvent* event) {
    // While the view is disabled its events pass through untouched, so neither keys nor focus move
    // the reached control.
    if (watched != view_ || !view_->isEnabled()) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // The view's own handling (repainting) follows.
        if (!hasReached()) {
            step(1);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Down:
        step(1);
        return true;
    case Qt::Key_Up:
        step(-1);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressReached();
        return true;
    default:
        return false;
    }
}

} // namespace deruzev
