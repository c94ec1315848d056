#include "Interface/Motion/UnderlayCopy.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <algorithm>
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
        rows_.clear();
        return;
    }
    const int scale = static_cast<int>(ratio);
    if (pixels_.isNull() || ratio_ != ratio || place_ != inWindow || pixels_.format() != device.format() ||
        pixels_.size() != owner_.size() * scale) {
        framesSinceTaken_ = 0;
        ratio_ = ratio;
        place_ = inWindow;
        pixels_ = reusedImage(owner_.size() * scale, device.format());
        rows_.resize(static_cast<std::size_t>(std::max(pixels_.height(), 0)));
        forget();
    }
    const QRect wanted = part.intersected(owner_.rect());
    const QRect from = QRect(wanted.topLeft() * scale + *place, wanted.size() * scale).intersected(device.rect());
    if (from.isEmpty()) {
        return;
    }
    copyPixels(device, from, pixels_, from.topLeft() - *place);
    for (int row = from.top(); row <= from.bottom(); ++row) {
        noteRow(row - place->y(), from.left() - place->x(), from.right() - place->x());
    }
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

QImage UnderlayCopy::reusedImage(QSize size, QImage::Format format) {
    // A widget whose height follows its content is resized now and then by
    // a few pixels; fresh memory each time would be paged in anew, page by
    // page, on the next copy.
    const auto needed =
        static_cast<std::size_t>(std::max(size.width(), 0)) * static_cast<std::size_t>(std::max(size.height(), 0));
    if (needed > storage_.size()) {
        pixels_ = {}; // it points into the storage about to go
        storage_ = std::vector<QRgb>(needed + needed / 8);
    }
    return QImage(reinterpret_cast<uchar*>(storage_.data()), size.width(), size.height(),
                  static_cast<qsizetype>(size.width()) * 4, format);
}

bool UnderlayCopy::plainRows(const QImage& device, const QRect& part, const QTransform& toDevice,
                             std::vector<QRgb>& rows) const {
    const auto place = devicePlace(toDevice, ratio_);
    if (pixels_.isNull() || !place || pixels_.format() != device.format() ||
        !QRegion(part).subtracted(taken_).isEmpty()) {
        return false;
    }
    const int scale = static_cast<int>(ratio_);
    const QRect to = QRect(part.topLeft() * scale + *place, part.size() * scale).intersected(device.rect());
    rows.resize(static_cast<std::size_t>(device.height()));
    for (int row = to.top(); row <= to.bottom(); ++row) {
        const int inCopy = row - place->y();
        if (inCopy < 0 || inCopy >= static_cast<int>(rows_.size())) {
            return false;
        }
        const Row& copied = rows_[static_cast<std::size_t>(inCopy)];
        if (!copied.plain || to.left() - place->x() < copied.left || to.right() - place->x() > copied.right) {
            return false;
        }
        rows[static_cast<std::size_t>(row)] = copied.colour;
    }
    return true;
}

void UnderlayCopy::noteRow(int row, int left, int right) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || left > right) {
        return;
    }
    const QRgb* pixels = reinterpret_cast<const QRgb*>(pixels_.constScanLine(row));
    const QRgb colour = pixels[left];
    const bool plain = std::all_of(pixels + left, pixels + right + 1, [colour](QRgb pixel) { return pixel == colour; });
    Row& noted = rows_[static_cast<std::size_t>(row)];
    if (noted.left > noted.right || (left <= noted.left && right >= noted.right)) {
        // Nothing taken before in this row, or all of it taken again.
        noted = Row{left, right, colour, plain};
        return;
    }
    noted.plain = noted.plain && plain && noted.colour == colour;
    noted.left = std::min(noted.left, left);
    noted.right = std::max(noted.right, right);
}

void UnderlayCopy::forget() {
    taken_ = {};
    std::fill(rows_.begin(), rows_.end(), Row{});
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
    forget();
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
        forget();
        break;
    default:
        break;
    }
}

} // namespace deruzev
