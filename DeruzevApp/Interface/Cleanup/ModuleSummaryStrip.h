#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/CountingFigure.h"
#include "Store/Sessions/CleanerStore.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace deruzev {

// The card at the top of a module pane with the module's figures in large
// type: selected, found and (when any) other-volume bytes with the home
// volume's free space at the trailing end; or the named counts of the startup
// and security modules; or, before the module is ready, why not (or how many
// items the scan has found so far). The store decides the kind of summary;
// the strip follows the store and keeps nothing of its own.
class ModuleSummaryStrip : public QWidget {
    Q_OBJECT

public:
    enum class Kind { bytes, counts, unmeasured, none };

    // One figure column as drawn.
    struct Column {
        QString value;
        QString label;
        QString toolTip;
    };

    static constexpr int unmeasuredMinimumHeight = 87;

    ModuleSummaryStrip(CleanerStore& store, std::string moduleID, Timers& timers, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const std::vector<Column>& columns() const { return columns_; }
    int dividerCount() const { return dividers_; }
    // The free-space column's figure, when it is drawn.
    const std::optional<QString>& freeSpace() const { return freeSpace_; }
    // The leading text of the not-measured card (the blocked reason or the
    // running count; empty while nothing has been found).
    const QString& leadingText() const { return leadingText_; }

    void refresh();

    // The figure of column `index` as drawn now (counting, or at rest).
    QString shownValue(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clear();
    QLabel* addColumn(const QString& value, const QString& label, const AppearanceColor& colour, bool monospacedDigits,
                      const QString& toolTip = {});
    // Counts `figure` to `value` and shows it in `label` as it goes.
    void count(CountingFigure& figure, std::int64_t value, QLabel* label);
    void showCounting();
    void addDivider();
    void addFreeSpace(const CleanerStore::Module& module);

    CleanerStore& store_;
    Timers& timers_;
    std::string moduleID_;
    QHBoxLayout* row_;
    Kind kind_ = Kind::none;
    std::vector<Column> columns_;
    int dividers_ = 0;
    std::optional<QString> freeSpace_;
    QString leadingText_;
    std::vector<QPointer<QLabel>> figures_;
    bool selectedIsLowerBound_ = false;
    CountingFigure selected_;
    std::map<QString, std::unique_ptr<CountingFigure>> counts_;
};

} // namespace deruzev
