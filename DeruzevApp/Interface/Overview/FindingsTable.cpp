#include "Interface/Overview/FindingsTable.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Overview/StatLine.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

constexpr double findingsTracking = 1.4;

QFont findingsNameFont() { return Typography::system(13, QFont::DemiBold); }
QFont findingsDetailFont() { return Typography::monospaced(12); }

AppearanceColor findingsTintOf(const std::string& moduleID) {
    const auto module = ScanModules::fromRawValue(moduleID);
    return module ? tint(*module) : Brand::accent();
}

// The name column's leading mark: a capsule 3 wide, then 10 points of space.
constexpr double findingsMarkWidth = 3;

} // namespace

FindingsRows::FindingsRows(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent)
    : PaintedButtons(parent), store_(store), windowState_(windowState), meters_(timers, [this] { update(); }) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

double FindingsRows::sizeColumnWidth() const {
    // Figures are never cut: the column widens for a long size.
    double widest = MonoLabel::size(localizedText("overview.findings.size"), false, findingsTracking, locale()).width();
    const QFontMetricsF metrics(findingsDetailFont());
    for (const auto& row : rows_) {
        widest = std::max(widest, metrics.horizontalAdvance(row.size));
    }
    return std::max(sizeWidth, std::ceil(widest));
}

FindingsRows::Columns FindingsRows::columns(const QRectF& row) const {
    const QRectF inner = row.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const double size = sizeColumnWidth();
    const double nameHeader =
        MonoLabel::size(localizedText("overview.findings.category"), false, findingsTracking, locale()).width();
    double fixed = moduleWidth + meterWidth + size + chevronWidth + 4 * columnSpacing;
    bool meter = inner.width() - fixed >= nameHeader;
    if (!meter) {
        fixed -= meterWidth + columnSpacing;
    }
    const double nameWidth = std::max(0.0, inner.width() - fixed);
    // Laid out from the leading edge, mirrored right to left.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    const auto take = [&](double w) {
        const double start = rightToLeft ? inner.right() - x - w : inner.left() + x;
        x += w + columnSpacing;
        return QRectF(start, row.top(), w, row.height());
    };
    Columns columns;
    columns.name = take(nameWidth);
    columns.module = take(moduleWidth);
    if (meter) {
        columns.meter = take(meterWidth);
    }
    columns.size = take(size);
    columns.chevron = take(chevronWidth);
    return columns;
}

QRectF FindingsRows::buttonRect(std::size_t index) const {
    // The header, a divider, then the rows with a divider between each two.
    return {0, headerHeight + 1 + static_cast<double>(index) * (rowHeight + 1), static_cast<double>(width()),
            rowHeight};
}

QString FindingsRows::buttonName(std::size_t index) const {
    const auto& row = rows_[index];
    return row.name + QStringLiteral(", ") + row.size;
}

QString FindingsRows::buttonHelp(std::size_t index) const {
    const auto& row = rows_[index];
    return row.module.isEmpty() ? row.name : row.name + QStringLiteral(" — ") + row.module;
}

void FindingsRows::press(std::size_t index) {
    if (index < rows_.size()) {
        windowState_.open(rows_[index].moduleID, rows_[index].groupID);
    }
}

QString FindingsRows::shownName(std::size_t index) const {
    const QRectF name = columns(buttonRect(index)).name;
    return QFontMetricsF(findingsNameFont())
        .elidedText(rows_[index].name, Qt::ElideRight,
                    std::max(0.0, name.width() - findingsMarkWidth - Spacing::medium));
}

QString FindingsRows::shownModule(std::size_t index) const {
    return QFontMetricsF(findingsDetailFont()).elidedText(rows_[index].module, Qt::ElideRight, moduleWidth);
}

std::vector<FindingsRows::Row> FindingsRows::makeRows(const std::vector<CleanerStore::Group>& groups,
                                                      const std::vector<CleanerStore::Module>& modules) {
    const double largest =
        groups.empty() ? 1.0 : static_cast<double>(std::max<std::int64_t>(1, groups.front().totalBytes.bytes));
    std::vector<Row> rows;
    for (const auto& group : groups) {
        Row row;
        row.groupID = group.id;
        row.moduleID = group.moduleID;
        row.name = DisplayPath::visible(group.title);
        const auto module = std::find_if(modules.begin(), modules.end(),
                                         [&](const CleanerStore::Module& m) { return m.id == group.moduleID; });
        if (module != modules.end()) {
            row.module = DisplayPath::visible(module->title);
        }
        row.fraction = static_cast<double>(group.totalBytes.bytes) / largest;
        row.size = QString::fromStdString(formatted(group.totalBytes));
        rows.push_back(std::move(row));
    }
    return rows;
}

double FindingsRows::shownFraction(std::size_t index) const {
    return index < rows_.size() ? meters_.value(key(rows_[index])) : 0;
}

void FindingsRows::refresh() {
    const auto previous = currentRects();
    rows_ = makeRows(store_.figures().biggestCategories(FindingsTable::categoryLimit), store_.scan().modules());
    std::vector<std::string> ids;
    for (const auto& row : rows_) {
        ids.push_back(key(row));
        meters_.setTarget(ids.back(), row.fraction);
    }
    meters_.keepOnly(ids);
    updateGeometry();
    setOrder(std::move(ids), previous);
    update();
}

QSize FindingsRows::sizeHint() const {
    const double height =
        rows_.empty() ? 0 : headerHeight + 1 + static_cast<double>(rows_.size()) * (rowHeight + 1) - 1;
    return {700, static_cast<int>(std::ceil(height))};
}

QSize FindingsRows::minimumSizeHint() const { return {300, sizeHint().height()}; }

void FindingsRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto leading = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const auto trailing = (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    const QColor secondary = Brand::secondaryLabel().current();

    // Header: the chevron's column keeps its width but shows nothing.
    const Columns head = columns(headerRect());
    MonoLabel::paint(painter, head.name, localizedText("overview.findings.category"), std::nullopt, secondary,
                     findingsTracking, locale(), layoutDirection());
    MonoLabel::paint(painter, head.module, localizedText("overview.findings.module"), std::nullopt, secondary,
                     findingsTracking, locale(), layoutDirection());
    {
        const QString sizeHeader = localizedText("overview.findings.size");
        const double w = MonoLabel::size(sizeHeader, false, findingsTracking, locale()).width();
        QRectF box = head.size;
        if (!rightToLeft) {
            box.setLeft(box.right() - w);
        } else {
            box.setWidth(w);
        }
        MonoLabel::paint(painter, box, sizeHeader, std::nullopt, secondary, findingsTracking, locale(),
                         layoutDirection());
    }

    QColor divider = Brand::secondaryLabel().current();
    divider.setAlphaF(divider.alphaF() * 0.25);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const QRectF place = buttonRect(index);
        painter.fillRect(QRectF(0, place.top() - 1, width(), 1), divider); // under the header or the row before
        const QRectF shown = shownRect(index);
        const Columns at = columns(shown);
        const auto& row = rows_[index];
        const auto tint = findingsTintOf(row.moduleID);
        const QRectF mark(rightToLeft ? at.name.right() - findingsMarkWidth : at.name.left(), shown.center().y() - 8,
                          findingsMarkWidth, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint.current());
        painter.drawRoundedRect(mark, findingsMarkWidth / 2, findingsMarkWidth / 2);
        QRectF nameBox = at.name.adjusted(rightToLeft ? 0 : findingsMarkWidth + Spacing::medium, 0,
                                          rightToLeft ? -(findingsMarkWidth + Spacing::medium) : 0, 0);
        painter.setFont(findingsNameFont());
        painter.setPen(Brand::label().current());
        painter.drawText(nameBox, leading, shownName(index));
        painter.setFont(findingsDetailFont());
        painter.setPen(secondary);
        painter.drawText(at.module, leading, shownModule(index));
        if (at.meter) {
            Meter::paint(painter, QRectF(at.meter->left(), shown.center().y() - 2, at.meter->width(), 4),
                         meters_.value(key(row)), tint, layoutDirection());
        }
        painter.setFont(findingsDetailFont());
        painter.setPen(secondary);
        painter.drawText(at.size, trailing, row.size);
        paintChevron(painter,
                     QRectF(at.chevron.left(), shown.center().y() - chevronWidth / 2, chevronWidth, chevronWidth),
                     layoutDirection(), Brand::tertiaryLabel().current());
        paintFocus(painter, index, 8);
    }
}

FindingsTable::FindingsTable(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new MonoLabel(localizedText("overview.findings.title"), std::nullopt, Brand::secondaryLabel(),
                                findingsTracking);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(2, 8, 0, 0);
    titleRow->addWidget(title, 0, Qt::AlignLeading);
    column->addLayout(titleRow);
    rows_ = new FindingsRows(store, windowState, timers);
    column->addWidget(rows_);
    connect(&store.scan(), &ScanSession::modulesChanged, this, &FindingsTable::follow);
    connect(&store.volume(), &VolumeSession::displayedVolumeURLChanged, this, &FindingsTable::follow);
    follow();
}

void FindingsTable::follow() {
    rows_->refresh();
    // A table without a parent yet is shown by the layout it goes into.
    if (!isShown()) {
        hide();
    } else if (parentWidget() != nullptr) {
        show();
    }
}

} // namespace deruzev

#include "moc_FindingsTable.cpp"
