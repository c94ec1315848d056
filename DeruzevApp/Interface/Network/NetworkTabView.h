#pragma once

#include "Interface/Frame/TabScaffold.h"
#include "Interface/Network/NetworkStandIn.h"
#include "Store/Network/NetworkApplicationList.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Network/NetworkSelection.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Shell/WindowState.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

class QLabel;

namespace deruzev {

class Figure;
class NetworkFlowDiagram;
class FocusScrollView;
class SparkLine;
class WatchesWhileVisible;

// One rate with its recent history: a caption, the rate as a large figure and
// a small filled chart.
class NetworkRateCard : public QWidget {
    Q_OBJECT

public:
    NetworkRateCard(QString title, QString symbol, QWidget* parent = nullptr);

    void setRate(double bytesPerSecond, const std::vector<double>& history);
    // The whole bytes per second shown: cut toward zero; not finite or
    // outside the 64-bit range shows 0.
    static std::int64_t shownRate(double bytesPerSecond);
    std::int64_t rate() const { return rate_.value_or(0); }
    const SparkLine* sparkLine() const { return spark_; }

private:
    QVBoxLayout* column_;
    Figure* figure_ = nullptr;
    SparkLine* spark_;
    std::optional<std::int64_t> rate_;
};

// Paints the application rows of the network list: icon, name with its AI
// chip, companies, and at the trailing edge the rates over the totals; a
// half-strength divider above every row but the first.
class NetworkApplicationDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double rowHeight = 46;

    explicit NetworkApplicationDelegate(const NetworkApplicationList& rows, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const NetworkApplicationList& rows_;
};

// The list of applications: one view as tall as its rows (the tab scrolls).
class NetworkApplicationListView : public QListView {
    Q_OBJECT

public:
    explicit NetworkApplicationListView(QWidget* parent = nullptr);

    NetworkApplicationList& rows() { return rows_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void pressed(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    NetworkApplicationList rows_;
    NetworkApplicationDelegate delegate_;
};

// The network tab: the download and upload cards, the flow diagram with its
// detail panel, and the applications, which a company chosen in the diagram
// filters. Before the first sample, and after the reader failed, one line
// stands in. The tab watches the model only while it can be seen; it keeps
// nothing of its own but the selection.
class NetworkTabView : public QWidget {
    Q_OBJECT

public:
    NetworkTabView(CleanerStore& store, WindowState& windowState, NetworkModel& model, ActivityClock clock,
                   Timers& timers, QWidget* parent = nullptr);
    ~NetworkTabView() override;

    const std::optional<NetworkSelection>& selection() const { return selection_; }
    void setSelection(std::optional<NetworkSelection> selection);

    // Whether the cards show (else the stand-in line).
    bool showsContent() const;
    NetworkStandIn* standIn() const { return standIn_; }
    NetworkRateCard* downloadCard() const { return download_; }
    NetworkRateCard* uploadCard() const { return upload_; }
    QWidget* flowCard() const { return flowCard_; }
    NetworkFlowDiagram* diagram() const { return diagram_; }
    // The company filter chip; hidden without a company.
    QAbstractButton* filterChip() const { return chip_; }
    NetworkApplicationListView* list() const { return list_; }
    // What the flow and list cards say while no application has talked yet.
    QLabel* flowEmptyText() const { return flowEmpty_; }
    QLabel* listEmptyText() const { return listEmpty_; }
    const WatchesWhileVisible* watcher() const { return watcher_; }

private:
    void scheduleRefresh();
    void refresh();
    void showSelection();

    NetworkModel& model_;
    std::optional<NetworkSelection> selection_;
    bool refreshPending_ = false;

    TabScaffold* scaffold_;
    FocusScrollView* scroll_;
    QWidget* content_;
    NetworkStandIn* standIn_;
    NetworkRateCard* download_;
    NetworkRateCard* upload_;
    QWidget* rates_;
    QWidget* flowCard_;
    NetworkFlowDiagram* diagram_;
    QWidget* listSection_;
    QAbstractButton* chip_;
    NetworkApplicationListView* list_;
    QLabel* flowEmpty_;
    QLabel* listEmpty_;
    WatchesWhileVisible* watcher_;
};

} // namespace deruzev
