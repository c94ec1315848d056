#include "Interface/Motion/Arrival.h"

#include <QGraphicsEffect>
#include <QPainter>

namespace deruzev {
namespace {

// Draws its widget moved and faded.
class ArrivalEffect : public QGraphicsEffect {
public:
    explicit ArrivalEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void set(QPointF offset, double opacity) {
        offset_ = offset;
        opacity_ = opacity;
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(rect.translated(offset_)); }

protected:
    void draw(QPainter* painter) override {
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->translate(offset_);
        drawSource(painter);
        painter->restore();
    }

private:
    QPointF offset_;
    double opacity_ = 1;
};

} // namespace

Arrival::Arrival(QWidget* widget, Timers& timers, const Motion& motion, QPointF offset)
    : QObject(widget), widget_(widget), offset_(offset), progress_(timers, 1.0, motion, [this] { frame(); }) {
    // A widget about to arrive is still hidden: its parent's showing counts.
    progress_.setShownTest([this] {
        const QWidget* host = widget_->parentWidget() ? widget_->parentWidget() : widget_;
        return host->isVisible();
    });
}

void Arrival::arrive() {
    done_ = nullptr;
    if (!progress_.isMoving()) {
        progress_.moveTo(0.0, false);
    }
    progress_.moveTo(1.0);
}

void Arrival::leave(std::function<void()> done) {
    done_ = std::move(done);
    progress_.moveTo(0.0);
    if (!progress_.isMoving()) {
        frame();
    }
}

void Arrival::setPresent(bool present) {
    if (present) {
        if (widget_->isHidden()) {
            widget_->show();
            arrive();
        } else if (isLeaving()) {
            arrive();
        }
    } else if (widget_->isHidden()) {
        // Hidden only because its window is not shown yet: it stays hidden when it is.
        widget_->hide();
    } else if (!isLeaving()) {
        leave([widget = widget_] { widget->hide(); });
    }
}

void Arrival::setPresent(QWidget* widget, bool present) {
    if (auto* arrival = of(widget)) {
        arrival->setPresent(present);
    } else {
        widget->setVisible(present);
    }
}

Arrival* Arrival::of(const QWidget* widget) { return widget->findChild<Arrival*>({}, Qt::FindDirectChildrenOnly); }

void Arrival::frame() {
    const bool moving = progress_.isMoving();
    auto* effect = dynamic_cast<ArrivalEffect*>(widget_->graphicsEffect());
    if (moving) {
        if (!effect) {
            effect = new ArrivalEffect(widget_);
            widget_->setGraphicsEffect(effect);
        }
        effect->set(currentOffset(), opacity());
    } else if (effect) {
        widget_->setGraphicsEffect(nullptr);
    }
    emit moved();
    if (!moving && progress_.target() == 0.0 && done_) {
        auto done = std::move(done_);
        done_ = nullptr;
        done();
    }
}

} // namespace deruzev

#include "moc_Arrival.cpp"
