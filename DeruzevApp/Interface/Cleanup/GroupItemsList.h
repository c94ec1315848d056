#pragma once

#include "Interface/Design/ItemRow.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Rows/RowPresses.h"
#include "Model/CleanupItem.h"
#include "Model/ResourceDimension.h"
#include "Store/Sessions/CleanerStore.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;

namespace deruzev {

class GroupItemsView;

// A group shared by the card or detail that shows it and its list: a long
// group is held once, not once per view.
using SharedGroup = std::shared_ptr<const CleanerStore::Group>;

// The items of one group in display order, each drawn by the row that suits
// its module. One view over a model: rows are painted by a delegate, their
// heights worked out only when the view asks and kept until something that
// changes them happens, and only the rows in sight are painted.
class GroupItemsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { accessibleTextRole = Qt::AccessibleTextRole };

    GroupItemsModel(CleanerStore& store, Timers& timers, QObject* parent = nullptr);

    void setGroup(duruzivoza::ResourceDimension dimension, SharedGroup group);
    // The item shown in `row`, and all of them in display order.
    const duruzivoza::CleanupItem& item(int row) const;
    std::vector<duruzivoza::CleanupItem> items() const;
    duruzivoza::ResourceDimension dimension() const { return dimension_; }
    const std::optional<std::string>& sharedLimitation() const { return sharedLimitation_; }

    // The row that draws item `row`, with the store's facts as they are now.
    std::unique_ptr<ItemRow> rowAt(int row) const;
    bool isShowingDetail(int row) const;
    // Unfolds or folds an item's warning; its chevron turns on Brand::snap.
    void setShowingDetail(int row, bool isShowing);
    // How far the item's chevron has turned now (0 to 1).
    double detailTurn(int row) const;
    // Rows of startup and security modules are set apart by dividers.
    bool hasDividers() const;
    // The door under the pointer (row and door index), drawn lit.
    void setHoveredDoor(int row, int door);
    std::pair<int, int> hoveredDoor() const { return hoveredDoor_; }
    // Security rows offer the startup module's door while the store lists one.
    bool canOpenStartupModule() const { return canOpenStartupModule_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    CleanerStore& store() const { return store_; }

    // The End chip of a process row: a press arms it, a confirming press
    // asks the store to end the process. Kept per item id.
    void pressEnd(int row);
    bool isEndArmed(const std::string& itemID) const { return presses_.isArmed(itemID); }
    bool isEnding(const std::string& itemID) const { return ending_.contains(itemID); }
    // Another settle time for the End chips' two presses (tests); every
    // chip disarms.
    void setPressSettle(std::chrono::milliseconds settle) { presses_.setSettle(settle); }

signals:
    // Something that may change row heights happened (an unlock, an unfolded warning).
    void heightsChanged(int row);

private:
    // Repaints the rows of one item.
    void itemChanged(const std::string& itemID);

    CleanerStore& store_;
    duruzivoza::ResourceDimension dimension_ = duruzivoza::ResourceDimension::disk;
    SharedGroup group_;
    // Display order: indices into the group's items.
    std::vector<std::uint32_t> order_;
    std::optional<std::string> sharedLimitation_;
    std::set<std::string> showingDetail_;
    std::map<std::string, std::unique_ptr<MotionValue>> detailTurns_;
    Timers& timers_;
    std::pair<int, int> hoveredDoor_{-1, -1};
    bool canOpenStartupModule_ = false;
    RowPresses presses_;
    std::set<std::string> ending_;
};

// Paints the rows and gives their heights, cached per row for the width in use.
class GroupItemsDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Padding of the whole list: above the first row and below the last, and
    // at both sides; the space between two rows.
    static constexpr double verticalPadding = Spacing::small;
    static constexpr double horizontalPadding = Spacing::extraSmall;
    static constexpr double rowSpacing = 2;

    GroupItemsDelegate(GroupItemsModel& model, QListView& view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's own rectangle inside the item's rectangle (padding taken off).
    QRectF rowRect(const QRect& itemRect, int row) const;
    double rowWidth() const;
    void forget(int row = -1);
    // How many row heights were worked out since the list was made.
    std::int64_t heightsComputed() const { return heightsComputed_; }

private:
    double rowHeight(int row) const;

    GroupItemsModel& model_;
    QListView& view_;
    mutable std::vector<double> heights_;
    mutable double heightsWidth_ = -1;
    mutable std::int64_t heightsComputed_ = 0;
};

// The view: clicks and keys on rows become store requests.
class GroupItemsView : public QListView {
    Q_OBJECT

public:
    GroupItemsView(GroupItemsModel& model, QWidget* parent = nullptr);

    GroupItemsModel& itemsModel() const { return model_; }
    GroupItemsDelegate& delegate() const { return *delegate_; }
    // What a click at `point` (viewport coordinates) falls on, and on which row.
    std::pair<int, ItemRow::Hit> hitAt(const QPoint& point) const;
    // The hover help at `point` (viewport coordinates), as plain text.
    QString helpAt(const QPoint& point) const;
    // Where a row's parts are, in viewport coordinates (empty when absent).
    QRect checkboxRect(int row) const;
    QRect unlockRect(int row) const;
    QRect chevronRect(int row) const;
    QAction* unlockAction() const { return unlockAction_; }
    // Copies the current row's location or command, else its title (Ctrl+C).
    QAction* copyAction() const { return copyAction_; }
    // The context menu's actions for a row: its copyable texts, its doors
    // and the unlock control, in that order.
    std::vector<QAction*> menuActions(int row, QObject* owner);
    // Performs a row's door (an index into its doors).
    void openDoor(int row, int door);
    // Asks the store to turn a startup row's switch to the other position.
    void turnSwitch(int row);
    // Presses the current row's End chip (a process row only).
    QAction* endAction() const { return endAction_; }
    // Lays the rows out again (their heights may have changed).
    void relayout();

signals:
    void contentHeightChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPointF rowPoint(const QModelIndex& index, const QPoint& point) const;
    QRect partRect(int row, QRectF (ItemRow::*part)(double) const) const;
    void activate(int row, ItemRow::Hit hit);
    void unlockCurrent();
    void copyCurrent();
    int doorAt(const QPoint& point) const;
    void endCurrent();

    GroupItemsModel& model_;
    GroupItemsDelegate* delegate_;
    QAction* unlockAction_;
    QAction* copyAction_;
    QAction* endAction_;
    int pressedRow_ = -1;
    int pressedDoor_ = -1;
    ItemRow::Hit pressedHit_ = ItemRow::Hit::none;
};

// A group's item list with, for a security group whose rows all share one
// reason for not being removable, that reason once below the rows.
class GroupItemsList : public QWidget {
    Q_OBJECT

public:
    // In a detail the list takes the height it is given and scrolls; in a
    // card it is as tall as its rows, up to `cardHeightLimit`, and scrolls
    // beyond that.
    enum class Placement { detail, card };
    static constexpr double cardHeightLimit = 560;
    // Up to this many rows a card measures them all to fit its height.
    static constexpr int cardMeasuredRows = 400;

    GroupItemsList(CleanerStore& store, const CleanerStore::Module& module, SharedGroup group, Placement placement,
                   Timers& timers, QWidget* parent = nullptr);
    GroupItemsList(CleanerStore& store, const CleanerStore::Module& module, const CleanerStore::Group& group,
                   Placement placement, Timers& timers, QWidget* parent = nullptr);

    void setGroup(const CleanerStore::Module& module, SharedGroup group);

    // The group's items in display order: non-notes first; then, for startup
    // and security modules, by title (numbers by value, case ignored), else
    // by size, largest first, unknown sizes last. Ties keep the group's order.
    static std::vector<duruzivoza::CleanupItem> sortedItems(const std::vector<duruzivoza::CleanupItem>& items,
                                                            duruzivoza::ResourceDimension dimension);
    // The same order as indices into `items`.
    static std::vector<std::uint32_t> displayOrder(const std::vector<duruzivoza::CleanupItem>& items,
                                                   duruzivoza::ResourceDimension dimension);

    GroupItemsView* view() const { return view_; }
    GroupItemsModel* model() const { return model_; }
    // The shared limitation note, while shown.
    QWidget* limitationNote() const { return note_; }

private:
    void fitHeight();

    CleanerStore& store_;
    Placement placement_;
    GroupItemsModel* model_;
    GroupItemsView* view_;
    QWidget* note_ = nullptr;
};

} // namespace deruzev
