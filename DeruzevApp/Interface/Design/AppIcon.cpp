#include "Interface/Design/AppIcon.h"

#include "Interface/Design/ApplicationIcons.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace deruzev {

AppIcon::AppIcon(std::string bundlePath, double size, QWidget* parent)
    : QWidget(parent), bundlePath_(std::move(bundlePath)), size_(size) {
    const int side = static_cast<int>(std::ceil(size_));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AppIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AppIcon::paint(QPainter& painter, const QRectF& rect, const std::string& bundlePath) {
    const QIcon icon = ApplicationIcons::icon(bundlePath);
    if (icon.isNull() || rect.isEmpty()) {
        return;
    }
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * ratio)),
                       static_cast<int>(std::ceil(rect.height() * ratio)));
    QPixmap pixmap = icon.pixmap(pixels);
    if (pixmap.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the square, whatever the picture's own proportions.
    painter.drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paint(painter, square, bundlePath_);
}

} // namespace deruzev

#include "moc_AppIcon.cpp"
