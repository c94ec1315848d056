#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Overview/PaintedButtons.h"
#include "Interface/Overview/SettlingValues.h"
#include "Store/Sessions/CleanerStore.h"

#include <QFont>

class QLabel;

namespace deruzev {

class WindowState;

// The rows of the findings table, painted: a header, then the five biggest
// categories of the disk dimension, each with its module, a meter against
// the largest and its size; a row opens its group. The meter column goes
// before the name column would get narrower than its header.
class FindingsRows : public PaintedButtons {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = 18;
    static constexpr double columnSpacing = Spacing::extraLarge;
    static constexpr double headerHeight = 34;
    static constexpr double rowHeight = 38;
    static constexpr double moduleWidth = 170;
    static constexpr double meterWidth = 160;
    static constexpr double sizeWidth = 90;
    static constexpr double chevronWidth = 9;

    FindingsRows(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent = nullptr);

    struct Row {
        std::string groupID;
        std::string moduleID;
        QString name;
        QString module;
        double fraction = 0;
        QString size;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // The rows of the categories, in their order; a module the store no
    // longer lists leaves its column empty.
    static std::vector<Row> makeRows(const std::vector<CleanerStore::Group>& groups,
                                     const std::vector<CleanerStore::Module>& modules);

    // The columns' places in a row, in widget coordinates.
    struct Columns {
        QRectF name;
        QRectF module;
        std::optional<QRectF> meter;
        QRectF size;
        QRectF chevron;
    };
    Columns columns(const QRectF& row) const;
    bool showsMeter() const { return columns(QRectF(0, 0, width(), rowHeight)).meter.has_value(); }
    QRectF headerRect() const { return {0, 0, static_cast<double>(width()), headerHeight}; }
    // The name and module texts as drawn (cut at their end when too long).
    QString shownName(std::size_t index) const;
    QString shownModule(std::size_t index) const;

    std::size_t buttonCount() const override { return rows_.size(); }
    QRectF buttonRect(std::size_t index) const override;
    QString buttonName(std::size_t index) const override;
    QString buttonHelp(std::size_t index) const override;
    void press(std::size_t index) override;

    void refresh();

    // The fraction a row's meter shows now, on its way to the row's fraction.
    double shownFraction(std::size_t index) const;
    bool areMetersSettling() const { return meters_.isMoving(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double sizeColumnWidth() const;
    static std::string key(const Row& row) { return row.moduleID + "/" + row.groupID; }

    CleanerStore& store_;
    WindowState& windowState_;
    std::vector<Row> rows_;
    SettlingValues meters_;
};

// The overview's findings table: its title above the rows on the card
// surface; absent, title included, while no category holds a byte.
class FindingsTable : public QWidget {
    Q_OBJECT

public:
    static constexpr int categoryLimit = 5;

    FindingsTable(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent = nullptr);

    FindingsRows* rows() const { return rows_; }
    bool isShown() const { return !rows_->rows().empty(); }

private:
    void follow();

    FindingsRows* rows_;
};

} // namespace deruzev
