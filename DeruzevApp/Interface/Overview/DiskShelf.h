#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Overview/SettlingValues.h"
#include "Store/Overview/ShelfFigures.h"
#include "Store/Sessions/CleanerStore.h"

#include <QWidget>

namespace deruzev {

// The thin capacity bar of a volume: the track, the used part and, over the
// used part's tail, the part the findings could reclaim. 6 points high.
struct CapacityBar {
    static constexpr double height = 6;
    static double reclaimableOffset(double used, double reclaimable, double width) {
        return ShelfFigures::reclaimableOffset(used, reclaimable, width);
    }
    // The used and reclaimable capsules' places on a bar (mirrored right to left).
    struct Capsules {
        QRectF used;
        QRectF reclaimable;
    };
    static Capsules capsules(const QRectF& bar, const ShelfFigures::Shares& shares, Qt::LayoutDirection direction);
    static void paint(QPainter& painter, const QRectF& bar, const ShelfFigures::Shares& shares,
                      Qt::LayoutDirection direction);
};

// The overview's list of mounted volumes, painted on a card: for each its
// kind, name, facts, free space and capacity bar, with dividers between the
// rows. Absent, with its section, while the store has read fewer than two.
class DiskShelf : public QWidget {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = Spacing::extraLarge;
    static constexpr double verticalPadding = 14;
    static constexpr double symbolWidth = 18;
    static constexpr double lineSpacing = Spacing::medium;

    DiskShelf(CleanerStore& store, Timers& timers, QWidget* parent = nullptr);

    // What one row shows.
    struct Row {
        QString id;
        QString symbol;
        QString name;
        bool nameIsPath = false; // a volume without a label is named by its mount point
        QString facts;
        QString free;
        ShelfFigures::Shares shares;
    };
    const std::vector<Row>& rows() const { return rows_; }
    bool isShown() const { return rows_.size() >= 2; }

    double rowHeight() const;
    QRectF rowRect(std::size_t index) const;
    // The places of a row's parts.
    struct Parts {
        QRectF symbol;
        QRectF name;
        QRectF facts;
        QRectF free;
        QRectF bar;
    };
    Parts parts(std::size_t index) const;
    // Where dividers are drawn: between rows only.
    std::vector<double> dividerPositions() const;
    // The name and facts as drawn (cut at their end when too long).
    QString shownName(std::size_t index) const;
    QString shownFacts(std::size_t index) const;

    void refresh();

    // The shares a row's bar shows now, on their way to the row's shares.
    ShelfFigures::Shares shownShares(std::size_t index) const;
    bool areBarsSettling() const { return bars_.isMoving(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    CleanerStore& store_;
    std::vector<Row> rows_;
    SettlingValues bars_;
};

} // namespace deruzev
