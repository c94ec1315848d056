#include "Store/Shell/PanelAnchor.h"

#include <algorithm>

namespace deruzev::PanelAnchor {
namespace {

// The panel's size cut to the area, and its corner moved inside it.
QRect inside(QPoint corner, QSize panel, QRect available) {
    const QSize size(std::min(panel.width(), available.width()), std::min(panel.height(), available.height()));
    const int x = std::clamp(corner.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(corner.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

} // namespace

QRect besideIcon(QSize panel, QRect icon, QRect screen, QRect available) {
    const int height = std::min(panel.height(), available.height());
    const int x = icon.center().x() - panel.width() / 2;
    const bool below = icon.center().y() < screen.center().y();
    const int y = below ? icon.bottom() + 1 : icon.top() - height;
    return inside(QPoint(x, y), QSize(panel.width(), height), available);
}

QRect nearCursor(QSize panel, QPoint cursor, QRect available) {
    const QSize size(std::min(panel.width(), available.width()), std::min(panel.height(), available.height()));
    const bool left = cursor.x() < available.center().x();
    const bool top = cursor.y() < available.center().y();
    const int x = left ? available.left() : available.left() + available.width() - size.width();
    const int y = top ? available.top() : available.top() + available.height() - size.height();
    return inside(QPoint(x, y), size, available);
}

QRect topTrailing(QSize panel, QRect available, Qt::LayoutDirection direction) {
    const QSize size(std::min(panel.width(), available.width()), std::min(panel.height(), available.height()));
    const int x = direction == Qt::RightToLeft ? available.left() : available.left() + available.width() - size.width();
    return inside(QPoint(x, available.top()), size, available);
}

} // namespace deruzev::PanelAnchor
