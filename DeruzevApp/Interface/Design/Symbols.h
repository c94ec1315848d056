#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace deruzev {

// The interface's symbols, by the names the screens use ("internaldrive",
// "xmark.circle.fill", a module's symbol name…). Each name maps to one
// drawing of the vendored open icon set (third_party/lucide); symbols are
// drawn in any colour, as a stencil. A name outside the table draws a plain
// neutral symbol and is logged once.
namespace Symbols {

// The icon file a name maps to (e.g. "hard-drive.svg"), if the table knows it.
std::optional<QString> fileFor(const QString& name);
// Every name of the table.
std::vector<QString> names();

// Draws the symbol fitted into `rect` (aspect kept, centred) in `colour`. A
// bare chevron fills the height of its box, as the system's chevron in a
// text of that size does.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour);
// The symbol as an image of `size` logical pixels at `devicePixelRatio`.
QImage image(const QString& name, double size, const QColor& colour, double devicePixelRatio = 1.0);

} // namespace Symbols
} // namespace deruzev
