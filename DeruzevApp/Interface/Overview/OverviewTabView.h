#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Frame/TabScaffold.h"
#include "Interface/Overview/ReclaimCard.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace deruzev {

class DiskShelf;
class FindingsTable;
class FocusScrollView;
class GlanceSection;
class InstalledApplicationIndex;
class LiveGaugeClock;
class ModuleCards;
class NetworkModel;
class OverviewFlow;
class OverviewGauges;
class Preferences;
class ScanFootnotes;
class WindowState;

// The overview tab: in the tab's frame, one scrolling column of the disk
// shelf, the reclaim card, the live gauge row, the traffic card, the module
// cards, the findings table and the footnotes of every module. The frame's
// rescan is a full refresh of the store (joining a scan already running;
// disabled while the store scans or a cleanup runs). Each time the tab comes
// on screen it asks the installed-application index to read the application
// folders again if they changed; a view gone before that returns forgets it.
class OverviewTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideMargin = 28;
    static constexpr int bottomMargin = 24;
    static constexpr int spacing = static_cast<int>(Spacing::large);

    struct Parts {
        CleanerStore* store = nullptr;
        WindowState* windowState = nullptr;
        // The saved routine is written here.
        Preferences* preferences = nullptr;
        // Shows the access page (the footnotes' unreadable line).
        std::function<void()> onOpenAccess{};
        ReclaimCard::Now now{};
        // The live models; a missing one leaves its section out.
        LiveGaugeClock* gauges = nullptr;
        NetworkModel* network = nullptr;
        // Refreshed on every show; none refreshes nothing.
        InstalledApplicationIndex* index = nullptr;
        ActivityClock clock;
    };

    explicit OverviewTabView(Parts parts, QWidget* parent = nullptr);

    TabScaffold* scaffold() const { return scaffold_; }
    FocusScrollView* scrollView() const { return scroll_; }
    GlanceSection* shelfSection() const { return shelfSection_; }
    DiskShelf* shelf() const { return shelf_; }
    ReclaimCard* reclaimCard() const { return reclaim_; }
    OverviewGauges* gauges() const { return gauges_; }
    OverviewFlow* flow() const { return flow_; }
    ModuleCards* moduleCards() const { return cards_; }
    FindingsTable* findings() const { return findings_; }
    ScanFootnotes* footnotes() const { return footnotes_; }
    // The sections in column order.
    std::vector<QWidget*> sections() const;

    // The frame's rescan: a full refresh of the store.
    void rescan();
    // Whether an index refresh started by a show has not returned yet.
    bool isRefreshingIndex() const { return *refreshingIndex_; }
    int indexRefreshes() const { return indexRefreshes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followShelf();

    CleanerStore& store_;
    InstalledApplicationIndex* index_;
    TabScaffold* scaffold_;
    FocusScrollView* scroll_;
    GlanceSection* shelfSection_;
    DiskShelf* shelf_;
    ReclaimCard* reclaim_;
    OverviewGauges* gauges_ = nullptr;
    OverviewFlow* flow_ = nullptr;
    ModuleCards* cards_;
    FindingsTable* findings_;
    ScanFootnotes* footnotes_;
    std::shared_ptr<bool> refreshingIndex_ = std::make_shared<bool>(false);
    int indexRefreshes_ = 0;
};

} // namespace deruzev
