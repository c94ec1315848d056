#include "Interface/Design/ConfirmingButton.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QStyleHints>

namespace deruzev {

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

std::chrono::milliseconds TwoStepPress::platformSettle() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::chrono::milliseconds(400);
    }
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

ConfirmingButton::ConfirmingButton(std::function<void()> action, QWidget* label, QWidget* armed, QWidget* parent,
                                   Timers& timers, std::optional<std::chrono::milliseconds> settle)
    : QAbstractButton(parent), action_(std::move(action)), label_(label), armed_(armed),
      faces_(new QStackedLayout(this)), timers_(timers) {
    presses_.settle = settle.value_or(TwoStepPress::platformSettle());
    faces_->setContentsMargins(0, 0, 0, 0);
    for (auto* face : {label_, armed_}) {
        // The faces only show; the button takes every press.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        faces_->addWidget(face);
    }
    showFace(false);
    connect(this, &QAbstractButton::clicked, this, &ConfirmingButton::press);
}

ConfirmingButton::~ConfirmingButton() { timers_.cancel(disarming_); }

QWidget* ConfirmingButton::face() const { return faces_->currentWidget(); }

void ConfirmingButton::press() {
    timers_.cancel(disarming_);
    disarming_ = 0;
    const auto outcome = presses_.press(timers_.now());
    showFace(true);
    if (outcome == TwoStepPress::Outcome::confirmed) {
        if (action_) {
            action_();
        }
        return;
    }
    disarmLater();
}

void ConfirmingButton::disarmLater() {
    disarming_ = timers_.after(disarmDelay, [this] {
        disarming_ = 0;
        presses_.disarm();
        showFace(true);
    });
}

void ConfirmingButton::showFace(bool animated) {
    auto* next = presses_.isArmed ? armed_ : label_;
    if (faces_->currentWidget() == next) {
        return;
    }
    faces_->setCurrentWidget(next);
    updateGeometry();
    if (!animated || !isVisible()) {
        return;
    }
    // The new face fades in with the snap movement.
    auto* effect = new QGraphicsOpacityEffect(next);
    effect->setOpacity(0);
    next->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(Brand::snap().durationMilliseconds);
    fade->setEasingCurve(Brand::snap().curve);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QAbstractAnimation::finished, next, [next, effect] {
        if (next->graphicsEffect() == effect) {
            next->setGraphicsEffect(nullptr);
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize ConfirmingButton::sizeHint() const { return faces_->currentWidget()->sizeHint(); }

QSize ConfirmingButton::minimumSizeHint() const { return sizeHint(); }

void ConfirmingButton::paintEvent(QPaintEvent*) {
    // Plain: the faces are the whole look.
}

void ConfirmingButton::hideEvent(QHideEvent* event) {
    timers_.cancel(disarming_);
    disarming_ = 0;
    presses_.disarm();
    showFace(false);
    QAbstractButton::hideEvent(event);
}

QWidget* makeArmedEndChip(QWidget* parent) {
    return new MonoChip(localizedText("process.end.confirm"), Brand::danger(), parent);
}

} // namespace deruzev

#include "moc_ConfirmingButton.cpp"
