#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace deruzev {

// A one-line monospaced footnote, cut at its end when too long.
class MonoFoot : public QWidget {
    Q_OBJECT

public:
    explicit MonoFoot(QString text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The same line drawn by a painted view into `rect`, and its height.
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, Qt::LayoutDirection direction);
    static double lineHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace deruzev
