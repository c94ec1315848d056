#include "Interface/Overview/DiskShelf.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace deruzev {
namespace {

QFont shelfNameFont() { return Typography::system(13, QFont::DemiBold); }
QFont shelfFactsFont() { return Typography::system(11); }
// Digits of one width, so the free texts of the rows line up.
QFont shelfFreeFont() { return Typography::monospaced(12); }
constexpr double shelfTextSpacing = 2;

std::string shelfByteText(std::int64_t bytes) {
    return duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits);
}

QRectF shelfMirrored(const QRectF& box, double width, bool rightToLeft) {
    return rightToLeft ? QRectF(width - box.right(), box.top(), box.width(), box.height()) : box;
}

} // namespace

CapacityBar::Capsules CapacityBar::capsules(const QRectF& bar, const ShelfFigures::Shares& shares,
                                            Qt::LayoutDirection direction) {
    const double w = bar.width();
    const double used = ShelfFigures::visibleWidth(shares.used, w);
    const double reclaim = ShelfFigures::visibleWidth(shares.reclaimable, w);
    const double offset = reclaimableOffset(shares.used, shares.reclaimable, w);
    QRectF usedBox(bar.left(), bar.top(), used, bar.height());
    QRectF reclaimBox(bar.left() + offset, bar.top(), reclaim, bar.height());
    if (direction == Qt::RightToLeft) {
        usedBox.moveRight(bar.right());
        reclaimBox.moveRight(bar.right() - offset);
    }
    return {usedBox, reclaimBox};
}

void CapacityBar::paint(QPainter& painter, const QRectF& bar, const ShelfFigures::Shares& shares,
                        Qt::LayoutDirection direction) {
    painter.save();
    painter.setPen(Qt::NoPen);
    const double radius = bar.height() / 2;
    painter.setBrush(Brand::trackFill().current());
    painter.drawRoundedRect(bar, radius, radius);
    const auto boxes = capsules(bar, shares, direction);
    if (boxes.used.width() > 0) {
        painter.setBrush(Brand::measuredArc().current());
        painter.drawRoundedRect(boxes.used, radius, radius);
    }
    if (boxes.reclaimable.width() > 0) {
        painter.setBrush(Brand::accent().current());
        painter.drawRoundedRect(boxes.reclaimable, radius, radius);
    }
    painter.restore();
}

DiskShelf::DiskShelf(CleanerStore& store, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), bars_(timers, [this] { update(); }) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&store_.volume(), &VolumeSession::volumesChanged, this, &DiskShelf::refresh);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &DiskShelf::refresh);
    refresh();
}

void DiskShelf::refresh() {
    std::vector<Row> rows;
    for (const auto& volume : store_.volume().volumes()) {
        const auto reclaimable = store_.figures().estimatedBytes(volume);
        Row row;
        row.id = QString::fromStdString(volume.id());
        row.symbol = volume.isInternal ? QStringLiteral("internaldrive") : QStringLiteral("externaldrive");
        row.name = DisplayPath::visible(volume.name);
        row.nameIsPath = volume.name == volume.url.string();
        row.facts = QString::fromStdString(ShelfFigures::facts(volume, reclaimable));
        row.free = qtText(
            duruzivoza::L("ui.free_of_total", shelfByteText(volume.availableBytes), shelfByteText(volume.totalBytes)));
        row.shares = ShelfFigures::shares(volume, reclaimable);
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
    std::vector<std::string> keys;
    for (const auto& row : rows_) {
        const auto id = row.id.toStdString();
        keys.push_back(id + "#used");
        keys.push_back(id + "#reclaimable");
        bars_.setTarget(keys[keys.size() - 2], row.shares.used);
        bars_.setTarget(keys.back(), row.shares.reclaimable);
    }
    bars_.keepOnly(keys);
    updateGeometry();
    update();
}

ShelfFigures::Shares DiskShelf::shownShares(std::size_t index) const {
    if (index >= rows_.size()) {
        return {};
    }
    auto shares = rows_[index].shares;
    const auto id = rows_[index].id.toStdString();
    shares.used = bars_.value(id + "#used");
    shares.reclaimable = bars_.value(id + "#reclaimable");
    return shares;
}

double DiskShelf::rowHeight() const {
    const double text =
        QFontMetricsF(shelfNameFont()).height() + shelfTextSpacing + QFontMetricsF(shelfFactsFont()).height();
    return verticalPadding + text + lineSpacing + CapacityBar::height + verticalPadding;
}

QRectF DiskShelf::rowRect(std::size_t index) const {
    // A half-point divider sits between two rows.
    return {0, static_cast<double>(index) * (rowHeight() + 1), static_cast<double>(width()), rowHeight()};
}

std::vector<double> DiskShelf::dividerPositions() const {
    std::vector<double> positions;
    for (std::size_t index = 1; index < rows_.size(); ++index) {
        positions.push_back(rowRect(index).top() - 1);
    }
    return positions;
}

DiskShelf::Parts DiskShelf::parts(std::size_t index) const {
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF row =
        rowRect(index).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const double w = width();
    const double nameHeight = QFontMetricsF(shelfNameFont()).height();
    const double factsHeight = QFontMetricsF(shelfFactsFont()).height();
    const double freeWidth = std::ceil(QFontMetricsF(shelfFreeFont()).horizontalAdvance(rows_[index].free));
    Parts parts;
    parts.symbol = shelfMirrored(QRectF(row.left(), row.top(), symbolWidth, nameHeight), w, rightToLeft);
    const double textLeft = row.left() + symbolWidth + lineSpacing;
    // The free text is a figure: it keeps its whole width; the name and the
    // facts give way.
    const double textWidth = std::max(0.0, row.right() - freeWidth - Spacing::large - textLeft);
    parts.name = shelfMirrored(QRectF(textLeft, row.top(), textWidth, nameHeight), w, rightToLeft);
    parts.facts = shelfMirrored(QRectF(textLeft, row.top() + nameHeight + shelfTextSpacing, textWidth, factsHeight), w,
                                rightToLeft);
    parts.free = shelfMirrored(QRectF(row.right() - freeWidth, row.top(), freeWidth, nameHeight), w, rightToLeft);
    parts.bar = QRectF(row.left(), row.top() + nameHeight + shelfTextSpacing + factsHeight + lineSpacing, row.width(),
                       CapacityBar::height);
    return parts;
}

QString DiskShelf::shownName(std::size_t index) const {
    const auto& row = rows_[index];
    const QString shown =
        QFontMetricsF(shelfNameFont()).elidedText(row.name, Qt::ElideRight, parts(index).name.width());
    // A mount point is cut bare and then isolated, so the isolate stays whole
    // and the path keeps its slashes in order in a right-to-left row.
    return row.nameIsPath ? DisplayPath::leftToRightIsolate(shown) : shown;
}

QString DiskShelf::shownFacts(std::size_t index) const {
    return QFontMetricsF(shelfFactsFont()).elidedText(rows_[index].facts, Qt::ElideRight, parts(index).facts.width());
}

QSize DiskShelf::sizeHint() const {
    const double height = rows_.empty() ? 0 : static_cast<double>(rows_.size()) * (rowHeight() + 1) - 1;
    return {500, static_cast<int>(std::ceil(height))};
}

QSize DiskShelf::minimumSizeHint() const { return {200, sizeHint().height()}; }

bool DiskShelf::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t index = 0; index < rows_.size(); ++index) {
            if (rowRect(index).contains(help->pos())) {
                const auto& row = rows_[index];
                const QString name = row.nameIsPath ? DisplayPath::leftToRightIsolate(row.name) : row.name;
                QToolTip::showText(help->globalPos(), (name + QStringLiteral("\n") + row.facts).toHtmlEscaped(), this,
                                   rowRect(index).toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void DiskShelf::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto leading = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const auto trailing = (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    QColor divider = Brand::secondaryLabel().current();
    divider.setAlphaF(divider.alphaF() * 0.25);
    for (const double y : dividerPositions()) {
        painter.fillRect(QRectF(horizontalPadding, y, width() - 2 * horizontalPadding, 1), divider);
    }
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        const Parts at = parts(index);
        Symbols::paint(painter, at.symbol.adjusted(2, 1, -2, -1), row.symbol, Brand::accent().current());
        painter.setFont(shelfNameFont());
        painter.setPen(Brand::label().current());
        painter.drawText(at.name, leading, shownName(index));
        painter.setFont(shelfFactsFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(at.facts, leading, shownFacts(index));
        painter.setFont(shelfFreeFont());
        painter.drawText(at.free, trailing, row.free);
        CapacityBar::paint(painter, at.bar, shownShares(index), layoutDirection());
    }
}

} // namespace deruzev

#include "moc_DiskShelf.cpp"
