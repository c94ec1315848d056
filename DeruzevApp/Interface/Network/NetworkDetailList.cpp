#include "Interface/Network/NetworkDetailList.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using Content = NetworkDetailContent;

namespace {

// Children carry their parent's row + 1; entries carry 0.
constexpr quintptr detailTopLevel = 0;

// The list's structure: what a new sample may change without a reset.
bool sameDetailShape(const Content& a, const Content& b) {
    if (a.kind != b.kind || a.entries.size() != b.entries.size() || a.endpoints.size() != b.endpoints.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].id != b.entries[i].id || a.entries[i].endpoints.size() != b.entries[i].endpoints.size()) {
            return false;
        }
    }
    return true;
}

} // namespace

// NetworkDetailRows

NetworkDetailRows::NetworkDetailRows(QObject* parent) : QAbstractItemModel(parent) {}

bool NetworkDetailRows::hasAccordions() const {
    return content_.kind == Content::Kind::application || content_.kind == Content::Kind::company;
}

void NetworkDetailRows::setContent(const NetworkDetailContent& content, bool keepExpanded) {
    std::set<std::string> kept;
    if (keepExpanded) {
        for (const auto& entry : content.entries) {
            if (expanded_.contains(entry.id)) {
                kept.insert(entry.id);
            }
        }
    }
    if (keepExpanded && sameDetailShape(content_, content)) {
        emit layoutAboutToBeChanged();
        content_ = content;
        expanded_ = std::move(kept);
        emit layoutChanged();
        return;
    }
    beginResetModel();
    content_ = content;
    expanded_ = std::move(kept);
    endResetModel();
    emit contentReplaced();
}

void NetworkDetailRows::setExpanded(const std::string& id, bool expanded) {
    if (expanded) {
        expanded_.insert(id);
    } else {
        expanded_.erase(id);
    }
}

NetworkDetailRows::RowKind NetworkDetailRows::kindOf(const QModelIndex& index) const {
    if (index.internalId() != detailTopLevel || content_.kind == Content::Kind::flow) {
        return RowKind::endpoint;
    }
    return hasAccordions() ? RowKind::accordion : RowKind::gathered;
}

const NetworkDetailContent::Entry* NetworkDetailRows::entryOf(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() != detailTopLevel || content_.kind == Content::Kind::flow) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    return row < content_.entries.size() ? &content_.entries[row] : nullptr;
}

const NetworkModel::Endpoint* NetworkDetailRows::endpointOf(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (index.internalId() == detailTopLevel) {
        if (content_.kind != Content::Kind::flow) {
            return nullptr;
        }
        return row < content_.endpoints.size() ? &content_.endpoints[row] : nullptr;
    }
    const auto parentRow = static_cast<std::size_t>(index.internalId() - 1);
    if (parentRow >= content_.entries.size()) {
        return nullptr;
    }
    const auto& endpoints = content_.entries[parentRow].endpoints;
    return row < endpoints.size() ? &endpoints[row] : nullptr;
}

QModelIndex NetworkDetailRows::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || row >= rowCount(parent)) {
        return {};
    }
    return createIndex(row, 0, parent.isValid() ? static_cast<quintptr>(parent.row()) + 1 : detailTopLevel);
}

QModelIndex NetworkDetailRows::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == detailTopLevel) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, detailTopLevel);
}

int NetworkDetailRows::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(content_.kind == Content::Kind::flow ? content_.endpoints.size()
                                                                     : content_.entries.size());
    }
    if (parent.internalId() != detailTopLevel || !hasAccordions()) {
        return 0;
    }
    const auto row = static_cast<std::size_t>(parent.row());
    return row < content_.entries.size() ? static_cast<int>(content_.entries[row].endpoints.size()) : 0;
}

int NetworkDetailRows::columnCount(const QModelIndex&) const { return 1; }

QVariant NetworkDetailRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == kindRole) {
        return static_cast<int>(kindOf(index));
    }
    if (const auto* entry = entryOf(index)) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            QStringList parts{qtText(entry->row.title),
                              qtText(Content::inOut(entry->row.bytesIn, entry->row.bytesOut))};
            if (!entry->row.note.empty()) {
                parts.insert(1, qtText(entry->row.note));
            }
            return parts.join(QStringLiteral(", "));
        }
        if (role == Qt::ToolTipRole && hasAccordions()) {
            return qtText(L(isExpanded(entry->id) ? "network.detail.endpoints.hide" : "network.detail.endpoints.show"))
                .toHtmlEscaped();
        }
        return {};
    }
    if (const auto* endpoint = endpointOf(index)) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return QStringList{qtText(endpoint->address), qtText(Content::inOut(endpoint->bytesIn, endpoint->bytesOut)),
                               qtText(Content::endpointDetail(*endpoint))}
                .join(QStringLiteral(", "));
        }
        if (role == Qt::ToolTipRole) {
            return qtText(endpoint->address).toHtmlEscaped();
        }
    }
    return {};
}

// NetworkDetailDelegate

namespace {

constexpr double detailChevronWidth = 10;
constexpr double detailIconSize = 16;

QFont detailTitleFont() { return Typography::system(12.5, QFont::Medium); }
QFont detailNoteFont() { return Typography::monospaced(10.5); }
QFont entryBytesFont() { return Typography::monospaced(11); }
QFont detailAddressFont() { return Typography::monospaced(11.5); }
QFont endpointSmallFont() { return Typography::monospaced(10.5); }

// The row's pieces in left-to-right coordinates from 0, mirrored when drawn.
struct EntryGeometry {
    QRectF chevron;
    QRectF icon;
    QRectF title;
    QRectF note;
    QRectF bytes;
    double height = 0;
};

EntryGeometry entryGeometry(const Content::Entry& entry, bool accordion, double width) {
    EntryGeometry g;
    double x = 0;
    const QFontMetricsF title(detailTitleFont());
    const QFontMetricsF note(detailNoteFont());
    const QFontMetricsF bytes(entryBytesFont());
    if (accordion) {
        g.chevron = QRectF(0, 0, detailChevronWidth, title.height());
        x += detailChevronWidth + Spacing::extraSmall;
    }
    if (entry.row.bundlePath) {
        g.icon = QRectF(x, std::max(0.0, title.ascent() - detailIconSize + 2), detailIconSize, detailIconSize);
        x += detailIconSize + Spacing::small;
    }
    const QString inOut = qtText(Content::inOut(entry.row.bytesIn, entry.row.bytesOut));
    const double bytesWidth = bytes.horizontalAdvance(inOut);
    const double columnWidth = std::max(24.0, width - x - Spacing::extraSmall - bytesWidth);
    g.title = QRectF(x, 0, columnWidth, title.height());
    double bottom = g.title.bottom();
    if (!entry.row.note.empty()) {
        const QRectF wrapped = note.boundingRect(QRectF(0, 0, columnWidth, 1e6), Qt::TextWrapAnywhere | Qt::AlignLeft,
                                                 qtText(entry.row.note));
        g.note = QRectF(x, bottom + 2, columnWidth, wrapped.height());
        bottom = g.note.bottom();
    }
    // On the title's baseline.
    g.bytes = QRectF(width - bytesWidth, title.ascent() - bytes.ascent(), bytesWidth, bytes.height());
    g.height = std::max({bottom, g.bytes.bottom(), g.icon.bottom()});
    return g;
}

struct EndpointGeometry {
    QRectF address;
    QRectF bytes;
    QRectF detail;
    double height = 0;
};

EndpointGeometry endpointGeometry(const NetworkModel::Endpoint& endpoint, double indent, double width) {
    EndpointGeometry g;
    const QFontMetricsF address(detailAddressFont());
    const QFontMetricsF small(endpointSmallFont());
    const QString inOut = qtText(Content::inOut(endpoint.bytesIn, endpoint.bytesOut));
    const double bytesWidth = small.horizontalAdvance(inOut);
    g.bytes = QRectF(width - bytesWidth, address.ascent() - small.ascent(), bytesWidth, small.height());
    g.address = QRectF(indent, 0, std::max(0.0, width - indent - Spacing::extraSmall - bytesWidth), address.height());
    g.detail = QRectF(indent, std::max(g.address.bottom(), g.bytes.bottom()) + 1, std::max(0.0, width - indent),
                      small.height());
    g.height = g.detail.bottom();
    return g;
}

QRectF detailListPlaced(const QRectF& rect, const QRectF& area, Qt::LayoutDirection direction) {
    QRectF moved = rect.translated(area.topLeft());
    if (direction == Qt::RightToLeft) {
        moved.moveLeft(area.left() + area.right() - moved.right());
    }
    return moved;
}

int detailTextAlignment(Qt::LayoutDirection direction) {
    return (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

} // namespace

NetworkDetailDelegate::NetworkDetailDelegate(const NetworkDetailRows& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows) {}

QString NetworkDetailDelegate::shownAddress(const QString& address, double width) {
    return QFontMetricsF(detailAddressFont()).elidedText(address, Qt::ElideMiddle, width);
}

int NetworkDetailDelegate::fullHeight(const QModelIndex& index) const {
    double height = 0;
    if (const auto* entry = rows_.entryOf(index)) {
        height = entryGeometry(*entry, rows_.hasAccordions(), width_).height + entrySpacing;
    } else if (const auto* endpoint = rows_.endpointOf(index)) {
        const bool child = index.parent().isValid();
        height = endpointGeometry(*endpoint, child ? endpointIndent : 0, width_).height +
                 (child ? endpointSpacing : entrySpacing);
    }
    return static_cast<int>(std::ceil(height));
}

QSize NetworkDetailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    int height = fullHeight(index);
    const auto* view = qobject_cast<const NetworkDetailList*>(option.widget);
    const QModelIndex accordion = index.parent();
    if (view && accordion.isValid()) {
        const double openness = view->openness(accordion);
        if (openness < 1) {
            // The endpoint rows together show that share of their height from
            // the top: a row below what is shown takes none.
            int above = 0;
            int total = 0;
            for (int row = 0; row < rows_.rowCount(accordion); ++row) {
                const int rowHeight = fullHeight(rows_.index(row, 0, accordion));
                if (row < index.row()) {
                    above += rowHeight;
                }
                total += rowHeight;
            }
            const int shown = static_cast<int>(std::lround(total * openness));
            height = std::clamp(shown - above, 0, height);
        }
    }
    return {static_cast<int>(width_), height};
}

void NetworkDetailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area(option.rect.left(), option.rect.top(), option.rect.width(), option.rect.height());
    const int align = detailTextAlignment(direction_);
    const auto* view = qobject_cast<const NetworkDetailList*>(option.widget);
    // An accordion's endpoints fade in as it opens, cut to the height they take.
    if (view && index.parent().isValid()) {
        const double openness = view->openness(index.parent());
        if (openness < 1) {
            painter->setOpacity(openness);
            painter->setClipRect(option.rect, Qt::IntersectClip);
        }
    }

    if (const auto* entry = rows_.entryOf(index)) {
        const bool accordion = rows_.hasAccordions();
        const EntryGeometry g = entryGeometry(*entry, accordion, area.width());
        const QRectF content(area.left(), area.top(), area.width(), g.height);
        if (!accordion && (option.state & QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Brand::rowHover().current());
            painter->drawPath(Brand::row().path(content.adjusted(-2, -2, 2, 2)));
        }
        if (accordion) {
            const QRectF chevron = detailListPlaced(g.chevron, area, direction_);
            painter->save();
            painter->translate(chevron.center());
            if (direction_ == Qt::RightToLeft) {
                painter->scale(-1, 1);
            }
            if (view) {
                painter->rotate(view->chevronAngle(index));
            }
            Symbols::paint(*painter, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.forward"),
                           Brand::secondaryLabel().current());
            painter->restore();
        }
        if (entry->row.bundlePath) {
            AppIcon::paint(*painter, detailListPlaced(g.icon, area, direction_), *entry->row.bundlePath);
        }
        painter->setFont(detailTitleFont());
        painter->setPen(Brand::label().current());
        const QRectF title = detailListPlaced(g.title, area, direction_);
        painter->drawText(
            title, align | Qt::TextSingleLine,
            QFontMetricsF(detailTitleFont()).elidedText(qtText(entry->row.title), Qt::ElideRight, title.width()));
        if (!entry->row.note.empty()) {
            painter->setFont(detailNoteFont());
            painter->setPen(Brand::tertiaryLabel().current());
            painter->drawText(detailListPlaced(g.note, area, direction_), align | Qt::TextWrapAnywhere,
                              qtText(entry->row.note));
        }
        painter->setFont(entryBytesFont());
        painter->setPen(Brand::secondaryLabel().current());
        painter->drawText(detailListPlaced(g.bytes, area, direction_), align | Qt::TextSingleLine,
                          qtText(Content::inOut(entry->row.bytesIn, entry->row.bytesOut)));
        if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
            painter->setPen(QPen(Brand::accentStroke().current(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(Brand::row().path(QRectF(area.left() + 0.5, area.top() + 0.5, area.width() - 1,
                                                       std::min(area.height() - 1, g.height + 4))));
        }
    } else if (const auto* endpoint = rows_.endpointOf(index)) {
        const bool child = index.parent().isValid();
        const EndpointGeometry g = endpointGeometry(*endpoint, child ? endpointIndent : 0, area.width());
        const QRectF address = detailListPlaced(g.address, area, direction_);
        painter->setFont(detailAddressFont());
        painter->setPen(Brand::label().current());
        painter->drawText(address, align | Qt::TextSingleLine,
                          shownAddress(qtText(endpoint->address), address.width()));
        painter->setFont(endpointSmallFont());
        painter->setPen(Brand::secondaryLabel().current());
        painter->drawText(detailListPlaced(g.bytes, area, direction_), align | Qt::TextSingleLine,
                          qtText(Content::inOut(endpoint->bytesIn, endpoint->bytesOut)));
        painter->setPen(Brand::tertiaryLabel().current());
        const QRectF detail = detailListPlaced(g.detail, area, direction_);
        painter->drawText(detail, align | Qt::TextSingleLine,
                          QFontMetricsF(endpointSmallFont())
                              .elidedText(qtText(Content::endpointDetail(*endpoint)), Qt::ElideRight, detail.width()));
        if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
            painter->setPen(QPen(Brand::accentStroke().current(), 1));
            painter->setBrush(Qt::NoBrush);
            const QRectF ring(g.address.left() + 0.5, 0.5, area.width() - g.address.left() - 1,
                              std::min(area.height() - 1, g.height + 3));
            painter->drawPath(Brand::row().path(detailListPlaced(ring, area, direction_)));
        }
    }
    painter->restore();
}

// NetworkDetailList

NetworkDetailList::NetworkDetailList(std::function<void(const NetworkSelection&)> onSelect, Timers& timers,
                                     QWidget* parent)
    : QTreeView(parent), onSelect_(std::move(onSelect)), delegate_(rows_), timers_(&timers) {
    setModel(&rows_);
    setItemDelegate(&delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The scroller stays on the right in every language; the rows follow the
    // interface's direction.
    delegate_.setDirection(QGuiApplication::layoutDirection());
    setLayoutDirection(Qt::LeftToRight);
    followParent();

    connect(this, &QTreeView::clicked, this, &NetworkDetailList::press);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const auto* entry = rows_.entryOf(index)) {
            rows_.setExpanded(entry->id, true);
            move(entry->id, true, !reopening_);
        }
    });
    // Closing by a click or a key moves first and leaves the tree at the end
    // (moved()); a collapse from elsewhere has taken the rows already.
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const auto* entry = rows_.entryOf(index); entry && !reopening_ && !closing_) {
            rows_.setExpanded(entry->id, false);
            move(entry->id, false, true);
        }
    });
    connect(&rows_, &NetworkDetailRows::contentReplaced, this, &NetworkDetailList::reopen);
}

bool NetworkDetailList::isOpen(const QModelIndex& index) const {
    if (const auto* entry = rows_.entryOf(index)) {
        return rows_.isExpanded(entry->id);
    }
    return false;
}

double NetworkDetailList::openness(const QModelIndex& index) const {
    if (const auto* entry = rows_.entryOf(index)) {
        // A movement counts only while it goes where the accordion stands (a
        // new sample may have closed it at once).
        const double standing = rows_.isExpanded(entry->id) ? 1 : 0;
        if (auto found = openness_.find(entry->id); found != openness_.end() && found->second->target() == standing) {
            return found->second->value();
        }
        return standing;
    }
    return isExpanded(index) ? 1 : 0;
}

int NetworkDetailList::endpointsHeight(const QModelIndex& index) const {
    if (!isExpanded(index)) {
        return 0;
    }
    int height = 0;
    for (int row = 0; row < rows_.rowCount(index); ++row) {
        height += visualRect(rows_.index(row, 0, index)).height();
    }
    return height;
}

int NetworkDetailList::fullEndpointsHeight(const QModelIndex& index) const {
    int height = 0;
    for (int row = 0; row < rows_.rowCount(index); ++row) {
        height += delegate_.fullHeight(rows_.index(row, 0, index));
    }
    return height;
}

QModelIndex NetworkDetailList::indexOf(const std::string& id) const {
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const QModelIndex index = rows_.index(row, 0);
        if (const auto* entry = rows_.entryOf(index); entry && entry->id == id) {
            return index;
        }
    }
    return {};
}

void NetworkDetailList::move(const std::string& id, bool open, bool animated) {
    auto& moving = openness_[id];
    if (!moving) {
        moving = std::make_unique<MotionValue>(*timers_, open ? 0.0 : 1.0, Brand::snap(), [this, id] { moved(id); });
        moving->setShownTest([this] { return isVisible(); });
    }
    moving->moveTo(open ? 1.0 : 0.0, animated);
}

void NetworkDetailList::moved(const std::string& id) {
    const QModelIndex index = indexOf(id);
    const auto found = openness_.find(id);
    if (index.isValid() && found != openness_.end() && isExpanded(index)) {
        const MotionValue& moving = *found->second;
        if (!rows_.isExpanded(id) && !moving.isMoving()) {
            closing_ = true;
            collapse(index);
            closing_ = false;
        } else if (const int count = rows_.rowCount(index); count > 0) {
            // The endpoint rows' heights follow the movement.
            dataChanged(rows_.index(0, 0, index), rows_.index(count - 1, 0, index));
        }
    }
    viewport()->update();
}

bool NetworkDetailList::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        followParent();
    }
    return QTreeView::event(event);
}

bool NetworkDetailList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::LayoutDirectionChange) {
        followParent();
    }
    return QTreeView::eventFilter(watched, event);
}

void NetworkDetailList::followParent() {
    auto* parent = parentWidget();
    if (parent != watchedParent_) {
        if (watchedParent_) {
            watchedParent_->removeEventFilter(this);
        }
        watchedParent_ = parent;
        if (watchedParent_) {
            watchedParent_->installEventFilter(this);
        }
    }
    const auto direction = parent ? parent->layoutDirection() : QGuiApplication::layoutDirection();
    if (direction != delegate_.direction()) {
        delegate_.setDirection(direction);
        viewport()->update();
    }
}

void NetworkDetailList::press(const QModelIndex& index) {
    switch (rows_.kindOf(index)) {
    case NetworkDetailRows::RowKind::accordion:
        if (const auto* entry = rows_.entryOf(index); entry && rows_.isExpanded(entry->id)) {
            // The rows stay in the tree while they fold away.
            const std::string id = entry->id;
            rows_.setExpanded(id, false);
            move(id, false, true);
        } else if (const auto* closing = rows_.entryOf(index); closing && isExpanded(index)) {
            // Opened again while it folds away: it turns back from where it stands.
            const std::string id = closing->id;
            rows_.setExpanded(id, true);
            move(id, true, true);
        } else {
            expand(index);
        }
        break;
    case NetworkDetailRows::RowKind::gathered:
        if (const auto* entry = rows_.entryOf(index); entry && entry->opens && onSelect_) {
            // Copied: the selection may replace this list's content.
            const NetworkSelection opens = *entry->opens;
            onSelect_(opens);
        }
        break;
    case NetworkDetailRows::RowKind::endpoint:
        break;
    }
}

void NetworkDetailList::reopen() {
    reopening_ = true;
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const QModelIndex index = rows_.index(row, 0);
        if (const auto* entry = rows_.entryOf(index); entry && rows_.isExpanded(entry->id)) {
            expand(index);
        }
    }
    reopening_ = false;
}

void NetworkDetailList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (const auto* endpoint = rows_.endpointOf(currentIndex())) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(endpoint->address));
            event->accept();
            return;
        }
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        press(currentIndex());
        event->accept();
        return;
    }
    // The tree's own keys for closing an accordion fold it the same way.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Minus) &&
        rows_.kindOf(currentIndex()) == NetworkDetailRows::RowKind::accordion && isOpen(currentIndex())) {
        press(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void NetworkDetailList::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    const double width = std::max(1, viewport()->width());
    delegate_.setRowWidth(width);
    scheduleDelayedItemsLayout();
}

} // namespace deruzev

#include "moc_NetworkDetailList.cpp"
