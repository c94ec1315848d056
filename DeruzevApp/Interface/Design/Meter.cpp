/*
 * Draws a capsule track with a fill, either as a widget that moves to a new fraction or once into
 * a given rectangle. Both ways take the fill's width from fillWidth, so they agree on small,
 * over-full and invalid fractions. In the widget, setFraction stores the target and starts the
 * animation; each animation value lands in shownFraction_ and asks for a repaint, which reads it
 * back through shownFillWidth.
 */
#include "Interface/Design/Meter.h"

#include "Interface/Design/ComponentShapes.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace deruzev {

Meter::Meter(double fraction, AppearanceColor tint, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(std::move(tint)), height_(height), shownFraction_(fraction),
      animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rounded up so that a fractional height still fits: 4.5 gives a widget 5 pixels tall, while
    // the capsule itself is drawn 4.5 tall.
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    animation_->setDuration(Brand::settle().durationMilliseconds);
    animation_->setEasingCurve(Brand::settle().curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFraction_ = value.toDouble();
        update();
    });
}

double Meter::fillWidth(double fraction, double width, double height) {
    if (!(fraction > 0)) { // zero, negative and not-a-number alike
        return 0;
    }
    if (fraction > 1) {
        return std::max(width, height);
    }
    // The height is the least width, which makes the smallest fill round: 0.01 of a track 200 wide
    // and 6 tall would be 2, and becomes 6.
    return std::max(fraction * width, height);
}

void Meter::setFraction(double fraction) {
    // Movement starts from the fraction drawn now, so a change made halfway through a run goes on
    // from there instead of jumping back.
    const double from = std::isfinite(shownFraction_) ? std::clamp(shownFraction_, 0.0, 1.0) : 0.0;
    fraction_ = fraction;
    animation_->stop();
    // A meter that isn't on screen takes the new fraction at once and shows no movement when it
    // appears later.
    if (!isVisible()) {
        shownFraction_ = fraction;
        update();
        return;
    }
    // Moves between clamped fractions; the fill rule applies at each step.
    animation_->setStartValue(from);
    animation_->setEndValue(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
    animation_->start();
}

double Meter::targetFillWidth() const { return fillWidth(fraction_, width(), height_); }

double Meter::shownFillWidth() const {
    // The animated value counts only during a run; at rest the width comes from the stored target.
    if (animation_->state() != QAbstractAnimation::Running) {
        return targetFillWidth();
    }
    return fillWidth(shownFraction_, width(), height_);
}

QSize Meter::sizeHint() const { return ComponentShapes::ceilSize(100, height_); }

void Meter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void Meter::paint(QPainter& painter, const QRectF& track, double fraction, const AppearanceColor& tint,
                  Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ComponentShapes::capsule(track), Brand::meterTrack().current());
    const double fill = fillWidth(fraction, track.width(), track.height());
    if (fill > 0) {
        // The fill is placed in a track starting at zero, mirrored across the track's width, and
        // only then moved to where the track really lies.
        const QRectF local =
            ComponentShapes::mirrored(QRectF(0, 0, fill, track.height()), track.width(), direction == Qt::RightToLeft);
        painter.fillPath(ComponentShapes::capsule(local.translated(track.topLeft())), tint.current());
    }
    painter.restore();
}

void Meter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height_);
    painter.fillPath(ComponentShapes::capsule(track), Brand::meterTrack().current());
    const double fill = shownFillWidth();
    if (fill > 0) {
        painter.fillPath(ComponentShapes::capsule(ComponentShapes::mirrored(QRectF(0, 0, fill, height_), width(),
                                                                            layoutDirection() == Qt::RightToLeft)),
                         tint_.current());
    }
}

} // namespace deruzev

#include "moc_Meter.cpp"
