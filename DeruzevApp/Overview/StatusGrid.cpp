#include "Overview/StatusGrid.h"

#include "Overview/GaugeCard.h"
#include "Overview/LiveGaugeClock.h"
#include "Overview/MenuGauges.h"
#include "Support/Localization.h"
#include "WatchesWhileVisible.h"

#include <QGridLayout>
#include <algorithm>

namespace deruzev {
namespace {

std::size_t slot(MenuGauge::Kind kind) { return static_cast<std::size_t>(kind); }

// Where each gauge stands: row, column.
std::pair<int, int> place(MenuGauge::Kind kind) {
    switch (kind) {
    case MenuGauge::Kind::processor:
        return {0, 2};
    case MenuGauge::Kind::graphics:
        return {0, 3};
    case MenuGauge::Kind::memory:
        return {1, 0};
    case MenuGauge::Kind::disk:
        return {1, 1};
    case MenuGauge::Kind::network:
        return {1, 2};
    case MenuGauge::Kind::battery:
        return {1, 3};
    }
    return {1, 3};
}

} // namespace

StatusGrid::StatusGrid(LiveGaugeClock& clock, CleanerStore& store, MachineCard::Reader readFacts, Timers& timers,
                       QWidget* parent)
    : QWidget(parent), clock_(clock) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(duruzivoza::L("status.grid")));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    machine_ = new MachineCard(store, std::move(readFacts));
    grid_->addWidget(machine_, 0, 0, 1, 2);
    for (const auto kind : MenuGauge::allKinds) {
        auto* card = new GaugeCard(MenuGauge{kind, {}, {}, GaugeFigure::pending(), {}, {}, {}, {}}, {});
        // A hidden card gives its cell back: no width, no height.
        QSizePolicy policy = card->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        card->setSizePolicy(policy);
        const auto [row, column] = place(kind);
        grid_->addWidget(card, row, column);
        cards_[slot(kind)] = card;
    }
    for (int column = 0; column < columnCount; ++column) {
        grid_->setColumnStretch(column, 1);
    }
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

GaugeCard* StatusGrid::card(MenuGauge::Kind kind) const { return cards_[slot(kind)]; }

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

void StatusGrid::refresh() {
    const auto gauges = MenuGauges::gauges(clock_.readings(), {MenuGauge::allKinds.begin(), MenuGauge::allKinds.end()});
    const auto& history = clock_.history();
    for (const auto kind : MenuGauge::allKinds) {
        GaugeCard* card = cards_[slot(kind)];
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
