#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Motion/MotionValue.h"
#include "Store/Network/NetworkDetailContent.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace deruzev {

// The rows of the network panel as a tree: the entries at the top (or the
// flow's endpoints), and under an accordion entry its endpoints. It keeps
// which accordions are open, by entry id, from one sample to the next; an id
// that leaves the list is forgotten.
class NetworkDetailRows : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role { kindRole = Qt::UserRole + 1 };
    enum class RowKind { accordion, gathered, endpoint };

    explicit NetworkDetailRows(QObject* parent = nullptr);

    // New content. `keepExpanded` false (another panel) closes every accordion.
    void setContent(const NetworkDetailContent& content, bool keepExpanded);
    const NetworkDetailContent& content() const { return content_; }

    RowKind kindOf(const QModelIndex& index) const;
    const NetworkDetailContent::Entry* entryOf(const QModelIndex& index) const;
    const NetworkModel::Endpoint* endpointOf(const QModelIndex& index) const;
    bool hasAccordions() const;

    bool isExpanded(const std::string& id) const { return expanded_.contains(id); }
    void setExpanded(const std::string& id, bool expanded);
    const std::set<std::string>& expandedIds() const { return expanded_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and accessible text, the accordion's tooltip, the row's kind.
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // After setContent(): the view opens the accordions kept open.
    void contentReplaced();

private:
    NetworkDetailContent content_;
    std::set<std::string> expanded_;
};

// Paints the panel's rows; their heights depend on the width (notes wrap).
class NetworkDetailDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Space under a row: entries 10 apart, endpoints 8.
    static constexpr double entrySpacing = Spacing::medium;
    static constexpr double endpointSpacing = Spacing::small;
    static constexpr double endpointIndent = Spacing::extraLarge;

    explicit NetworkDetailDelegate(const NetworkDetailRows& rows, QObject* parent = nullptr);

    void setRowWidth(double width) { width_ = width; }
    // The interface's direction (the view itself runs left to right).
    void setDirection(Qt::LayoutDirection direction) { direction_ = direction; }
    Qt::LayoutDirection direction() const { return direction_; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A row's height at rest, whatever its accordion's movement.
    int fullHeight(const QModelIndex& index) const;

    // The address as drawn in a width: cut in the middle when too long.
    static QString shownAddress(const QString& address, double width);

private:
    const NetworkDetailRows& rows_;
    double width_ = 280;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
};

// The panel's scrolling list: one tree view over the rows. A click (or Return
// or Space) on an accordion opens or closes it; on a gathered entry it calls
// `onSelect` with what the entry opens. Copy takes an endpoint's address.
class NetworkDetailList : public QTreeView {
    Q_OBJECT

public:
    // The accordions open and close on `timers`.
    NetworkDetailList(std::function<void(const NetworkSelection&)> onSelect, Timers& timers, QWidget* parent = nullptr);

    NetworkDetailRows& rows() { return rows_; }
    NetworkDetailDelegate& rowDelegate() { return delegate_; }

    // What a click on the row does.
    void press(const QModelIndex& index);
    // Whether an accordion is open or opening. A closing accordion keeps its
    // endpoint rows in the tree (isExpanded()) until it has closed.
    bool isOpen(const QModelIndex& index) const;
    // How far an accordion is open now (0 to 1, Brand::snap): its chevron
    // turns, its endpoint rows fade in with it, and together they take that
    // share of their full height, shown from the top.
    double openness(const QModelIndex& index) const;
    // The height the endpoint rows under an accordion take now, and at rest
    // open.
    int endpointsHeight(const QModelIndex& index) const;
    int fullEndpointsHeight(const QModelIndex& index) const;
    double chevronAngle(const QModelIndex& index) const { return 90 * openness(index); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reopen();
    // The rows take the direction of the widget the list sits in (the
    // window's), while the list itself stays left to right.
    void followParent();

    void move(const std::string& id, bool open, bool animated);
    // A frame of an accordion's movement: its endpoint rows take their new
    // heights; a closed one leaves the tree.
    void moved(const std::string& id);
    QModelIndex indexOf(const std::string& id) const;

    std::function<void(const NetworkSelection&)> onSelect_;
    NetworkDetailRows rows_;
    NetworkDetailDelegate delegate_;
    QWidget* watchedParent_ = nullptr;
    bool reopening_ = false;
    bool closing_ = false;
    Timers* timers_;
    std::map<std::string, std::unique_ptr<MotionValue>> openness_;
};

} // namespace deruzev
