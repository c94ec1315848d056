#include "Interface/DiskMap/TreemapTiles.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Store/Threads/WorkerThreads.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <memory>

namespace deruzev {

// One tile as assistive technology sees it: a button named after its node,
// with the node's size as its value.
class TreemapTileAccessible : public QAccessibleInterface {
public:
    TreemapTileAccessible(TreemapTiles* tiles, std::size_t position) : tiles_(tiles), position_(position) {}

    bool isValid() const override { return tile().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        TreemapTiles* tiles = tiles_.data();
        return tiles != nullptr ? tiles->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        TreemapTiles* tiles = tiles_.data();
        return tiles != nullptr ? QAccessible::queryAccessibleInterface(tiles) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text kind) const override {
        const auto shown = tile();
        if (!shown) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name:
            return TreemapTiles::name(shown->node);
        case QAccessible::Value:
            return TreemapTiles::byteCount(shown->node.allocatedBytes());
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        TreemapTiles* tiles = tiles_.data();
        const auto shown = tile();
        if (tiles == nullptr || !shown) {
            return {};
        }
        const QRect local = shown->frame.toAlignedRect();
        return QRect(tiles->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        TreemapTiles* tiles = tiles_.data();
        const auto shown = tile();
        if (tiles == nullptr || !shown) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.selected = tiles->isSelected(*shown);
        state.focused = tiles->hasFocus() && tiles->currentIndex() == shown->index;
        state.invisible = shown->frame.width() <= 0 || shown->frame.height() <= 0;
        return state;
    }

private:
    std::optional<TreemapTiles::Tile> tile() const {
        TreemapTiles* tiles = tiles_.data();
        if (tiles == nullptr) {
            return std::nullopt;
        }
        auto shown = tiles->tiles();
        if (position_ >= shown.size()) {
            return std::nullopt;
        }
        return shown[position_];
    }

    QPointer<TreemapTiles> tiles_;
    std::size_t position_;
};

namespace {

QAccessibleInterface* tileChild(TreemapTiles* tiles, std::size_t position);

// The tiles widget as a whole: a list of its tiles.
class TreemapTilesAccessible : public QAccessibleWidget {
public:
    explicit TreemapTilesAccessible(TreemapTiles* widget) : QAccessibleWidget(widget, QAccessible::List) {}

    int childCount() const override { return static_cast<int>(tiles()->layout().slices.size()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        return tileChild(tiles(), static_cast<std::size_t>(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = tiles()->mapFromGlobal(QPoint(x, y));
        if (auto position = tiles()->tileAt(local)) {
            return child(static_cast<int>(*position));
        }
        return nullptr;
    }

private:
    TreemapTiles* tiles() const { return static_cast<TreemapTiles*>(widget()); }
};

QAccessibleInterface* tilesAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("deruzev::TreemapTiles") && object && object->isWidgetType()) {
        return new TreemapTilesAccessible(static_cast<TreemapTiles*>(object));
    }
    return nullptr;
}

// The registered tile interfaces of each widget, by widget.
std::map<const TreemapTiles*, std::vector<QAccessible::Id>>& childIDs() {
    static std::map<const TreemapTiles*, std::vector<QAccessible::Id>> ids;
    return ids;
}

void forgetChildren(const TreemapTiles* tiles) {
    auto found = childIDs().find(tiles);
    if (found == childIDs().end()) {
        return;
    }
    for (QAccessible::Id id : found->second) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    childIDs().erase(found);
}

QFont tileCaptionFont(QFont::Weight weight = QFont::Normal) { return Typography::system(10, weight); }

double progressOf(Timers::Clock::duration elapsed) {
    const Motion& motion = Brand::settle();
    const double t = std::chrono::duration<double, std::milli>(elapsed).count() / motion.durationMilliseconds;
    return motion.curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QRectF between(const QRectF& from, const QRectF& to, double progress) {
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

// Kept for the disk map's layouts: one thread, so layouts land in order.
WorkerThreads& layoutThread() {
    static WorkerThreads threads(1);
    return threads;
}

// The tile interfaces are registered on first use and kept per widget until
// its layout changes.
QAccessibleInterface* tileChild(TreemapTiles* tiles, std::size_t position) {
    auto& ids = childIDs()[tiles];
    if (ids.size() < tiles->layout().slices.size()) {
        ids.resize(tiles->layout().slices.size(), 0);
    }
    if (ids[position] == 0) {
        ids[position] = QAccessible::registerAccessibleInterface(new TreemapTileAccessible(tiles, position));
    }
    return QAccessible::accessibleInterface(ids[position]);
}

} // namespace

TreemapTiles::LayoutRunner TreemapTiles::workerRunner() {
    return [](QObject* context, std::function<Layout()> job, std::function<void(Layout)> land) {
        // Made and read on the widget's thread only; the worker merely carries it.
        auto receiver = std::make_shared<QPointer<QObject>>(context);
        layoutThread().run([receiver, job = std::move(job), land = std::move(land)]() mutable {
            auto result = std::make_shared<Layout>(job());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, land = std::move(land), result] {
                    if (*receiver) {
                        land(std::move(*result));
                    }
                },
                Qt::QueuedConnection);
        });
    };
}

TreemapTiles::LayoutRunner TreemapTiles::inlineRunner() {
    return [](QObject*, std::function<Layout()> job, std::function<void(Layout)> land) { land(job()); };
}

TreemapTiles::TreemapTiles(Timers& timers, LayoutRunner runner, QWidget* parent)
    : QWidget(parent), timers_(timers), runner_(runner ? std::move(runner) : workerRunner()) {
    static const bool installed = [] {
        QAccessible::installFactory(tilesAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("TreemapTiles"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(static_cast<int>(minimumHeight));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TreemapTiles::~TreemapTiles() {
    timers_.cancel(frameTimer_);
    forgetChildren(this);
}

QSize TreemapTiles::sizeHint() const { return QSize(480, 280); }
QSize TreemapTiles::minimumSizeHint() const { return QSize(0, static_cast<int>(minimumHeight)); }

QString TreemapTiles::name(const duruzivoza::DiskMapNode& node) {
    if (node.kind().kindCase == duruzivoza::DiskMapNode::Kind::Case::rest) {
        return qtText(duruzivoza::L("map.kind.rest", node.kind().items));
    }
    return QString::fromStdString(node.name());
}

QString TreemapTiles::byteCount(std::int64_t bytes) {
    return QString::fromStdString(duruzivoza::ByteCountText::numericFile(bytes));
}

QString TreemapTiles::help(const duruzivoza::DiskMapNode& node) {
    return name(node) + QStringLiteral(" \u00B7 ") + byteCount(node.allocatedBytes());
}

bool TreemapTiles::hasLabel(const QRectF& slice) {
    return !(slice.width() < labelWidth) && !(slice.height() < labelHeight);
}

QRectF TreemapTiles::framed(const QRectF& slice) {
    const double width = std::max(0.0, slice.width() - gap);
    const double height = std::max(0.0, slice.height() - gap);
    const QPointF centre = slice.center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

const AppearanceColor& TreemapTiles::fill(const duruzivoza::DiskMapNode& node, int hue) {
    return node.kind().kindCase == duruzivoza::DiskMapNode::Kind::Case::rest ? Brand::mapRestFill()
                                                                             : Brand::mapSlice(hue);
}

void TreemapTiles::setContent(std::vector<duruzivoza::DiskMapNode> children, std::vector<std::string> focus) {
    const bool sameChildren =
        children.size() == children_.size() &&
        std::equal(children.begin(), children.end(), children_.begin(),
                   [](const duruzivoza::DiskMapNode& a, const duruzivoza::DiskMapNode& b) { return a.isIdentical(b); });
    if (sameChildren && focus == focus_) {
        return;
    }
    children_ = std::move(children);
    focus_ = std::move(focus);
    requestLayout();
}

void TreemapTiles::setSelectedID(std::optional<std::string> id) {
    if (id == selectedID_) {
        return;
    }
    selectedID_ = std::move(id);
    update();
}

void TreemapTiles::setTrashed(std::set<std::string> paths) {
    if (paths == trashed_) {
        return;
    }
    trashed_ = std::move(paths);
    update();
}

void TreemapTiles::requestLayout() {
    const std::uint64_t generation = ++generation_;
    requestedSize_ = QSizeF(size());
    auto job = [generation, size = requestedSize_, focus = focus_, children = children_]() mutable {
        Layout layout;
        layout.generation = generation;
        layout.size = size;
        std::vector<std::int64_t> sizes;
        sizes.reserve(children.size());
        layout.canonicalPaths.reserve(children.size());
        for (const auto& child : children) {
            sizes.push_back(child.allocatedBytes());
            // Known as the model knows a trashed node: its own place (a
            // link is the link, not what it points to).
            if (auto url = child.url()) {
                layout.canonicalPaths.emplace_back(duruzivoza::PathIdentity::location(*url));
            } else {
                layout.canonicalPaths.emplace_back();
            }
        }
        layout.slices = TreemapLayout::slices(sizes, QRectF(QPointF(0, 0), size));
        layout.focus = std::move(focus);
        layout.children = std::move(children);
        return layout;
    };
    runner_(this, std::move(job), [this](Layout layout) { land(std::move(layout)); });
}

void TreemapTiles::land(Layout layout) {
    if (layout.generation != generation_) {
        return; // overtaken by newer children or a newer size
    }
    const bool moves = hasLayout_ && layout.focus != layout_.focus;

    // Where each child's tile is now, to move from there.
    std::vector<std::optional<QRectF>> before;
    if (moves) {
        for (std::size_t i = 0; i < layout_.slices.size() && i < shown_.size(); ++i) {
            const auto index = static_cast<std::size_t>(layout_.slices[i].index);
            if (before.size() <= index) {
                before.resize(index + 1);
            }
            before[index] = shown_[i];
        }
    }

    forgetChildren(this);
    layout_ = std::move(layout);
    hasLayout_ = true;
    stopAnimation();
    shown_.clear();
    shown_.reserve(layout_.slices.size());
    for (const auto& slice : layout_.slices) {
        shown_.push_back(slice.rect);
    }
    if (current_ && std::none_of(layout_.slices.begin(), layout_.slices.end(),
                                 [this](const TreemapSlice& slice) { return slice.index == *current_; })) {
        current_.reset();
    }
    if (moves) {
        current_.reset();
        from_.clear();
        for (const auto& slice : layout_.slices) {
            const auto index = static_cast<std::size_t>(slice.index);
            if (index < before.size() && before[index]) {
                from_.push_back(*before[index]);
            } else {
                from_.push_back(QRectF(slice.rect.center(), QSizeF(0, 0)));
            }
        }
        movedAt_ = timers_.now();
        shown_ = from_;
        frameTimer_ = timers_.after(frameInterval, [this] { frame(); });
    }
    pressed_.reset();
    announceReorder();
    update();
}

void TreemapTiles::frame() {
    frameTimer_ = 0;
    const double progress = progressOf(timers_.now() - movedAt_);
    for (std::size_t i = 0; i < shown_.size() && i < from_.size(); ++i) {
        shown_[i] = progress >= 1 ? layout_.slices[i].rect : between(from_[i], layout_.slices[i].rect, progress);
    }
    if (progress < 1) {
        frameTimer_ = timers_.after(frameInterval, [this] { frame(); });
    }
    update();
}

void TreemapTiles::stopAnimation() {
    timers_.cancel(frameTimer_);
    frameTimer_ = 0;
}

void TreemapTiles::announceReorder() {
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

std::vector<TreemapTiles::Tile> TreemapTiles::tiles() const {
    std::vector<Tile> result;
    result.reserve(layout_.slices.size());
    for (std::size_t i = 0; i < layout_.slices.size(); ++i) {
        const auto& slice = layout_.slices[i];
        const QRectF rect = i < shown_.size() ? shown_[i] : slice.rect;
        result.push_back(
            Tile{slice.index, layout_.children[static_cast<std::size_t>(slice.index)], rect, framed(rect)});
    }
    return result;
}

std::optional<std::size_t> TreemapTiles::tileAt(const QPointF& point) const {
    for (std::size_t i = 0; i < layout_.slices.size(); ++i) {
        const QRectF frame = framed(i < shown_.size() ? shown_[i] : layout_.slices[i].rect);
        if (frame.width() > 0 && frame.height() > 0 && point.x() >= frame.left() && point.x() < frame.right() &&
            point.y() >= frame.top() && point.y() < frame.bottom()) {
            return i;
        }
    }
    return std::nullopt;
}

bool TreemapTiles::isDimmed(const Tile& tile) const {
    const auto index = static_cast<std::size_t>(tile.index);
    if (index >= layout_.canonicalPaths.size() || !layout_.canonicalPaths[index]) {
        return false;
    }
    return trashed_.count(*layout_.canonicalPaths[index]) > 0;
}

bool TreemapTiles::isSelected(const Tile& tile) const { return selectedID_ && *selectedID_ == tile.node.id(); }

void TreemapTiles::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRegion& exposed = event->region();
    int painted = 0;
    for (std::size_t i = 0; i < layout_.slices.size(); ++i) {
        const auto& slice = layout_.slices[i];
        const QRectF rect = i < shown_.size() ? shown_[i] : slice.rect;
        const QRectF frame = framed(rect);
        // Tiles thinner than a pixel would only blur their neighbours.
        if (frame.width() < 1 || frame.height() < 1 || !exposed.intersects(frame.toAlignedRect())) {
            continue;
        }
        paintTile(painter, Tile{slice.index, layout_.children[static_cast<std::size_t>(slice.index)], rect, frame});
        ++painted;
    }
    paintedTileCount_ = painted;
}

TreemapTiles::LabelPlaces TreemapTiles::labelPlaces(const QRectF& inner, double nameRoom, double nameWidth,
                                                    double symbolSize, Qt::LayoutDirection direction) {
    const bool rightToLeft = direction == Qt::RightToLeft;
    const double shown = std::min(nameWidth, nameRoom);
    LabelPlaces places;
    places.name = QRectF(rightToLeft ? inner.right() - nameRoom : inner.left(), inner.top(), nameRoom, symbolSize);
    places.symbol = QRectF(rightToLeft ? inner.right() - shown - 4 - symbolSize : inner.left() + shown + 4, inner.top(),
                           symbolSize, symbolSize);
    return places;
}

void TreemapTiles::paintTile(QPainter& painter, const Tile& tile) {
    const CornerShape shape{std::min({cornerRadius, tile.frame.width() / 2, tile.frame.height() / 2})};
    const bool rest = tile.node.kind().kindCase == duruzivoza::DiskMapNode::Kind::Case::rest;

    painter.save();
    painter.setOpacity(isDimmed(tile) ? trashedOpacity : 1.0);
    painter.fillPath(shape.path(tile.frame), fill(tile.node, tile.index).current());
    if (hasLabel(tile.slice)) {
        const QColor colour = (rest ? Brand::mapRestLabel() : Brand::mapLabel()).current();
        constexpr double padding = 7;
        const QRectF inner = tile.frame.adjusted(padding, padding, -padding, -padding);
        const QFont nameFont = tileCaptionFont(QFont::DemiBold);
        const QFont sizeFont = tileCaptionFont();
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF sizeMetrics(sizeFont);
        const double symbolSize = nameMetrics.height();
        const bool enterable = tile.node.isEnterable();
        const double nameRoom = std::max(0.0, inner.width() - (enterable ? symbolSize + 4 : 0));
        // The name is cut bare, then isolated: a file name such as ".cache"
        // keeps its dot in front in a right-to-left map, and the isolate
        // is never cut away.
        const QString shownName =
            DisplayPath::isolate(nameMetrics.elidedText(name(tile.node), Qt::ElideMiddle, nameRoom));
        painter.setPen(colour);
        painter.setFont(nameFont);
        const double nameWidth = nameMetrics.horizontalAdvance(shownName);
        const LabelPlaces places = labelPlaces(inner, nameRoom, nameWidth, symbolSize, layoutDirection());
        painter.drawText(places.name, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        if (enterable) {
            Symbols::paint(painter, places.symbol, QStringLiteral("chevron.forward.circle"), colour);
        }
        painter.setFont(sizeFont);
        painter.drawText(
            QRectF(inner.left(), inner.top() + nameMetrics.height() + 1, inner.width(), sizeMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, byteCount(tile.node.allocatedBytes()));
    }
    painter.restore();

    if (isSelected(tile)) {
        constexpr double line = 2.5;
        painter.save();
        painter.setPen(QPen(Brand::accent().current(), line));
        painter.setBrush(Qt::NoBrush);
        const QRectF inside = tile.frame.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.drawPath(CornerShape{std::max(0.0, shape.radius - line / 2)}.path(inside));
        painter.restore();
    }
    if (hasFocus() && current_ == tile.index) {
        painter.save();
        QPen pen(Brand::label().current(), 1.5, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape.path(tile.frame.adjusted(3, 3, -3, -3)));
        painter.restore();
    }
}

void TreemapTiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QSizeF(size()) != requestedSize_) {
        requestLayout();
    }
}

void TreemapTiles::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = tileAt(event->position());
    if (!pressed_) {
        event->ignore();
    }
}

void TreemapTiles::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const auto pressed = *pressed_;
    pressed_.reset();
    if (tileAt(event->position()) == pressed) {
        click(pressed);
    }
}

void TreemapTiles::click(std::size_t position) {
    if (position >= layout_.slices.size()) {
        return;
    }
    const int index = layout_.slices[position].index;
    current_ = index;
    // A copy: the handler may hand us new children.
    const duruzivoza::DiskMapNode node = layout_.children[static_cast<std::size_t>(index)];
    if (onClick) {
        onClick(node);
    }
    update();
}

void TreemapTiles::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveCurrent(event->key());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        for (std::size_t i = 0; i < layout_.slices.size(); ++i) {
            if (current_ && layout_.slices[i].index == *current_) {
                click(i);
                return;
            }
        }
        return;
    case Qt::Key_Backspace:
        if (onUp) {
            onUp();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TreemapTiles::moveCurrent(int key) {
    const auto all = tiles();
    std::vector<const Tile*> visible;
    for (const auto& tile : all) {
        if (tile.frame.width() > 0 && tile.frame.height() > 0) {
            visible.push_back(&tile);
        }
    }
    if (visible.empty()) {
        return;
    }
    const Tile* from = nullptr;
    for (const Tile* tile : visible) {
        if (current_ && tile->index == *current_) {
            from = tile;
        }
    }
    const Tile* next = nullptr;
    if (!from) {
        next = visible.front();
    } else {
        // The nearest tile that lies beyond the current one in that direction,
        // straying sideways counting twice.
        double best = 0;
        const QPointF centre = from->frame.center();
        for (const Tile* tile : visible) {
            if (tile == from) {
                continue;
            }
            const QPointF other = tile->frame.center();
            double along = 0;
            double across = 0;
            bool beyond = false;
            switch (key) {
            case Qt::Key_Left:
                beyond = tile->frame.right() <= from->frame.left() + 0.5;
                along = centre.x() - other.x();
                across = std::abs(other.y() - centre.y());
                break;
            case Qt::Key_Right:
                beyond = tile->frame.left() >= from->frame.right() - 0.5;
                along = other.x() - centre.x();
                across = std::abs(other.y() - centre.y());
                break;
            case Qt::Key_Up:
                beyond = tile->frame.bottom() <= from->frame.top() + 0.5;
                along = centre.y() - other.y();
                across = std::abs(other.x() - centre.x());
                break;
            default:
                beyond = tile->frame.top() >= from->frame.bottom() - 0.5;
                along = other.y() - centre.y();
                across = std::abs(other.x() - centre.x());
                break;
            }
            if (!beyond) {
                continue;
            }
            const double score = along + 2 * across;
            if (!next || score < best) {
                next = tile;
                best = score;
            }
        }
    }
    if (!next) {
        return;
    }
    current_ = next->index;
    if (QAccessible::isActive()) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].index == *current_) {
                QAccessibleEvent focused(this, QAccessible::Focus);
                focused.setChild(static_cast<int>(i));
                QAccessible::updateAccessibility(&focused);
            }
        }
    }
    update();
}

void TreemapTiles::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TreemapTiles::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool TreemapTiles::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto position = tileAt(help->pos())) {
            const auto tile = tiles()[*position];
            QToolTip::showText(help->globalPos(), TreemapTiles::help(tile.node), this, tile.frame.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace deruzev

#include "moc_TreemapTiles.cpp"
