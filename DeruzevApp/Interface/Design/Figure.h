#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace deruzev {

// A large figure with an optional unit, on one line; when the width is short
// the text shrinks, down to 70% of its size and no further.
class Figure : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumScale = 0.7;

    Figure(QString value, std::optional<QString> unit, QWidget* parent = nullptr);

    // The scale the figure is drawn at in a given width.
    double scale(double width) const;
    static double scale(const QString& value, const std::optional<QString>& unit, double width);

    // The same figure drawn by a painted view into `rect` (vertically
    // centred, from the leading edge), and the height of its line.
    static void paint(QPainter& painter, const QRectF& rect, const QString& value, const std::optional<QString>& unit,
                      Qt::LayoutDirection direction);
    static double lineHeight();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double naturalWidth() const;
    static double naturalWidth(const QString& value, const std::optional<QString>& unit);

    QString value_;
    std::optional<QString> unit_;
};

} // namespace deruzev
