/*
 * Builds a scrolling page by stacking sections that all read one store, then keeps the disk
 * section's visibility in step with the store's volumes. The sections are created and added in
 * display order, so moving a block of code moves it on screen.
 */
#include "Overview/OverviewColumn.h"

#include "Cleanup/PageColumn.h"
#include "FocusScrollView.h"
#include "Overview/DiskShelf.h"
#include "Overview/FindingsTable.h"
#include "Overview/GlanceSection.h"
#include "Overview/ModuleCards.h"
#include "Overview/ScanFootnotes.h"
#include "Shell/AppTab.h"
#include "Support/Localization.h"

#include <QVBoxLayout>

namespace deruzev {

OverviewColumn::OverviewColumn(Parts parts, QWidget* parent) : QWidget(parent) {
    // The store and the window state are dereferenced at once, so both must be set in the parts;
    // their null defaults are not usable.
    CleanerStore& store = *parts.store;
    scroll_ = new FocusScrollView(*parts.windowState);
    scroll_->setAccessibleName(QString::fromStdString(AppTabs::title(AppTab::overview)));
    auto* page = new PageColumn;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(sideMargin, 0, sideMargin, bottomMargin);
    column->setSpacing(spacing);

    shelf_ = new DiskShelf(store);
    shelfSection_ = new GlanceSection(QString::fromStdString(duruzivoza::L("ui.disks")), std::nullopt, shelf_);
    column->addWidget(shelfSection_);
    reclaim_ = new ReclaimCard(store, parts.preferences, *parts.windowState, parts.now);
    column->addWidget(reclaim_);
    cards_ = new ModuleCards(store, *parts.windowState);
    column->addWidget(cards_);
    findings_ = new FindingsTable(store, *parts.windowState);
    column->addWidget(findings_);
    // Passing no module list makes the footnotes cover every module.
    footnotes_ = new ScanFootnotes(store, parts.preferences, parts.onOpenAccess, std::nullopt);
    column->addWidget(footnotes_);
    column->addStretch(1);
    scroll_->setContent(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(&store, &CleanerStore::volumesChanged, this, &OverviewColumn::followShelf);
    // The signal reports later changes only, so the first visibility has to be set by hand.
    followShelf();
    findings_->setVisible(findings_->isShown());
}

void OverviewColumn::followShelf() { shelfSection_->setVisible(shelf_->isShown()); }

} // namespace deruzev
