/*
 * A button that runs its action only on a second press. TwoStepPress judges each press by its
 * time, and ConfirmingButton supplies that time, shows the matching face and holds one timer that
 * disarms after a pause. Hiding the button disarms it too.
 */
#include "ConfirmingButton.h"

#include "Components.h"
#include "DesignTokens.h"
#include "Support/Localization.h"

#include <QGuiApplication>
#include <QStackedLayout>
#include <QStyleHints>

namespace deruzev {

// With a settle time of 400 ms, a press at 0 arms, one at 300 is too early and one at 400
// confirms. An early press leaves armedAt alone, so the wait still counts from the first.
TwoStepPress::Outcome TwoStepPress::press(Timers::Clock::time_point now) {
    if (!isArmed || !armedAt) {
        isArmed = true;
        armedAt = now;
        return Outcome::armed;
    }
    if (now - *armedAt >= settle) {
        disarm();
        return Outcome::confirmed;
    }
    return Outcome::tooEarly;
}

void TwoStepPress::disarm() {
    isArmed = false;
    armedAt.reset();
}

namespace {

std::chrono::milliseconds doubleClickInterval() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::chrono::milliseconds(400);
    }
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

} // namespace

ConfirmingButton::ConfirmingButton(std::function<void()> action, QWidget* label, QWidget* armed, QWidget* parent,
                                   Timers& timers, std::optional<std::chrono::milliseconds> settle)
    : QAbstractButton(parent), action_(std::move(action)), label_(label), armed_(armed),
      faces_(new QStackedLayout(this)), timers_(timers) {
    // By default the wait is the double-click interval, so the second half of a double click does
    // not confirm.
    presses_.settle = settle.value_or(doubleClickInterval());
    faces_->setContentsMargins(0, 0, 0, 0);
    for (auto* face : {label_, armed_}) {
        // The faces only show; the button takes every press.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        faces_->addWidget(face);
    }
    showFace();
    connect(this, &QAbstractButton::clicked, this, &ConfirmingButton::press);
}

// The timer's callback uses this button, so it must not outlive it.
ConfirmingButton::~ConfirmingButton() { timers_.cancel(disarming_); }

QWidget* ConfirmingButton::face() const { return faces_->currentWidget(); }

void ConfirmingButton::press() {
    timers_.cancel(disarming_);
    // 0 marks that no timer is pending.
    disarming_ = 0;
    const auto outcome = presses_.press(timers_.now());
    showFace();
    if (outcome == TwoStepPress::Outcome::confirmed) {
        if (action_) {
            action_();
        }
        return;
    }
    // Reached after an early press as well, which therefore starts the disarm delay anew.
    disarmLater();
}

void ConfirmingButton::disarmLater() {
    disarming_ = timers_.after(disarmDelay, [this] {
        disarming_ = 0;
        presses_.disarm();
        showFace();
    });
}

void ConfirmingButton::showFace() {
    faces_->setCurrentWidget(presses_.isArmed ? armed_ : label_);
    // The size hint is that of the current face, so the surrounding layout must ask for it again.
    updateGeometry();
}

QSize ConfirmingButton::sizeHint() const { return faces_->currentWidget()->sizeHint(); }

QSize ConfirmingButton::minimumSizeHint() const { return sizeHint(); }

void ConfirmingButton::paintEvent(QPaintEvent*) {
    // Plain: the faces are the whole look.
}

// A button hidden while armed needs two presses again when it comes back.
void ConfirmingButton::hideEvent(QHideEvent* event) {
    timers_.cancel(disarming_);
    disarming_ = 0;
    presses_.disarm();
    showFace();
    QAbstractButton::hideEvent(event);
}

QWidget* makeArmedEndChip(QWidget* parent) {
    return new MonoChip(QString::fromStdString(duruzivoza::L("process.end.confirm")), Brand::danger(), parent);
}

} // namespace deruzev
