#pragma once

#include "DesignTokens.h"

#include <QWidget>
#include <vector>

namespace deruzev {

// A small history chart: the values, oldest at the left, as a 1.4-point line
// across the width, each value as its share of the largest one (a scale of at
// least 1), the largest reaching nine tenths of the height; optionally the
// area under the line filled with the tint at 18 % opacity.
class SparkLine : public QWidget {
    Q_OBJECT

public:
    static constexpr double lineWidth = 1.4;
    static constexpr double fillOpacity = 0.18;

    SparkLine(std::vector<double> values, AppearanceColor tint, bool filled, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }

    // The line's points in a rectangle; fewer than two values draw nothing.
    static std::vector<QPointF> points(const std::vector<double>& values, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    AppearanceColor tint_;
    bool filled_;
};

} // namespace deruzev
