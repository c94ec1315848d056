#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/MotionValue.h"

#include <QFontMetricsF>
#include <QString>
#include <cstdint>
#include <functional>

namespace deruzev {

// A figure (bytes, a count) whose text counts from the old number to the new
// one on a curve (Brand::settle unless told otherwise) instead of jumping.
// Every frame's text is `format` of the whole number shown then, and at rest
// it is exactly `format` of the final number, so the last frame reads what
// the figure would read without motion, in every language. The first number
// is shown at once; see MotionValue for when a change lands at once.
class CountingFigure {
public:
    using Format = std::function<QString(std::int64_t)>;

    CountingFigure(Timers& timers, Format format, std::function<void()> onFrame = {},
                   const Motion& motion = Brand::settle());

    void setShownTest(std::function<bool()> isShown) { value_.setShownTest(std::move(isShown)); }
    // A new way of writing the number (another language): lands at once.
    void setFormat(Format format);

    // Counts to `value`; the first value is shown at once.
    void setValue(std::int64_t value, bool animated = true);
    std::int64_t value() const { return target_; }
    // The number shown now.
    std::int64_t shownValue() const;
    // The text shown now.
    QString text() const;
    bool isMoving() const { return value_.isMoving(); }
    void finish() { value_.finish(); }

    // The width `text` takes with every digit as wide as the widest, so a
    // figure laid out to it keeps its place while its digits change (the
    // fonts' digits are tabular already; this holds for any font).
    static double steadyWidth(const QFontMetricsF& metrics, const QString& text);

private:
    Format format_;
    bool hasValue_ = false;
    std::int64_t target_ = 0;
    MotionValue value_;
};

} // namespace deruzev
