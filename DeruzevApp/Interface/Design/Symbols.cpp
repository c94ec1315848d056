#include "Interface/Design/Symbols.h"

#include "Support/Logger.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace deruzev::Symbols {
namespace {

struct SymbolEntry {
    const char* name;
    const char* file;
};

// The symbol names of the screens, and the drawing each one takes.
constexpr SymbolEntry table[] = {
    // Scan modules.
    {"internaldrive", "hard-drive.svg"},
    {"trash", "trash-2.svg"},
    {"brain", "brain.svg"},
    {"hammer", "hammer.svg"},
    {"cube.transparent", "box.svg"},
    {"doc.on.doc", "copy.svg"},
    {"globe", "globe.svg"},
    {"xmark.app", "square-x.svg"},
    {"powerplug", "plug.svg"},
    {"shield.lefthalf.filled", "shield-half.svg"},
    {"square.grid.2x2", "layout-grid.svg"},
    {"memorychip", "memory-stick.svg"},
    {"network", "network.svg"},
    {"lock.shield", "shield-lock.svg"},
    // Tabs, sidebar and settings.
    {"gauge.with.dots.needle.33percent", "gauge.svg"},
    {"sparkles", "sparkles.svg"},
    {"waveform.path.ecg", "activity.svg"},
    {"point.3.connected.trianglepath.dotted", "waypoints.svg"},
    {"wrench.and.screwdriver", "wrench.svg"},
    {"clock.arrow.circlepath", "history.svg"},
    {"eye.slash", "eye-off.svg"},
    {"gearshape", "settings.svg"},
    {"magnifyingglass", "search.svg"},
    // Controls and callouts.
    {"arrow.clockwise", "rotate-cw.svg"},
    {"xmark", "x.svg"},
    {"xmark.circle", "circle-x.svg"},
    {"xmark.circle.fill", "circle-x.svg"},
    {"checkmark.circle.fill", "circle-check.svg"},
    {"exclamationmark.triangle.fill", "triangle-alert.svg"},
    {"lock.fill", "lock.svg"},
    {"info.circle", "info.svg"},
    // Cleanup groups and item rows.
    {"iphone", "smartphone.svg"},
    {"shippingbox", "package.svg"},
    {"square.3.layers.3d", "layers.svg"},
    {"shippingbox.fill", "container.svg"},
    {"cylinder.split.1x2", "database.svg"},
    {"hammer.circle", "hammer.svg"},
    {"externaldrive", "hard-drive.svg"},
    {"iphone.gen3", "tablet-smartphone.svg"},
    {"arrow.down.app", "square-arrow-down.svg"},
    {"envelope", "mail.svg"},
    {"shippingbox.and.arrow.backward", "package-open.svg"},
    {"cube", "box.svg"},
    {"terminal", "terminal.svg"},
    {"text.bubble", "message-square-text.svg"},
    {"app.dashed", "square-dashed.svg"},
    {"person.badge.clock", "user-round-clock.svg"},
    {"building.2", "building-2.svg"},
    {"calendar.badge.clock", "calendar-clock.svg"},
    {"app.badge.checkmark", "badge-check.svg"},
    {"clock.badge.questionmark", "clock-alert.svg"},
    {"arrow.up.left.and.arrow.down.right", "maximize-2.svg"},
    {"externaldrive.badge.questionmark", "file-question-mark.svg"},
    {"app.badge", "app-window.svg"},
    {"person.2", "users.svg"},
    {"gearshape.2", "cog.svg"},
    {"gauge.with.dots.needle.50percent", "gauge.svg"},
    {"folder", "folder.svg"},
    {"minus.circle", "circle-minus.svg"},
    {"lock.open", "lock-open.svg"},
    {"lock.open.fill", "lock-open.svg"},
    {"exclamationmark.circle", "circle-alert.svg"},
    {"chevron.down", "chevron-down.svg"},
    {"chevron.forward", "chevron-right.svg"},
    // Panel alerts.
    {"battery.25percent", "battery-low.svg"},
    {"battery.0percent", "battery-warning.svg"},
    {"thermometer.high", "thermometer-sun.svg"},
    {"cpu", "cpu.svg"},
    {"arrow.down.circle", "circle-arrow-down.svg"},
    // Run results.
    {"exclamationmark.triangle", "triangle-alert.svg"},
    {"checkmark.circle", "circle-check.svg"},
    // Module states and their notes.
    {"lock", "lock.svg"},
    {"hourglass", "hourglass.svg"},
    // Disk map: roots, crumbs, tiles and empty map.
    {"house", "house.svg"},
    {"chevron.forward.circle", "circle-chevron-right.svg"},
    {"square.dashed", "square-dashed.svg"},
    // Security finding rows: standings and doors.
    {"checkmark.seal", "badge-check.svg"},
    {"questionmark.seal", "file-question-mark.svg"},
    {"exclamationmark.magnifyingglass", "search.svg"},
    {"xmark.seal", "circle-x.svg"},
    {"switch.2", "plug.svg"},
    // Menu-bar panel.
    {"bookmark.fill", "bookmark.svg"},
    {"power", "power.svg"},
    // The panel: gauge units and the all-clear seal.
    {"arrow.down", "arrow-down.svg"},
    {"arrow.up", "arrow-up.svg"},
    {"checkmark.seal.fill", "badge-check.svg"},
    // Maintenance tasks and their outcomes.
    {"eye", "layout-grid.svg"},
    {"doc.badge.gearshape", "cog.svg"},
    {"externaldrive.connected.to.line.below", "hard-drive.svg"},
    {"textformat", "message-square-text.svg"},
    {"exclamationmark.circle.fill", "circle-alert.svg"},
    {"bell.badge", "message-square-text.svg"},
    {"hand.raised", "shield-half.svg"},
    {"lock.laptopcomputer", "lock.svg"},
    {"ruler", "gauge.svg"},
    {"checkmark", "circle-check.svg"},
    {"externaldrive.badge.person.crop", "hard-drive.svg"},
    // The network tab's list of applications.
    {"app.connected.to.app.below.fill", "network.svg"},
    {"chevron.right", "chevron-right.svg"},
    {"hand.point.left", "app-window.svg"},
    // The memory tab's machine card.
    {"desktopcomputer", "cpu.svg"},
    {"circle.circle", "chromium.svg"},
    {"doc.text", "file-text.svg"},
    {"square.stack.3d.up", "layers.svg"},
    // A module the registry does not know.
    {"circle", "circle.svg"},
    {"battery.75percent", "battery-medium.svg"},
    {"battery.100percent.bolt", "battery-charging.svg"},
};

// The part of a drawing's 24-unit grid that fills the symbol's box. A bare
// chevron is drawn in the middle third of the grid; the system's chevron in
// a text is as tall as the text's letters, so its box is the grid's middle
// 16 units (the chevron's ink 14 of them high). Every other drawing fills
// the whole grid.
QRectF gridShown(const QString& name) {
    static const QString bare[] = {QStringLiteral("chevron.down"), QStringLiteral("chevron.forward"),
                                   QStringLiteral("chevron.right")};
    for (const auto& chevron : bare) {
        if (name == chevron) {
            return {4, 4, 16, 16};
        }
    }
    return {0, 0, 24, 24};
}

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

// Renderers made on first use and kept.
QSvgRenderer* renderer(const QString& file) {
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    auto& slot = renderers[file];
    if (!slot) {
        slot = std::make_unique<QSvgRenderer>(QStringLiteral(":/deruzev/symbols/") + file);
    }
    return slot->isValid() ? slot.get() : nullptr;
}

void logUnknownOnce(const QString& name) {
    static std::set<QString> logged;
    if (logged.insert(name).second) {
        static const duruzivoza::Logger log("app");
        log.error("symbol %{public}s is not in the symbol table", {name.toStdString()});
    }
}

// The stand-in for an unknown name: a rounded square with a dot, on the same
// 24-unit grid and stroke as the icon set.
void paintNeutral(QPainter& painter, const QRectF& box) {
    const double unit = box.width() / 24.0;
    QPen pen(Qt::black, 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(4 * unit, 4 * unit, -4 * unit, -4 * unit);
    painter.drawRoundedRect(frame, 3 * unit, 3 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(box.center(), 1.5 * unit, 1.5 * unit);
}

} // namespace

std::optional<QString> fileFor(const QString& name) {
    for (const auto& entry : table) {
        if (name == QLatin1String(entry.name)) {
            return QString::fromLatin1(entry.file);
        }
    }
    return std::nullopt;
}

std::vector<QString> names() {
    std::vector<QString> all;
    for (const auto& entry : table) {
        all.push_back(QString::fromLatin1(entry.name));
    }
    return all;
}

QImage image(const QString& name, double size, const QColor& colour, double devicePixelRatio) {
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QImage stencil(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    stencil.fill(Qt::transparent);
    {
        QPainter painter(&stencil);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, pixels, pixels);
        const auto file = fileFor(name);
        std::lock_guard guard(lock());
        QSvgRenderer* drawing = file ? renderer(*file) : nullptr;
        if (drawing != nullptr) {
            const QRectF whole = drawing->viewBoxF();
            drawing->setViewBox(gridShown(name));
            drawing->render(&painter, box);
            drawing->setViewBox(whole);
        } else {
            if (!file) {
                logUnknownOnce(name);
            }
            paintNeutral(painter, box);
        }
        // The drawing is a stencil: its coverage takes the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(box, colour);
    }
    stencil.setDevicePixelRatio(devicePixelRatio);
    return stencil;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour) {
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0) {
        return;
    }
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawImage(box, image(name, side, colour, ratio));
}

} // namespace deruzev::Symbols
