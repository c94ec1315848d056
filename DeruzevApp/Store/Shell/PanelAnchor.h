#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>
#include <optional>

namespace deruzev::PanelAnchor {

// Where the panel opens, given its size and the screen it opens on (its
// whole area and the part free of docks and bars). The panel always stays
// inside the available area; a panel taller than that area is cut to it
// (its content then scrolls).
//
// Beside the tray icon: horizontally centred on the icon, below it when the
// icon is in the top half of its screen, else above it.
QRect besideIcon(QSize panel, QRect icon, QRect screen, QRect available);
// Without the icon's place: in the corner of the available area nearest
// the cursor.
QRect nearCursor(QSize panel, QPoint cursor, QRect available);
// From the Window menu: the available area's top trailing corner.
QRect topTrailing(QSize panel, QRect available, Qt::LayoutDirection direction);

} // namespace deruzev::PanelAnchor
