#pragma once

#include "CleanerStore.h"
#include "Overview/ReclaimCard.h"

#include <QWidget>
#include <functional>

namespace deruzev {

class DiskShelf;
class FindingsTable;
class FocusScrollView;
class GlanceSection;
class ModuleCards;
class Preferences;
class ScanFootnotes;
class WindowState;

// The overview tab's scrolling column: the disk shelf (from two volumes on),
// the reclaim card, the module cards, the findings table (once a category
// holds a byte) and the footnotes of every module, in the focus scroll view.
class OverviewColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideMargin = 28;
    static constexpr int bottomMargin = 24;
    static constexpr int spacing = 12;

    struct Parts {
        CleanerStore* store = nullptr;
        WindowState* windowState = nullptr;
        // The saved routine is written here.
        Preferences* preferences = nullptr;
        std::function<void()> onOpenAccess;
        ReclaimCard::Now now;
    };

    explicit OverviewColumn(Parts parts, QWidget* parent = nullptr);

    FocusScrollView* scrollView() const { return scroll_; }
    GlanceSection* shelfSection() const { return shelfSection_; }
    DiskShelf* shelf() const { return shelf_; }
    ReclaimCard* reclaimCard() const { return reclaim_; }
    ModuleCards* moduleCards() const { return cards_; }
    FindingsTable* findings() const { return findings_; }
    ScanFootnotes* footnotes() const { return footnotes_; }

private:
    void followShelf();

    FocusScrollView* scroll_;
    GlanceSection* shelfSection_;
    DiskShelf* shelf_;
    ReclaimCard* reclaim_;
    ModuleCards* cards_;
    FindingsTable* findings_;
    ScanFootnotes* footnotes_;
};

} // namespace deruzev
