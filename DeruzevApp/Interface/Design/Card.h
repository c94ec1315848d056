#pragma once

#include <QRect>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace deruzev {

// Content padded on every edge, stretched to the full width, on the card surface.
class Card : public QWidget {
    Q_OBJECT

public:
    Card(double padding, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Draws the card surface in `rect`: a rounded rectangle (radius 12) filled
// with Brand::cardFill and outlined inside its edge by 1 point of cardStroke.
void paintCardSurface(QPainter& painter, const QRectF& rect);
// The same for a widget's repaint of `repainted`: only the fill where that
// lies wholly inside the corners and the border.
void paintCardSurface(QPainter& painter, const QRect& rect, const QRect& repainted);

} // namespace deruzev
