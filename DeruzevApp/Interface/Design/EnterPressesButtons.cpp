#include "Interface/Design/EnterPressesButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace deruzev {

namespace {

EnterPressesButtons* installed = nullptr;

} // namespace

void EnterPressesButtons::install() {
    if (installed != nullptr || qApp == nullptr) {
        return;
    }
    installed = new EnterPressesButtons(qApp);
    qApp->installEventFilter(installed);
}

void EnterPressesButtons::uninstall() {
    if (installed == nullptr) {
        return;
    }
    if (qApp != nullptr) {
        qApp->removeEventFilter(installed);
    }
    delete installed;
    installed = nullptr;
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier ||
        key->isAutoRepeat()) {
        return QObject::eventFilter(watched, event);
    }
    // The key reaches the focused widget first; it is seen here again, on a
    // widget around it, only when that widget left it unused.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    auto* around = qobject_cast<QWidget*>(watched);
    if (button == nullptr || around == nullptr || around == button || !around->isAncestorOf(button) ||
        !button->isEnabled() || !button->isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    button->animateClick();
    key->accept();
    return true;
}

} // namespace deruzev

#include "moc_EnterPressesButtons.cpp"
