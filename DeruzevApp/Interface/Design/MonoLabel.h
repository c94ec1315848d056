#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QColor>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace deruzev {

// A small upper-case monospaced caption with an optional symbol before it.
class MonoLabel : public QWidget {
    Q_OBJECT

public:
    MonoLabel(QString text, std::optional<QString> symbol, AppearanceColor tint, double tracking,
              QWidget* parent = nullptr);

    // The text as shown: upper case in the widget's language.
    QString shownText() const;

    // Draws a label as this widget draws itself, in `rect` (vertically
    // centred, from the leading edge), for painted views; answers its width.
    static double paint(QPainter& painter, const QRectF& rect, const QString& text,
                        const std::optional<QString>& symbol, const QColor& tint, double tracking,
                        const QLocale& locale, Qt::LayoutDirection direction);
    // The width and height such a label takes.
    static QSizeF size(const QString& text, bool hasSymbol, double tracking, const QLocale& locale);
    QRectF symbolRect() const;
    QRectF textRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString text_;
    std::optional<QString> symbol_;
    AppearanceColor tint_;
    double tracking_;
};

} // namespace deruzev
