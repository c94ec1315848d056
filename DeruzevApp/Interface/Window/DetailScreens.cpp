#include "Interface/Window/DetailScreens.h"

#include "Interface/Applications/ApplicationsTabView.h"
#include "Interface/Cleanup/CleanupTabView.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/PanedTabView.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/History/HistoryView.h"
#include "Interface/Maintenance/MaintenanceTabView.h"
#include "Interface/Memory/MemoryTabView.h"
#include "Interface/Network/NetworkTabView.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Window/SpaceTabView.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Store/Threads/Timers.h"
#include "Support/Localization.h"

#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {
namespace {

// A screen still to come: one centred line.
TokenLabel* comingLater() {
    auto* label = new TokenLabel(localizedText("shell.placeholder.main"), Brand::secondaryLabel());
    label->setFont(Typography::system(13));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A page outside the tabs (access) still to come.
class PlaceholderPage : public QWidget {
public:
    PlaceholderPage() {
        auto* column = new QVBoxLayout(this);
        column->addWidget(comingLater());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::windowBackground(*this));
    }
};

} // namespace

QWidget* makeDetailScreen(const SidebarSelection& selection, const DetailScreenParts& parts) {
    if (selection.kind == SidebarSelection::Kind::history) {
        CleanerStore& store = *parts.store;
        return new HistoryView(
            store, HistoryView::Parts{
                       store.cleanup().removalLog(), {}, store.homeDirectory(), parts.reveal, {}, *parts.clock.timers});
    }
    if (selection.kind == SidebarSelection::Kind::access && parts.access) {
        return parts.access();
    }
    if (selection.kind != SidebarSelection::Kind::tab) {
        return new PlaceholderPage;
    }
    CleanerStore& store = *parts.store;
    const AppTab tab = selection.tab;
    switch (tab) {
    case AppTab::space:
        return new SpaceTabView(store, *parts.windowState, parts.onOpenAccess, parts.clock, parts.reveal,
                                parts.diskMap);
    case AppTab::cleanup:
        return new CleanupTabView(store, *parts.windowState, parts.onOpenAccess, parts.clock, *parts.clock.timers,
                                  parts.reveal, parts.preferences);
    case AppTab::memory: {
        MemoryTabParts memoryParts{.readDocker = parts.readDocker, .timers = *parts.clock.timers};
        memoryParts.gauges = parts.gaugeClock ? parts.gaugeClock() : nullptr;
        return new MemoryTabView(store, *parts.windowState, parts.onOpenAccess,
                                 ModuleGroupsList::forModuleBlocks(store, parts.onOpenAccess, *parts.clock.timers),
                                 parts.clock, memoryParts);
    }
    case AppTab::applications:
        if (parts.writablePreferences && parts.applicationIndex) {
            ApplicationsTabView::Parts tabParts{.pane = {.timers = *parts.clock.timers}};
            tabParts.pane.store = &store;
            tabParts.pane.windowState = parts.windowState;
            tabParts.pane.preferences = parts.writablePreferences;
            tabParts.pane.index = parts.applicationIndex();
            tabParts.pane.defaults = parts.defaults;
            tabParts.pane.onOpenAccess = parts.onOpenAccess;
            tabParts.pane.reveal = parts.reveal;
            tabParts.pane.ownApplication = parts.ownApplication;
            tabParts.openSettings = parts.openSettings;
            tabParts.signatureScan = parts.signatureScan;
            return new ApplicationsTabView(std::move(tabParts), parts.clock);
        }
        return new PanedTabView(store, *parts.windowState, tab, parts.onOpenAccess, std::nullopt, {}, parts.clock,
                                parts.reveal, parts.signatureScan);
    case AppTab::overview: {
        OverviewTabView::Parts overview{.clock = parts.clock};
        overview.store = &store;
        overview.windowState = parts.windowState;
        overview.preferences = parts.writablePreferences;
        overview.onOpenAccess = parts.onOpenAccess;
        overview.now = parts.clock.now;
        overview.gauges = parts.gaugeClock ? parts.gaugeClock() : nullptr;
        overview.network = parts.network ? parts.network() : nullptr;
        overview.index = parts.applicationIndex ? parts.applicationIndex() : nullptr;
        return new OverviewTabView(std::move(overview));
    }
    case AppTab::maintenance:
        if (MaintenanceModel* model = parts.maintenance ? parts.maintenance() : nullptr) {
            return new MaintenanceTabView(store, *model, parts.clock);
        }
        break;
    case AppTab::network:
        if (NetworkModel* model = parts.network ? parts.network() : nullptr) {
            return new NetworkTabView(store, *parts.windowState, *model, parts.clock, *parts.clock.timers);
        }
        break;
    }
    return new TabScaffold(store, tab, {}, {}, nullptr, comingLater(), nullptr, parts.clock);
}

} // namespace deruzev
