#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QRectF>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace deruzev {

// A thin capsule meter: the track across the whole width and a fill of the
// fraction. Any positive fraction shows at least a round dot; over-full fills
// the track; zero, negative or not-a-number shows no fill. Changes move with
// Brand::settle.
class Meter : public QWidget {
    Q_OBJECT

public:
    Meter(double fraction, AppearanceColor tint, double height, QWidget* parent = nullptr);

    // The fill's width for a fraction on a track `width` wide and `height` tall.
    static double fillWidth(double fraction, double width, double height);
    // The same meter drawn by a painted row into `track`, without movement.
    static void paint(QPainter& painter, const QRectF& track, double fraction, const AppearanceColor& tint,
                      Qt::LayoutDirection direction);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The fill width the meter is moving to, and the one drawn now.
    double targetFillWidth() const;
    double shownFillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double fraction_;
    AppearanceColor tint_;
    double height_;
    double shownFraction_;
    QVariantAnimation* animation_;
};

} // namespace deruzev
