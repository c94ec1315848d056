#include "Interface/Overview/OverviewTabView.h"

#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/GlanceSection.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Overview/DiskShelf.h"
#include "Interface/Overview/FindingsTable.h"
#include "Interface/Overview/ModuleCards.h"
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Shell/AppTab.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QVBoxLayout>

namespace deruzev {

OverviewTabView::OverviewTabView(Parts parts, QWidget* parent)
    : QWidget(parent), store_(*parts.store), index_(parts.index) {
    Timers& timers = *parts.clock.timers;
    scroll_ = new FocusScrollView(*parts.windowState);
    scroll_->setAccessibleName(QString::fromStdString(AppTabs::title(AppTab::overview)));
    auto* page = new PageColumn;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(sideMargin, 0, sideMargin, bottomMargin);
    column->setSpacing(spacing);

    shelf_ = new DiskShelf(store_, timers);
    shelfSection_ = new GlanceSection(localizedText("ui.disks"), std::nullopt, shelf_);
    column->addWidget(shelfSection_);
    reclaim_ = new ReclaimCard(store_, parts.preferences, *parts.windowState, timers, parts.now);
    column->addWidget(reclaim_);
    if (parts.gauges) {
        gauges_ = new OverviewGauges(*parts.gauges, *parts.windowState, timers);
        column->addWidget(gauges_);
    }
    if (parts.network) {
        flow_ = new OverviewFlow(*parts.network, *parts.windowState, timers);
        column->addWidget(flow_);
    }
    cards_ = new ModuleCards(store_, *parts.windowState, timers);
    column->addWidget(cards_);
    findings_ = new FindingsTable(store_, *parts.windowState, timers);
    column->addWidget(findings_);
    footnotes_ = new ScanFootnotes(store_, parts.preferences, parts.onOpenAccess, std::nullopt);
    column->addWidget(footnotes_);
    column->addStretch(1);
    scroll_->setContent(page);

    // The overview tells the activity of every module; its rescan is a full scan.
    auto* store = &store_;
    scaffold_ = new TabScaffold(
        store_, AppTab::overview, [store] { return store->scan().modules(); }, [this] { rescan(); }, nullptr, scroll_,
        nullptr, parts.clock);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);

    connect(&store_.volume(), &VolumeSession::volumesChanged, this, &OverviewTabView::followShelf);
    followShelf();
    findings_->setVisible(findings_->isShown());
}

std::vector<QWidget*> OverviewTabView::sections() const {
    std::vector<QWidget*> all{shelfSection_, reclaim_, gauges_, flow_, cards_, findings_, footnotes_};
    std::erase(all, nullptr);
    return all;
}

void OverviewTabView::rescan() { store_.scan().startRefresh(); }

void OverviewTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!index_) {
        return;
    }
    ++indexRefreshes_;
    *refreshingIndex_ = true;
    // The read goes on when the view is gone; only what follows it is dropped.
    index_->refreshIfChanged([refreshing = std::weak_ptr<bool>(refreshingIndex_)] {
        if (const auto flag = refreshing.lock()) {
            *flag = false;
        }
    });
}

void OverviewTabView::followShelf() { shelfSection_->setVisible(shelf_->isShown()); }

} // namespace deruzev

#include "moc_OverviewTabView.cpp"
