#include "Interface/Readings/RingReading.h"

#include "Interface/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace deruzev {
namespace {

double clampedHead(double head) { return std::isfinite(head) ? std::clamp(head, 0.0, 1.0) : 0.0; }

double ringSeconds(Timers::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

Timers::Clock::duration ringInterval(double seconds) {
    return std::chrono::duration_cast<Timers::Clock::duration>(std::chrono::duration<double>(seconds));
}

// The landing: a cubic Bézier with control points (1/3, 2/3) and (2/3, 1),
// which is y = 2x - x², leaving at twice its average speed.
qreal landingCurve(qreal progress) { return 2 * progress - progress * progress; }

} // namespace

double RingReading::Tween::at(Timers::Clock::time_point now) const {
    if (seconds <= 0) {
        return to;
    }
    const double elapsed = ringSeconds(now - start) / seconds;
    if (elapsed >= 1) {
        return to;
    }
    if (elapsed <= 0) {
        return from;
    }
    return from + (to - from) * curve.valueForProgress(elapsed);
}

bool RingReading::Tween::isMoving(Timers::Clock::time_point now) const {
    return seconds > 0 && ringSeconds(now - start) < seconds;
}

RingReading::RingReading(double diameter, double lineWidth, Timers& timers, QWidget* parent)
    : QWidget(parent), diameter_(diameter), lineWidth_(lineWidth), timers_(timers) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing here follows the layout direction: the painting below runs
    // clockwise from 12 o'clock in right-to-left languages too.
    const int side = static_cast<int>(std::ceil(diameter_));
    setFixedSize(side, side);
    sweep_.to = sweep_.from = markLength;
}

RingReading::~RingReading() {
    cancelTask();
    timers_.cancel(frame_);
}

double RingReading::eased(double progress) { return progress * (2 - progress); }

void RingReading::set(Tween& tween, double to, Motion motion, double seconds) {
    const auto now = timers_.now();
    tween.from = tween.at(now);
    tween.to = to;
    tween.start = now;
    switch (motion) {
    case Motion::none:
        tween.from = to;
        tween.seconds = 0;
        break;
    case Motion::settle:
        tween.seconds = Brand::settle().durationMilliseconds / 1000.0;
        tween.curve = Brand::settle().curve;
        break;
    case Motion::landing:
        tween.seconds = seconds;
        tween.curve = QEasingCurve();
        tween.curve.setCustomType(landingCurve);
        break;
    }
}

void RingReading::setTrace(Arc arc, bool animated) {
    set(traceStart_, arc.start, animated ? Motion::settle : Motion::none);
    set(traceEnd_, arc.end, animated ? Motion::settle : Motion::none);
    traceOnRing_ = arc.isOnRing;
}

double RingReading::progress(const LayDown& layDown, Timers::Clock::time_point now) const {
    if (layDown.seconds <= 0) {
        return 1;
    }
    return std::clamp(ringSeconds(now - layDown.departure) / layDown.seconds, 0.0, 1.0);
}

double RingReading::drawnTurns(Timers::Clock::time_point now) const {
    if (!orbit_) {
        return turns_.at(now);
    }
    const double x = orbit_->origin + ringSeconds(now - orbit_->departure) / turnSeconds;
    return x - std::floor(x);
}

double RingReading::drawnTurns() const { return drawnTurns(timers_.now()); }

double RingReading::drawnSweep() const { return sweep_.at(timers_.now()); }

RingReading::Arc RingReading::drawnArc() const {
    const auto now = timers_.now();
    if (layDown_) {
        return {0, layDown_->head * eased(progress(*layDown_, now)), true};
    }
    return {traceStart_.at(now), traceEnd_.at(now), traceOnRing_};
}

double RingReading::shownHead() const {
    const Arc arc = drawnArc();
    return arc.isOnRing ? arc.end : 0;
}

void RingReading::setHead(double head) {
    const double to = clampedHead(head);
    if (to == head_) {
        return;
    }
    head_ = to;
    // Off screen the next placement takes the new reading; while travelling
    // the landing does.
    if (!hasPlaced_ || !isVisible() || isTravelling_) {
        return;
    }
    // A lay-down still under way ends where it stands, so that the arc comes
    // to rest on this reading and not on the one the scan ended with.
    stopLayingDown();
    land(true);
    tick();
}

void RingReading::setTravelling(bool isTravelling) {
    if (isTravelling == isTravelling_) {
        return;
    }
    isTravelling_ = isTravelling;
    if (isVisible()) {
        place();
    }
}

void RingReading::cancelTask() {
    ++generation_;
    timers_.cancel(task_);
    task_ = 0;
}

void RingReading::place() {
    cancelTask();
    const bool wasPlaced = hasPlaced_;
    hasPlaced_ = true;
    stopLayingDown();
    if (isTravelling_) {
        if (wasPlaced) {
            setTrace({head_, head_, true}, true);
            const auto generation = generation_;
            task_ = timers_.after(shrinkTime, [this, generation] {
                if (generation != generation_) {
                    return;
                }
                task_ = 0;
                setTrace({0, 0, false}, false);
                travel(true);
                tick();
            });
        } else {
            travel(false);
        }
    } else {
        land(wasPlaced);
        waitForTheArc();
    }
    tick();
}

void RingReading::travel(bool animated) {
    const double turns = turns_.to;
    orbit_ = Orbit{turns - std::floor(turns), timers_.now()};
    set(sweep_, markLength, animated ? Motion::settle : Motion::none);
}

void RingReading::land(bool animated) {
    const auto now = timers_.now();
    const bool wasOrbiting = orbit_.has_value();
    const double current = drawnTurns(now);
    orbit_.reset();
    set(turns_, current, Motion::none);
    const double target = head_ - markLength > 0 ? head_ - markLength : 0;
    double delta = std::fmod(target - current, 1.0);
    if (delta < 0) {
        delta += 1;
    }
    double step = delta;
    if (!wasOrbiting) {
        step = delta <= 0.5 ? delta : delta - 1;
        set(turns_, current + step, animated ? Motion::settle : Motion::none);
    } else {
        set(turns_, current + step, animated ? Motion::landing : Motion::none, 2 * step * turnSeconds);
    }
    set(sweep_, head_ > markLength ? markLength : head_, animated ? Motion::settle : Motion::none);
    layOut(head_, step, now, animated, wasOrbiting);
}

void RingReading::layOut(double to, double over, Timers::Clock::time_point from, bool animated, bool arriving) {
    if (arriving && animated) {
        setTrace({0, 0, false}, false);
        layDown_ = LayDown{to, from, 2 * over * turnSeconds};
        return;
    }
    setTrace({0, to, true}, animated);
}

void RingReading::waitForTheArc() {
    if (!layDown_) {
        return;
    }
    if (layDown_->seconds <= 0) {
        stopLayingDown();
        return;
    }
    const auto generation = generation_;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(ringInterval(layDown_->seconds));
    task_ = timers_.after(wait, [this, generation] {
        if (generation != generation_) {
            return;
        }
        task_ = 0;
        stopLayingDown();
        tick();
    });
}

void RingReading::stopLayingDown() {
    if (!layDown_) {
        return;
    }
    const double p = progress(*layDown_, timers_.now());
    setTrace({0, layDown_->head * eased(p), true}, false);
    layDown_.reset();
}

bool RingReading::isMoving() const {
    const auto now = timers_.now();
    return orbit_ || layDown_ || turns_.isMoving(now) || sweep_.isMoving(now) || traceStart_.isMoving(now) ||
           traceEnd_.isMoving(now);
}

RingReading::Strokes RingReading::strokes() const {
    const double inset = lineWidth_ / 2;
    const QRectF circle(inset, inset, diameter_ - lineWidth_, diameter_ - lineWidth_);
    Strokes drawn;
    const Arc arc = drawnArc();
    if (arc.isOnRing) {
        drawn.arc = arcPath(circle, arc.start, arc.end);
    }
    const double turns = drawnTurns();
    const double from = turns - std::floor(turns);
    drawn.mark = arcPath(circle, from, from + drawnSweep());
    return drawn;
}

std::optional<QRectF> RingReading::arcBounds(const QRectF& circle, double from, double to) {
    if (!(from < to)) {
        return std::nullopt;
    }
    if (to - from >= 1) {
        return circle;
    }
    const QPointF centre = circle.center();
    const double across = circle.width() / 2;
    const double down = circle.height() / 2;
    const auto at = [&](double turns) {
        const double angle = 2 * std::numbers::pi * turns;
        return QPointF(centre.x() + across * std::sin(angle), centre.y() - down * std::cos(angle));
    };
    const QPointF first = at(from);
    const QPointF last = at(to);
    double left = std::min(first.x(), last.x());
    double right = std::max(first.x(), last.x());
    double top = std::min(first.y(), last.y());
    double bottom = std::max(first.y(), last.y());
    // Where the arc passes 12, 3, 6 or 9 o'clock it reaches the circle's box.
    for (double quarter = std::ceil(from * 4); quarter < to * 4; ++quarter) {
        switch (static_cast<int>(quarter - 4 * std::floor(quarter / 4))) {
        case 0:
            top = circle.top();
            break;
        case 1:
            right = circle.right();
            break;
        case 2:
            bottom = circle.bottom();
            break;
        default:
            left = circle.left();
            break;
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRect RingReading::drawnRect() const {
    const double inset = lineWidth_ / 2;
    const QRectF circle(inset, inset, diameter_ - lineWidth_, diameter_ - lineWidth_);
    const Arc arc = drawnArc();
    const double turns = drawnTurns();
    const double from = turns - std::floor(turns);
    auto covered = arcBounds(circle, from, from + drawnSweep());
    if (const auto measured = arc.isOnRing ? arcBounds(circle, arc.start, arc.end) : std::nullopt) {
        // Not QRectF::united: it drops a box of no size, and a dot of an arc
        // still has its round caps.
        covered = covered ? QRectF(QPointF(std::min(covered->left(), measured->left()),
                                           std::min(covered->top(), measured->top())),
                                   QPointF(std::max(covered->right(), measured->right()),
                                           std::max(covered->bottom(), measured->bottom())))
                          : *measured;
    }
    if (!covered) {
        return {};
    }
    // The pen reaches half its width beyond the path (the round caps too);
    // one more pixel for antialiasing and rounding.
    const double reach = lineWidth_ / 2 + 1;
    return covered->adjusted(-reach, -reach, reach, reach).toAlignedRect().intersected(rect());
}

void RingReading::tick() {
    // Only the arc and the mark move: the pixels they covered last time and
    // those they cover now are all that change.
    const QRect area = painted_.united(drawnRect());
    if (area.isEmpty()) {
        underlay_.paintBelow();
    } else {
        underlay_.prepareFrame(area);
        update(area);
    }
    if (frame_ == 0 && isVisible() && isMoving()) {
        frame_ = timers_.after(frameInterval, [this] { frame(); });
    }
}

void RingReading::frame() {
    frame_ = 0;
    tick();
}

void RingReading::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

void RingReading::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the screen ends the placing task; the states stay as they are.
    cancelTask();
    timers_.cancel(frame_);
    frame_ = 0;
}

QSize RingReading::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

QPainterPath RingReading::arcPath(const QRectF& circle, double from, double to) {
    QPainterPath path;
    if (!(from < to)) {
        return path;
    }
    // Qt counts degrees anticlockwise from 3 o'clock.
    const double start = 90 - from * 360;
    path.arcMoveTo(circle, start);
    path.arcTo(circle, start, -(to - from) * 360);
    return path;
}

bool RingReading::event(QEvent* event) {
    underlay_.follow(*event);
    return QWidget::event(event);
}

void RingReading::paintEvent(QPaintEvent* event) {
    const bool laysBack = underlay_.beginPaint();
    const Strokes drawn = strokes();
    painted_ = drawnRect();
    QPainter painter(this);
    if (QImage* device = UnderlayCopy::deviceImage(painter)) {
        const QTransform toDevice = painter.deviceTransform();
        QRegion missing;
        for (const QRect& part : event->region()) {
            missing += underlay_.layBackOrTake(*device, part, toDevice, laysBack);
        }
        underlay_.repaintMissing(missing);
    } else if (laysBack) {
        underlay_.repaintMissing(underlay_.restore(painter, event->region()));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const auto pen = [&](const QColor& colour) {
        QPen made(colour, lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        made.setMiterLimit(10);
        return made;
    };
    painter.setBrush(Qt::NoBrush);
    if (!drawn.arc.isEmpty()) {
        painter.setPen(pen(Brand::measuredArc().current()));
        painter.drawPath(drawn.arc);
    }
    painter.setPen(pen(Brand::accent().current()));
    painter.drawPath(drawn.mark);
}

} // namespace deruzev

#include "moc_RingReading.cpp"
