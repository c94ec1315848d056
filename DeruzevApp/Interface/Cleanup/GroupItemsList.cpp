#include "Interface/Cleanup/GroupItemsList.h"

#include "Interface/Cleanup/CleanupItemRow.h"
#include "Interface/Cleanup/RowEnvironment.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Rows/ProcessRow.h"
#include "Interface/Rows/SecurityFindingRow.h"
#include "Interface/Rows/StartupItemRow.h"
#include "Store/Security/SecurityFinding.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"
#include "Support/TextOrder.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

bool isTitleOrdered(ResourceDimension dimension) {
    return dimension == ResourceDimension::startup || dimension == ResourceDimension::security;
}

bool listsStartupModule(const CleanerStore& store) {
    return std::ranges::any_of(store.scan().modules(),
                               [](const auto& module) { return module.dimension == ResourceDimension::startup; });
}

// A menu entry's text: outside text keeps its ampersands.
QString menuText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The note under a security group's rows: the reason every row shares.
class LimitationNote : public QWidget {
public:
    explicit LimitationNote(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text_);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return static_cast<int>(std::ceil(column().height(std::max(20.0, width - 2.0 * inset)) + 2 * vertical + 1));
    }
    QSize sizeHint() const override { return {240, heightForWidth(width() > 0 ? width() : 240)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setLayoutDirection(layoutDirection());
        painter.setPen(QPen(Brand::cardStroke().current(), 1));
        painter.drawLine(QPointF(14, 0.5), QPointF(width() - 14, 0.5));
        column().paint(painter, QRectF(inset, 1 + vertical, width() - 2 * inset, height() - 2 * vertical));
    }

private:
    static constexpr double inset = 14;
    static constexpr double vertical = 10;
    RowTextColumn column() const {
        RowTextBlock block{text_, Typography::system(RowText::caption), Brand::tertiaryLabel()};
        block.symbol = QStringLiteral("minus.circle");
        block.symbolColour = Brand::tertiaryLabel();
        return RowTextColumn({block}, 0);
    }
    QString text_;
};

} // namespace

// GroupItemsModel

GroupItemsModel::GroupItemsModel(CleanerStore& store, Timers& timers, QObject* parent)
    : QAbstractListModel(parent), store_(store), timers_(timers),
      presses_([this](const std::string& id) { itemChanged(id); }, timers_) {
    auto refresh = [this] {
        if (!order_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(order_.size()) - 1));
        }
    };
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, refresh);
    connect(&store_.selection(), &SelectionSession::unlockedItemIDsChanged, this, [this, refresh] {
        emit heightsChanged(-1);
        refresh();
    });
    // Startup rows follow the store's switches: busy marks, reached states
    // and failures (a failure adds a line).
    auto switched = [this, refresh] {
        if (dimension_ == ResourceDimension::startup) {
            emit heightsChanged(-1);
            refresh();
        }
    };
    connect(&store_.startup(), &StartupSwitches::startupStatesChanged, this, switched);
    connect(&store_.startup(), &StartupSwitches::startupErrorsChanged, this, switched);
    connect(&store_.startup(), &StartupSwitches::busyStartupIDsChanged, this, switched);
    // A startup module coming or going adds or drops a security row's door.
    canOpenStartupModule_ = listsStartupModule(store_);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, [this, refresh] {
        const bool canOpen = listsStartupModule(store_);
        if (canOpen != canOpenStartupModule_) {
            canOpenStartupModule_ = canOpen;
            if (dimension_ == ResourceDimension::security) {
                emit heightsChanged(-1);
                refresh();
            }
        }
    });
}

void GroupItemsModel::setGroup(ResourceDimension dimension, SharedGroup group) {
    auto shown = group ? std::move(group) : std::make_shared<const CleanerStore::Group>();
    auto order = GroupItemsList::displayOrder(shown->items, dimension);
    // The same items in the same order (a rescan's progress, a new copy of an
    // unchanged group): the rows change in place, so the current row, the
    // scroll position and the unfolded rows stay.
    const bool sameRows = group_ && dimension == dimension_ && order.size() == order_.size() &&
                          std::equal(order.begin(), order.end(), order_.begin(), [&](auto now, auto before) {
                              return shown->items[now].id == group_->items[before].id;
                          });
    if (!sameRows) {
        beginResetModel();
    }
    dimension_ = dimension;
    group_ = std::move(shown);
    if (!sameRows) {
        hoveredDoor_ = {-1, -1};
    }
    order_ = std::move(order);
    sharedLimitation_ =
        dimension == ResourceDimension::security ? SecurityFinding::sharedLimitation(group_->items) : std::nullopt;
    if (sameRows) {
        if (!order_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(order_.size()) - 1));
        }
    } else {
        endResetModel();
    }
    emit heightsChanged(-1);
}

const CleanupItem& GroupItemsModel::item(int row) const {
    return group_->items.at(order_.at(static_cast<std::size_t>(row)));
}

std::vector<CleanupItem> GroupItemsModel::items() const {
    std::vector<CleanupItem> shown;
    for (const auto index : order_) {
        shown.push_back(group_->items[index]);
    }
    return shown;
}

std::unique_ptr<ItemRow> GroupItemsModel::rowAt(int row) const {
    const CleanupItem& item = this->item(row);
    if (item.method.kind() == duruzivoza::RemovalMethod::Kind::signal) {
        return std::make_unique<ProcessRow>(item, true, std::nullopt,
                                            ProcessRow::Ending{isEndArmed(item.id), isEnding(item.id)});
    }
    switch (dimension_) {
    case ResourceDimension::disk:
    case ResourceDimension::memory: {
        auto made = std::make_unique<CleanupItemRow>(item, store_.selection().selectedItemIDs().contains(item.id),
                                                     store_.selection().unlockedItemIDs().contains(item.id),
                                                     isShowingDetail(row));
        made->setChevronTurn(detailTurn(row));
        return made;
    }
    case ResourceDimension::startup: {
        StartupItemRow::StoreFacts facts;
        facts.control = store_.startup().startupControl(item);
        facts.isBusy = facts.control && store_.startup().busyStartupIDs().contains(facts.control->switchKey());
        facts.error = store_.startup().startupError(item);
        return std::make_unique<StartupItemRow>(item, store_.selection().unlockedItemIDs().contains(item.id),
                                                std::move(facts));
    }
    case ResourceDimension::security:
        return std::make_unique<SecurityFindingRow>(item, !sharedLimitation_, canOpenStartupModule_,
                                                    store_.homeDirectory(),
                                                    hoveredDoor_.first == row ? hoveredDoor_.second : -1);
    }
    return std::make_unique<SecurityFindingRow>(item, true);
}

void GroupItemsModel::itemChanged(const std::string& itemID) {
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row).id == itemID) {
            emit dataChanged(index(row), index(row));
        }
    }
}

void GroupItemsModel::pressEnd(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const CleanupItem& shown = item(row);
    if (shown.method.kind() != duruzivoza::RemovalMethod::Kind::signal || isEnding(shown.id)) {
        return;
    }
    const std::string id = shown.id;
    if (!presses_.press(id)) {
        return;
    }
    ending_.insert(id);
    itemChanged(id);
    // The store sends the signal before it returns; on success it drops the
    // item, and with it this row (and perhaps this list).
    const QPointer<GroupItemsModel> alive(this);
    store_.processes().endProcess(id);
    if (alive) {
        ending_.erase(id);
        itemChanged(id);
    }
}

bool GroupItemsModel::isShowingDetail(int row) const { return showingDetail_.contains(item(row).id); }

void GroupItemsModel::setShowingDetail(int row, bool isShowing) {
    const auto& id = item(row).id;
    const bool changed = isShowing ? showingDetail_.insert(id).second : showingDetail_.erase(id) > 0;
    if (changed) {
        auto& turn = detailTurns_[id];
        if (!turn) {
            // The warning unfolds with the chevron: the row's height moves too.
            turn = std::make_unique<MotionValue>(timers_, isShowing ? 0.0 : 1.0, Brand::snap(), [this, id] {
                for (int shown = 0; shown < rowCount(); ++shown) {
                    if (item(shown).id == id) {
                        emit heightsChanged(shown);
                    }
                }
                itemChanged(id);
            });
        }
        turn->moveTo(isShowing ? 1.0 : 0.0);
        emit heightsChanged(row);
        emit dataChanged(index(row), index(row));
    }
}

double GroupItemsModel::detailTurn(int row) const {
    const auto found = detailTurns_.find(item(row).id);
    const double standing = isShowingDetail(row) ? 1.0 : 0.0;
    return found != detailTurns_.end() && found->second->target() == standing ? found->second->value() : standing;
}

bool GroupItemsModel::hasDividers() const { return isTitleOrdered(dimension_); }

void GroupItemsModel::setHoveredDoor(int row, int door) {
    const std::pair<int, int> hovered = door < 0 ? std::pair{-1, -1} : std::pair{row, door};
    if (hovered == hoveredDoor_) {
        return;
    }
    const int before = hoveredDoor_.first;
    hoveredDoor_ = hovered;
    for (const int changed : {before, hovered.first}) {
        if (changed >= 0 && changed < rowCount()) {
            emit dataChanged(index(changed), index(changed));
        }
    }
}

int GroupItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

QVariant GroupItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(item(index.row()).title);
    case Qt::AccessibleTextRole:
        return rowAt(index.row())->accessibleText();
    default:
        return {};
    }
}

// GroupItemsDelegate

GroupItemsDelegate::GroupItemsDelegate(GroupItemsModel& model, QListView& view)
    : QStyledItemDelegate(&view), model_(model), view_(view) {}

double GroupItemsDelegate::rowWidth() const {
    return std::max(40.0, view_.viewport()->width() - 2 * horizontalPadding);
}

void GroupItemsDelegate::forget(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= heights_.size()) {
        heights_.clear();
    } else {
        heights_[static_cast<std::size_t>(row)] = -1;
    }
}

double GroupItemsDelegate::rowHeight(int row) const {
    const double width = rowWidth();
    if (width != heightsWidth_ || heights_.size() != static_cast<std::size_t>(model_.rowCount())) {
        heights_.assign(static_cast<std::size_t>(model_.rowCount()), -1);
        heightsWidth_ = width;
    }
    double& height = heights_[static_cast<std::size_t>(row)];
    if (height < 0) {
        height = model_.rowAt(row)->height(width);
        ++heightsComputed_;
    }
    return height;
}

QSize GroupItemsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    double height = rowHeight(row) + (row == 0 ? verticalPadding : rowSpacing);
    if (row == model_.rowCount() - 1) {
        height += verticalPadding;
    }
    return {static_cast<int>(rowWidth()), static_cast<int>(std::ceil(height))};
}

QRectF GroupItemsDelegate::rowRect(const QRect& itemRect, int row) const {
    const double top = itemRect.top() + (row == 0 ? verticalPadding : rowSpacing);
    return {itemRect.left() + horizontalPadding, top, rowWidth(), rowHeight(row)};
}

void GroupItemsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    painter->save();
    painter->setLayoutDirection(view_.layoutDirection());
    const QRectF rect = rowRect(option.rect, row);
    if (model_.hasDividers() && row > 0) {
        painter->setPen(QPen(Brand::cardStroke().current(), 1));
        const double y = option.rect.top() + rowSpacing / 2;
        painter->drawLine(QPointF(rect.left() + 12, y), QPointF(rect.right() - 12, y));
    }
    model_.rowAt(row)->paint(*painter, rect);
    if (view_.hasFocus() && view_.currentIndex() == index) {
        painter->setRenderHint(QPainter::Antialiasing);
        QColor ring = Brand::accent().current();
        ring.setAlphaF(0.6);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    painter->restore();
}

// GroupItemsView

GroupItemsView::GroupItemsView(GroupItemsModel& model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new GroupItemsDelegate(model, *this)),
      unlockAction_(new QAction(this)), copyAction_(new QAction(this)) {
    setModel(&model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(false);
    // Rows are laid out a batch at a time: the first screenful shows before
    // the heights of a long group's later rows are known.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setAccessibleName(localizedText("ui.group.items"));

    unlockAction_->setText(localizedText("ui.locked.unlock"));
    unlockAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    unlockAction_->setShortcutContext(Qt::WidgetShortcut);
    connect(unlockAction_, &QAction::triggered, this, &GroupItemsView::unlockCurrent);
    addAction(unlockAction_);

    copyAction_->setText(localizedText("ui.row.copy"));
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction_, &QAction::triggered, this, &GroupItemsView::copyCurrent);
    addAction(copyAction_);
    // Doors light up under the pointer.
    setMouseTracking(true);
    endAction_ = new QAction(this);
    endAction_->setText(localizedText("process.end"));
    endAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    endAction_->setShortcutContext(Qt::WidgetShortcut);
    connect(endAction_, &QAction::triggered, this, &GroupItemsView::endCurrent);
    addAction(endAction_);

    connect(&model_, &GroupItemsModel::heightsChanged, this, [this](int row) {
        delegate_->forget(row);
        relayout();
    });
}

void GroupItemsView::relayout() {
    scheduleDelayedItemsLayout();
    emit contentHeightChanged();
}

QPointF GroupItemsView::rowPoint(const QModelIndex& index, const QPoint& point) const {
    const QRectF rect = delegate_->rowRect(visualRect(index), index.row());
    QPointF local = point - rect.topLeft();
    if (layoutDirection() == Qt::RightToLeft) {
        local.setX(rect.width() - local.x());
    }
    return local;
}

std::pair<int, ItemRow::Hit> GroupItemsView::hitAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return {-1, ItemRow::Hit::none};
    }
    return {index.row(), model_.rowAt(index.row())->hitTest(rowPoint(index, point), delegate_->rowWidth())};
}

QString GroupItemsView::helpAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return {};
    }
    return model_.rowAt(index.row())->helpAt(rowPoint(index, point), delegate_->rowWidth());
}

bool GroupItemsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Outside text (an action's reason) is shown as it is, never as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), viewport());
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

QRect GroupItemsView::partRect(int row, QRectF (ItemRow::*part)(double) const) const {
    const QModelIndex index = model_.index(row);
    const QRectF rect = delegate_->rowRect(visualRect(index), row);
    const auto shown = model_.rowAt(row);
    QRectF local = ((*shown).*part)(rect.width());
    if (local.isNull()) {
        return {};
    }
    return placedInRow(local, rect, layoutDirection() == Qt::RightToLeft).toAlignedRect();
}

QRect GroupItemsView::checkboxRect(int row) const { return partRect(row, &ItemRow::checkboxRect); }

QRect GroupItemsView::unlockRect(int row) const { return partRect(row, &ItemRow::unlockRect); }

QRect GroupItemsView::chevronRect(int row) const { return partRect(row, &ItemRow::chevronRect); }

void GroupItemsView::activate(int row, ItemRow::Hit hit) {
    if (row < 0 || row >= model_.rowCount()) {
        return;
    }
    const auto shown = model_.rowAt(row);
    const CleanupItem item = model_.item(row);
    switch (hit) {
    case ItemRow::Hit::checkbox:
    case ItemRow::Hit::body:
        if (shown->canToggle()) {
            model_.store().selection().toggle(item);
        }
        break;
    case ItemRow::Hit::unlock:
        if (shown->showsUnlock()) {
            model_.store().selection().unlock(item);
        }
        break;
    case ItemRow::Hit::chevron:
        if (shown->showsChevron()) {
            model_.setShowingDetail(row, !model_.isShowingDetail(row));
        }
        break;
    case ItemRow::Hit::end:
        model_.pressEnd(row);
        break;
    case ItemRow::Hit::toggle:
        turnSwitch(row);
        break;
    case ItemRow::Hit::door:
    case ItemRow::Hit::none:
        break;
    }
}

void GroupItemsView::turnSwitch(int row) {
    if (row < 0 || row >= model_.rowCount()) {
        return;
    }
    const auto shown = model_.rowAt(row);
    if (!shown->switchEnabled()) {
        return;
    }
    // The switch shows what the store records: it moves once the store has
    // switched the job, and stays where it was when switching fails.
    model_.store().startup().setStartupOn(!shown->isSwitchOn(), model_.item(row));
}

void GroupItemsView::openDoor(int row, int door) {
    if (row < 0 || row >= model_.rowCount()) {
        return;
    }
    const auto doors = model_.rowAt(row)->doorTargets();
    if (door < 0 || static_cast<std::size_t>(door) >= doors.size()) {
        return;
    }
    const ItemRow::DoorTarget& chosen = doors[static_cast<std::size_t>(door)];
    RowEnvironment* environment = RowEnvironment::of(this);
    switch (chosen.kind) {
    case ItemRow::DoorTarget::Kind::revealFile:
        // Outside a screen that gives its rows a file reveal nothing is shown.
        if (environment != nullptr) {
            environment->reveal().reveal(chosen.path);
        }
        break;
    case ItemRow::DoorTarget::Kind::openModule:
        if (environment != nullptr && environment->windowState() != nullptr) {
            environment->windowState()->open(chosen.moduleID);
        }
        break;
    }
}

void GroupItemsView::copyCurrent() {
    const int row = currentIndex().row();
    if (row < 0 || row >= model_.rowCount()) {
        return;
    }
    // A row without a location or command copies its title, as any list would.
    const auto text = model_.rowAt(row)->copyText();
    QGuiApplication::clipboard()->setText(text ? *text : QString::fromStdString(model_.item(row).title));
}

int GroupItemsView::doorAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return -1;
    }
    return model_.rowAt(index.row())->doorAt(rowPoint(index, point), delegate_->rowWidth());
}

std::vector<QAction*> GroupItemsView::menuActions(int row, QObject* owner) {
    std::vector<QAction*> actions;
    if (row < 0 || row >= model_.rowCount()) {
        return actions;
    }
    const auto shown = model_.rowAt(row);
    for (const auto& copyable : shown->copyableTexts()) {
        auto* action = new QAction(menuText(copyable.menuTitle), owner);
        connect(action, &QAction::triggered, this,
                [text = copyable.text] { QGuiApplication::clipboard()->setText(text); });
        actions.push_back(action);
    }
    const auto doors = shown->doorTargets();
    for (std::size_t door = 0; door < doors.size(); ++door) {
        auto* action = new QAction(menuText(doors[door].menuTitle), owner);
        connect(action, &QAction::triggered, this, [this, row, door] { openDoor(row, static_cast<int>(door)); });
        actions.push_back(action);
    }
    if (shown->showsUnlock()) {
        actions.push_back(unlockAction_);
    }
    return actions;
}

void GroupItemsView::endCurrent() {
    const int row = currentIndex().row();
    if (row >= 0 && model_.rowAt(row)->hasEndChip()) {
        model_.pressEnd(row);
    }
}

void GroupItemsView::unlockCurrent() {
    const int row = currentIndex().row();
    if (row >= 0 && model_.rowAt(row)->showsUnlock()) {
        activate(row, ItemRow::Hit::unlock);
    }
}

void GroupItemsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        std::tie(pressedRow_, pressedHit_) = hitAt(event->position().toPoint());
        pressedDoor_ = pressedHit_ == ItemRow::Hit::door ? doorAt(event->position().toPoint()) : -1;
    }
    QListView::mousePressEvent(event);
}

void GroupItemsView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click counts as a click of its own.
    mousePressEvent(event);
}

void GroupItemsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressedRow_ >= 0) {
        const auto [row, hit] = hitAt(event->position().toPoint());
        const int pressed = pressedRow_;
        const ItemRow::Hit pressedHit = pressedHit_;
        pressedRow_ = -1;
        pressedHit_ = ItemRow::Hit::none;
        const int pressedDoor = pressedDoor_;
        pressedDoor_ = -1;
        if (row == pressed && hit == pressedHit) {
            if (hit == ItemRow::Hit::door) {
                if (doorAt(event->position().toPoint()) == pressedDoor) {
                    openDoor(row, pressedDoor);
                }
            } else {
                activate(row, hit);
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void GroupItemsView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    if (row >= 0 && event->modifiers() == Qt::NoModifier) {
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const int unfold = rightToLeft ? Qt::Key_Left : Qt::Key_Right;
        const int fold = rightToLeft ? Qt::Key_Right : Qt::Key_Left;
        // Enter presses the row as Space does.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            activate(row, model_.rowAt(row)->hasSwitch() ? ItemRow::Hit::toggle : ItemRow::Hit::body);
            event->accept();
            return;
        }
        if (event->key() == unfold || event->key() == fold) {
            if (model_.rowAt(row)->showsChevron()) {
                model_.setShowingDetail(row, event->key() == unfold);
            }
            event->accept();
            return;
        }
    }
    if (row < 0 && model_.rowCount() > 0 &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Space || event->key() == Qt::Key_Home)) {
        setCurrentIndex(model_.index(0));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void GroupItemsView::contextMenuEvent(QContextMenuEvent* event) {
    int row = currentIndex().row();
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = indexAt(event->pos()).row();
        if (row >= 0) {
            setCurrentIndex(model_.index(row));
        }
    }
    QMenu menu(this);
    const auto shown = row < 0 ? nullptr : model_.rowAt(row);
    if (shown != nullptr && shown->hasEndChip()) {
        // The same two presses as the chip: the action's text tells which comes.
        endAction_->setText(shown->endChipText());
        endAction_->setEnabled(shown->isEndEnabled());
        menu.addAction(endAction_);
    }
    for (auto* action : menuActions(row, &menu)) {
        menu.addAction(action);
    }
    if (menu.actions().isEmpty()) {
        event->ignore();
        return;
    }
    menu.exec(event->globalPos());
}

void GroupItemsView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int door = doorAt(point);
    model_.setHoveredDoor(door >= 0 ? indexAt(point).row() : -1, door);
    const auto [row, hit] = hitAt(point);
    const bool pressable = hit == ItemRow::Hit::door || hit == ItemRow::Hit::toggle;
    viewport()->setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void GroupItemsView::leaveEvent(QEvent* event) {
    model_.setHoveredDoor(-1, -1);
    QListView::leaveEvent(event);
}

void GroupItemsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    emit contentHeightChanged();
}

// GroupItemsList

GroupItemsList::GroupItemsList(CleanerStore& store, const CleanerStore::Module& module,
                               const CleanerStore::Group& group, Placement placement, Timers& timers, QWidget* parent)
    : GroupItemsList(store, module, std::make_shared<const CleanerStore::Group>(group), placement, timers, parent) {}

GroupItemsList::GroupItemsList(CleanerStore& store, const CleanerStore::Module& module, SharedGroup group,
                               Placement placement, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), placement_(placement), model_(new GroupItemsModel(store, timers, this)),
      view_(new GroupItemsView(*model_, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(view_, placement_ == Placement::detail ? 1 : 0);
    if (placement_ == Placement::card) {
        connect(view_, &GroupItemsView::contentHeightChanged, this, &GroupItemsList::fitHeight);
    }
    setGroup(module, std::move(group));
}

void GroupItemsList::setGroup(const CleanerStore::Module& module, SharedGroup group) {
    model_->setGroup(module.dimension, std::move(group));
    if (note_) {
        note_->deleteLater();
        note_ = nullptr;
    }
    if (const auto& limitation = model_->sharedLimitation()) {
        note_ = new LimitationNote(QString::fromStdString(*limitation), this);
        static_cast<QVBoxLayout*>(layout())->addWidget(note_);
    }
    fitHeight();
}

void GroupItemsList::fitHeight() {
    if (placement_ != Placement::card) {
        return;
    }
    const int rows = model_->rowCount();
    int height = 0;
    if (rows <= cardMeasuredRows) {
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QStyleOptionViewItem option;
        for (int row = 0; row < rows; ++row) {
            height += view_->delegate().sizeHint(option, model_->index(row)).height();
        }
    } else {
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        height = static_cast<int>(cardHeightLimit);
    }
    if (view_->height() != height || view_->minimumHeight() != height) {
        view_->setFixedHeight(height);
    }
}

std::vector<std::uint32_t> GroupItemsList::displayOrder(const std::vector<CleanupItem>& items,
                                                        ResourceDimension dimension) {
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        order[index] = static_cast<std::uint32_t>(index);
    }
    const bool byTitle = isTitleOrdered(dimension);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
        const CleanupItem& a = items[left];
        const CleanupItem& b = items[right];
        const bool aInfo = a.risk == RiskTier::info;
        const bool bInfo = b.risk == RiskTier::info;
        if (aInfo != bInfo) {
            return bInfo;
        }
        if (byTitle) {
            return duruzivoza::TextOrder::finderLess(a.title, b.title);
        }
        return a.reclaimableBytes.value_or(-1) > b.reclaimableBytes.value_or(-1);
    });
    return order;
}

std::vector<CleanupItem> GroupItemsList::sortedItems(const std::vector<CleanupItem>& items,
                                                     ResourceDimension dimension) {
    std::vector<CleanupItem> sorted;
    for (const auto index : displayOrder(items, dimension)) {
        sorted.push_back(items[index]);
    }
    return sorted;
}

} // namespace deruzev

#include "moc_GroupItemsList.cpp"
