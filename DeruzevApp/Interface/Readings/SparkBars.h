#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QWidget>
#include <vector>

namespace deruzev {

// A small bar chart of fractions, newest at the right edge: a thirteenth of
// the width per bar until more values need narrower slots; every bar at
// least 2 points tall and 1 point wide.
class SparkBars : public QWidget {
    Q_OBJECT

public:
    SparkBars(std::vector<double> values, AppearanceColor tint, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }

    // Draws the bars into `rect`, as the widget draws itself.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    AppearanceColor tint_;
};

} // namespace deruzev
