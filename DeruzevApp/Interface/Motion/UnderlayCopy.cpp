#include "Interface/Motion/UnderlayCopy.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstring>

namespace deruzev {
namespace {

// Copies `part` of `from` to `to` at `at`; both are 32-bit images and the
// rectangles lie within them.
void copyPixels(const QImage& from, const QRect& part, QImage& to, QPoint at) {
    const auto bytes = static_cast<std::size_t>(part.width()) * 4;
    for (int row = 0; row < part.height(); ++row) {
        std::memcpy(to.scanLine(at.y() + row) + static_cast<std::ptrdiff_t>(at.x()) * 4,
                    from.constScanLine(part.y() + row) + static_cast<std::ptrdiff_t>(part.x()) * 4, bytes);
    }
}

} // namespace

UnderlayCopy::UnderlayCopy(QWidget& owner, int framesBetweenCopies)
    : owner_(owner), framesBetweenCopies_(framesBetweenCopies) {}

QPoint UnderlayCopy::placeInWindow() const { return owner_.mapTo(owner_.window(), QPoint()); }

bool UnderlayCopy::prepareFrame(const QRect& area) {
    const bool holds = !pixels_.isNull() && framesSinceTaken_ + 1 < framesBetweenCopies_ &&
                       ratio_ == owner_.devicePixelRatioF() && place_ == placeInWindow() &&
                       QRegion(area).subtracted(taken_).isEmpty();
    if (!holds) {
        framesSinceTaken_ = 0;
        paintBelow();
        return false;
    }
    ++framesSinceTaken_;
    owner_.setAttribute(Qt::WA_OpaquePaintEvent, true);
    return true;
}

void UnderlayCopy::paintBelow() {
    if (owner_.testAttribute(Qt::WA_OpaquePaintEvent)) {
        owner_.setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
}

bool UnderlayCopy::beginPaint() {
    const bool laysBack = owner_.testAttribute(Qt::WA_OpaquePaintEvent);
    paintBelow();
    return laysBack;
}

QImage* UnderlayCopy::deviceImage(QPainter& painter) {
    auto* engine = painter.paintEngine();
    auto* device = engine != nullptr ? engine->paintDevice() : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (device == nullptr || device->devType() != QInternal::Image || toDevice.type() > QTransform::TxScale ||
        toDevice.m22() <= 0) {
        return nullptr;
    }
    // The image must be the painter's own, not shared, so that writing to it
    // never makes a copy.
    auto* image = static_cast<QImage*>(device);
    const bool fits = image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32;
    return fits && image->isDetached() ? image : nullptr;
}

std::optional<QPoint> UnderlayCopy::devicePlace(const QTransform& toDevice, qreal ratio) {
    const double x = toDevice.dx();
    const double y = toDevice.dy();
    if (ratio < 1 || ratio != std::round(ratio) || toDevice.m11() != ratio || toDevice.m22() != ratio ||
        toDevice.type() > QTransform::TxScale || x != std::round(x) || y != std::round(y)) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void UnderlayCopy::take(const QImage& device, const QRect& part, const QTransform& toDevice) {
    const qreal ratio = owner_.devicePixelRatioF();
    const auto place = devicePlace(toDevice, ratio);
    const QPoint inWindow = placeInWindow();
    if (!place || owner_.rect().isEmpty()) {
        pixels_ = {};
        taken_ = {};
        return;
    }
    const int scale = static_cast<int>(ratio);
    if (pixels_.isNull() || ratio_ != ratio || place_ != inWindow || pixels_.format() != device.format() ||
        pixels_.size() != owner_.size() * scale) {
        taken_ = {};
        framesSinceTaken_ = 0;
        ratio_ = ratio;
        place_ = inWindow;
        pixels_ = QImage(owner_.size() * scale, device.format());
    }
    const QRect wanted = part.intersected(owner_.rect());
    const QRect from = QRect(wanted.topLeft() * scale + *place, wanted.size() * scale).intersected(device.rect());
    if (from.isEmpty()) {
        return;
    }
    copyPixels(device, from, pixels_, from.topLeft() - *place);
    // Only what lay within the device was copied.
    const QRect copied((from.topLeft() - *place) / scale, from.size() / scale);
    taken_ += copied.intersected(wanted);
}

QRegion UnderlayCopy::restore(QImage& device, const QRect& part, const QTransform& toDevice) const {
    const auto place = devicePlace(toDevice, ratio_);
    if (pixels_.isNull() || !place || pixels_.format() != device.format()) {
        return part;
    }
    const int scale = static_cast<int>(ratio_);
    for (const QRect& piece : QRegion(part).intersected(taken_)) {
        const QRect to = QRect(piece.topLeft() * scale + *place, piece.size() * scale).intersected(device.rect());
        if (!to.isEmpty()) {
            copyPixels(pixels_, QRect(to.topLeft() - *place, to.size()), device, to.topLeft());
        }
    }
    return QRegion(part).subtracted(taken_);
}

QRegion UnderlayCopy::layBackOrTake(QImage& device, const QRect& part, const QTransform& toDevice, bool laysBack) {
    if (laysBack) {
        return restore(device, part, toDevice);
    }
    take(device, part, toDevice);
    return {};
}

QRegion UnderlayCopy::restore(QPainter& painter, const QRegion& region) const {
    if (pixels_.isNull()) {
        return region;
    }
    for (const QRect& part : region.intersected(taken_)) {
        const QRectF source(QPointF(part.topLeft()) * ratio_, QSizeF(part.size()) * ratio_);
        painter.drawImage(QRectF(part), pixels_, source);
    }
    return region.subtracted(taken_);
}

void UnderlayCopy::repaintMissing(const QRegion& missing) {
    if (missing.isEmpty()) {
        return;
    }
    taken_ = {};
    QMetaObject::invokeMethod(
        &owner_, [owner = &owner_, missing] { owner->update(missing); }, Qt::QueuedConnection);
}

void UnderlayCopy::follow(const QEvent& event) {
    switch (event.type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        paintBelow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
        // What lies below may be something else now.
        paintBelow();
        taken_ = {};
        break;
    default:
        break;
    }
}

} // namespace deruzev
