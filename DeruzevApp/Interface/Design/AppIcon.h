#pragma once

#include <QWidget>
#include <string>

class QPainter;

namespace deruzev {

// An application's icon, `size` points square, from ApplicationIcons: the
// icon stretched to the square, centred, with nothing added (no placeholder,
// border or shadow).
class AppIcon : public QWidget {
    Q_OBJECT

public:
    AppIcon(std::string bundlePath, double size, QWidget* parent = nullptr);

    const std::string& bundlePath() const { return bundlePath_; }
    double iconSize() const { return size_; }

    // Draws the icon of `bundlePath` into `rect`, for painted rows.
    static void paint(QPainter& painter, const QRectF& rect, const std::string& bundlePath);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string bundlePath_;
    double size_;
};

} // namespace deruzev
