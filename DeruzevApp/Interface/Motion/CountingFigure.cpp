#include "Interface/Motion/CountingFigure.h"

#include <algorithm>
#include <cmath>

namespace deruzev {

CountingFigure::CountingFigure(Timers& timers, Format format, std::function<void()> onFrame, const Motion& motion)
    : format_(std::move(format)), value_(timers, 0, motion, std::move(onFrame)) {}

void CountingFigure::setFormat(Format format) {
    format_ = std::move(format);
    value_.finish();
}

void CountingFigure::setValue(std::int64_t value, bool animated) {
    const bool first = !hasValue_;
    hasValue_ = true;
    target_ = value;
    value_.moveTo(static_cast<double>(value), animated && !first);
}

std::int64_t CountingFigure::shownValue() const {
    if (!value_.isMoving()) {
        return target_;
    }
    return static_cast<std::int64_t>(std::llround(value_.value()));
}

QString CountingFigure::text() const { return format_ ? format_(shownValue()) : QString(); }

double CountingFigure::steadyWidth(const QFontMetricsF& metrics, const QString& text) {
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    double width = metrics.horizontalAdvance(text);
    for (const QChar character : text) {
        if (character.isDigit()) {
            width += widest - metrics.horizontalAdvance(character);
        }
    }
    return width;
}

} // namespace deruzev
