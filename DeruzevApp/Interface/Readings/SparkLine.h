#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QWidget>
#include <vector>

namespace deruzev {

// A small history chart: the values, oldest at the left, as a 1.4-point line
// across the width (butt caps, mitred joins), scaled by ChartGeometry's line
// scale; optionally the area under the line filled with the tint at 18 %
// opacity. One value draws nothing visible.
class SparkLine : public QWidget {
    Q_OBJECT

public:
    static constexpr double lineWidth = 1.4;
    static constexpr double fillOpacity = 0.18;
    static constexpr double miterLimit = 10;

    SparkLine(std::vector<double> values, AppearanceColor tint, bool filled, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }

    // The line's points in a rectangle (ChartGeometry::linePoints moved to its corner).
    static std::vector<QPointF> points(const std::vector<double>& values, const QRectF& rect);
    // Draws the chart into `rect`, as the widget draws itself.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, const QColor& tint,
                      bool filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    AppearanceColor tint_;
    bool filled_;
};

} // namespace deruzev
