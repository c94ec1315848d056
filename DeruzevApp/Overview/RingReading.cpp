/*
 * Draws an arc up to a head value and, while travelling, a mark going round the same circle. Two
 * animations drive it: settle_ moves shownHead_ towards head_, and travel_ loops markPosition_
 * from 0 to 1; each step asks for a repaint. head_ is the target and shownHead_ the value in
 * motion, which counts only while settle_ runs. followTravel() alone starts and stops the mark,
 * and it must run whenever travelling or visibility changes.
 */
#include "Overview/RingReading.h"

#include "DesignTokens.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

// NaN and infinities become 0. NaN must not get through, because it never equals itself and would
// defeat the unchanged test in setHead().
double clampedHead(double head) { return std::isfinite(head) ? std::clamp(head, 0.0, 1.0) : 0.0; }

} // namespace

RingReading::RingReading(double diameter, double lineWidth, QWidget* parent)
    : QWidget(parent), diameter_(diameter), lineWidth_(lineWidth), settle_(new QVariantAnimation(this)),
      travel_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(std::ceil(diameter_));
    setFixedSize(side, side);
    settle_->setDuration(Brand::settle().durationMilliseconds);
    settle_->setEasingCurve(Brand::settle().curve);
    connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownHead_ = value.toDouble();
        update();
    });
    travel_->setStartValue(0.0);
    travel_->setEndValue(1.0);
    travel_->setDuration(travelPeriodMilliseconds);
    travel_->setLoopCount(-1);
    connect(travel_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        markPosition_ = value.toDouble();
        update();
    });
}

void RingReading::setHead(double head) {
    const double to = clampedHead(head);
    if (to == head_) {
        return;
    }
    head_ = to;
    // Stopping leaves shownHead_ where the arc is now, so a head changed midway continues from
    // there: going from 0 to 0.8 and redirected at 0.5, it starts again at 0.5.
    settle_->stop();
    // An unseen ring takes its new head at once, so no frames are spent on it.
    if (!isVisible()) {
        shownHead_ = to;
        update();
        return;
    }
    settle_->setStartValue(shownHead_);
    settle_->setEndValue(to);
    settle_->start();
}

double RingReading::shownHead() const { return settle_->state() == QAbstractAnimation::Running ? shownHead_ : head_; }

void RingReading::setTravelling(bool isTravelling) {
    if (isTravelling == isTravelling_) {
        return;
    }
    isTravelling_ = isTravelling;
    followTravel();
    update();
}

bool RingReading::isTicking() const {
    return travel_->state() == QAbstractAnimation::Running || settle_->state() == QAbstractAnimation::Running;
}

void RingReading::followTravel() {
    // Safe to call repeatedly, since each branch acts only when the animation isn't already in the
    // wanted state.
    const bool moves = isTravelling_ && isVisible();
    if (moves && travel_->state() != QAbstractAnimation::Running) {
        travel_->start();
    } else if (!moves && travel_->state() != QAbstractAnimation::Stopped) {
        travel_->stop();
        // Puts the mark back at the top for the next start.
        markPosition_ = 0;
    }
}

void RingReading::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followTravel();
}

void RingReading::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Out of sight the arc simply stands at its head.
    if (settle_->state() == QAbstractAnimation::Running) {
        settle_->stop();
        shownHead_ = head_;
    }
    followTravel();
}

QSize RingReading::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

void RingReading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so the circle is pulled in by half the stroke: diameter 100 with
    // a width of 10 gives a circle 90 wide at 5.
    const double inset = lineWidth_ / 2;
    const QRectF circle(inset, inset, diameter_ - lineWidth_, diameter_ - lineWidth_);
    const double shown = shownHead();
    if (shown > 0) {
        // Flat caps end the arc exactly at the head. A head of 0.25 spans 0.25 * 360 * 16 = 1440
        // units, negated to run clockwise to three o'clock.
        QPen pen(Brand::measuredArc().current(), lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(shown * 360 * 16)));
    }
    if (isTravelling_ && travel_->state() == QAbstractAnimation::Running) {
        const double angle = markPosition_ * 2 * M_PI;
        const double radius = circle.width() / 2;
        const QPointF centre = circle.center();
        // Sine for x and negated cosine for y start at the top and run clockwise, as the arc does:
        // a position of 0.25 lies at the far right.
        const QPointF mark(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent().current());
        painter.drawEllipse(mark, lineWidth_ * 0.45, lineWidth_ * 0.45);
    }
}

} // namespace deruzev
