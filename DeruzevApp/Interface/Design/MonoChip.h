#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace deruzev {

// A small outlined chip of monospaced text, in its tint or, without one, in
// the secondary text colour with the chip edge colour.
class MonoChip : public QWidget {
    Q_OBJECT

public:
    MonoChip(QString text, std::optional<AppearanceColor> tint, QWidget* parent = nullptr);

    QColor textColour() const;
    QColor outlineColour() const;

    QSize sizeHint() const override;

    // The same chip drawn by a painted row into `rect`, and its size for a text.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text,
                      const std::optional<AppearanceColor>& tint);
    static QSizeF size(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<AppearanceColor> tint_;
};

} // namespace deruzev
