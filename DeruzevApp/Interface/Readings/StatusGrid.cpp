#include "Interface/Readings/StatusGrid.h"

#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Readings/GaugeCard.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/MenuGauges.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QGridLayout>
#include <algorithm>

namespace deruzev {
namespace {

std::size_t gridSlot(MenuGauge::Kind kind) { return static_cast<std::size_t>(kind); }

// Where each gauge stands in four columns or in two: row, column.
std::pair<int, int> gridPlace(MenuGauge::Kind kind, int columns) {
    const bool four = columns == StatusGrid::columnCount;
    switch (kind) {
    case MenuGauge::Kind::processor:
        return four ? std::pair{0, 2} : std::pair{1, 0};
    case MenuGauge::Kind::graphics:
        return four ? std::pair{0, 3} : std::pair{1, 1};
    case MenuGauge::Kind::memory:
        return four ? std::pair{1, 0} : std::pair{2, 0};
    case MenuGauge::Kind::disk:
        return four ? std::pair{1, 1} : std::pair{2, 1};
    case MenuGauge::Kind::network:
        return four ? std::pair{1, 2} : std::pair{3, 0};
    case MenuGauge::Kind::battery:
        return four ? std::pair{1, 3} : std::pair{3, 1};
    }
    return {1, 3};
}

} // namespace

StatusGrid::StatusGrid(LiveGaugeClock& clock, CleanerStore& store, MachineCard::Reader readFacts, Timers& timers,
                       QWidget* parent)
    : QWidget(parent), clock_(clock) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(localizedText("status.grid"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    machine_ = new MachineCard(store, std::move(readFacts));
    for (const auto kind : MenuGauge::allKinds) {
        auto* card = new GaugeCard(MenuGauge{kind, {}, {}, GaugeFigure::pending(), {}, {}, {}, {}}, {});
        // A hidden card gives its cell back: no width, no height.
        QSizePolicy policy = card->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        card->setSizePolicy(policy);
        cards_[gridSlot(kind)] = card;
    }
    placeCards(columnCount);
    refresh();
    connect(&clock_, &LiveGaugeClock::readingsChanged, this, &StatusGrid::refresh);
    connect(&clock_, &LiveGaugeClock::historyChanged, this, &StatusGrid::refresh);
    watching_ = new WatchesWhileVisible(
        this, [clock = &clock_] { clock->startWatching(); }, [clock = &clock_] { clock->stopWatching(); }, timers);
}

StatusGrid::~StatusGrid() { watching_->finish(); }

std::optional<MenuGauge> StatusGrid::gauge(MenuGauge::Kind kind) const {
    const auto gauges = MenuGauges::gauges(clock_.readings(), {MenuGauge::allKinds.begin(), MenuGauge::allKinds.end()});
    for (const auto& gauge : gauges) {
        if (gauge.id == kind) {
            return gauge;
        }
    }
    return std::nullopt;
}

GaugeCard* StatusGrid::card(MenuGauge::Kind kind) const { return cards_[gridSlot(kind)]; }

std::pair<int, int> StatusGrid::cellOf(const QWidget* card) const {
    const int index = grid_->indexOf(card);
    if (index < 0) {
        return {-1, -1};
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid_->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

void StatusGrid::placeCards(int columns) {
    if (columns == columns_) {
        return;
    }
    columns_ = columns;
    grid_->removeWidget(machine_);
    for (auto* card : cards_) {
        grid_->removeWidget(card);
    }
    grid_->addWidget(machine_, 0, 0, 1, 2);
    for (const auto kind : MenuGauge::allKinds) {
        const auto [row, column] = gridPlace(kind, columns);
        grid_->addWidget(cards_[gridSlot(kind)], row, column);
    }
    for (int column = 0; column < columnCount; ++column) {
        grid_->setColumnStretch(column, column < columns ? 1 : 0);
    }
}

void StatusGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Folded below the four columns' width (a width of nothing is not yet laid out).
    placeCards(width() > 0 && width() < fourColumnWidth ? 2 : columnCount);
}

void StatusGrid::refresh() {
    const auto gauges = MenuGauges::gauges(clock_.readings(), {MenuGauge::allKinds.begin(), MenuGauge::allKinds.end()});
    const auto& history = clock_.history();
    for (const auto kind : MenuGauge::allKinds) {
        GaugeCard* card = cards_[gridSlot(kind)];
        const auto found =
            std::find_if(gauges.begin(), gauges.end(), [kind](const MenuGauge& gauge) { return gauge.id == kind; });
        if (found == gauges.end()) {
            card->setVisible(false);
            continue;
        }
        const auto values = history.find(kind);
        card->setGauge(*found, values == history.end() ? std::vector<double>{} : values->second);
        card->setVisible(true);
    }
}

} // namespace deruzev

#include "moc_StatusGrid.cpp"
