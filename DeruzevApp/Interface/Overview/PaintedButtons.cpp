#include "Interface/Overview/PaintedButtons.h"

#include "Interface/Design/DesignTokens.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

namespace deruzev {

PaintedButtons::PaintedButtons(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    animation_->setDuration(Brand::glide().durationMilliseconds);
    animation_->setEasingCurve(Brand::glide().curve);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        glide_ = value.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        glide_ = 1;
        glideFrom_.clear();
        update();
    });
}

QString PaintedButtons::buttonHelp(std::size_t) const { return {}; }

void PaintedButtons::setOrder(std::vector<std::string> ids, const std::map<std::string, QRectF>& previousRects) {
    if (focused_ && *focused_ >= ids.size()) {
        setFocused(ids.empty() ? std::nullopt : std::optional<std::size_t>(ids.size() - 1));
    }
    if (ids == order_) {
        order_ = std::move(ids);
        if (focused_) {
            setAccessibleName(buttonName(*focused_));
        }
        return;
    }
    const bool hadOrder = !order_.empty();
    order_ = std::move(ids);
    glideFrom_.clear();
    if (hadOrder) {
        for (std::size_t index = 0; index < order_.size(); ++index) {
            const auto old = previousRects.find(order_[index]);
            if (old != previousRects.end()) {
                const QPointF shift = old->second.topLeft() - buttonRect(index).topLeft();
                if (!shift.isNull()) {
                    glideFrom_[order_[index]] = shift;
                }
            }
        }
    }
    if (focused_) {
        setAccessibleName(buttonName(*focused_));
    }
    animation_->stop();
    if (glideFrom_.empty()) {
        glide_ = 1;
    } else {
        glide_ = 0;
        animation_->start();
    }
    update();
}

std::map<std::string, QRectF> PaintedButtons::currentRects() const {
    std::map<std::string, QRectF> rects;
    for (std::size_t index = 0; index < order_.size() && index < buttonCount(); ++index) {
        rects[order_[index]] = shownRect(index);
    }
    return rects;
}

bool PaintedButtons::isGliding() const { return !glideFrom_.empty() && glide_ < 1; }

QRectF PaintedButtons::shownRect(std::size_t index) const {
    QRectF place = buttonRect(index);
    if (index < order_.size()) {
        const auto from = glideFrom_.find(order_[index]);
        if (from != glideFrom_.end()) {
            place.translate(from->second * (1 - glide_));
        }
    }
    return place;
}

void PaintedButtons::paintFocus(QPainter& painter, std::size_t index, double radius) const {
    if (!hasFocus() || focused_ != index) {
        return;
    }
    painter.save();
    painter.setPen(QPen(Brand::accent().current(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shownRect(index).adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

std::optional<std::size_t> PaintedButtons::buttonAt(const QPointF& point) const {
    for (std::size_t index = 0; index < buttonCount(); ++index) {
        if (buttonRect(index).contains(point)) {
            return index;
        }
    }
    return std::nullopt;
}

void PaintedButtons::setFocused(std::optional<std::size_t> index) {
    focused_ = index;
    setAccessibleName(index ? buttonName(*index) : QString());
    update();
}

bool PaintedButtons::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = buttonAt(help->pos());
        const QString text = index ? buttonHelp(*index) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text.toHtmlEscaped(), this, buttonRect(*index).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

void PaintedButtons::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto index = buttonAt(event->position())) {
            press(*index);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void PaintedButtons::mouseMoveEvent(QMouseEvent* event) {
    setCursor(buttonAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PaintedButtons::keyPressEvent(QKeyEvent* event) {
    if (focused_ && *focused_ < buttonCount() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Select)) {
        press(*focused_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaintedButtons::focusInEvent(QFocusEvent* event) {
    if (buttonCount() > 0) {
        if (event->reason() == Qt::BacktabFocusReason) {
            setFocused(buttonCount() - 1);
        } else if (event->reason() == Qt::TabFocusReason || !focused_) {
            setFocused(0);
        }
    }
    QWidget::focusInEvent(event);
    update();
}

void PaintedButtons::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool PaintedButtons::focusNextPrevChild(bool next) {
    if (focused_ && hasFocus()) {
        if (next && *focused_ + 1 < buttonCount()) {
            setFocused(*focused_ + 1);
            return true;
        }
        if (!next && *focused_ > 0) {
            setFocused(*focused_ - 1);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace deruzev

#include "moc_PaintedButtons.cpp"
