#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Sessions/TabActivity.h"
#include "Store/Shell/AppTab.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace deruzev {

class PageHeader;

// What the activity line reads its age from: the wall clock, and the timers
// of its periodic redraw (both replaced in tests). The timers are always
// given: the composition chooses the live ones.
struct ActivityClock {
    using Now = std::function<std::chrono::system_clock::time_point()>;

    explicit ActivityClock(
        Timers& clockTimers, Now wallNow = [] { return std::chrono::system_clock::now(); })
        : timers(&clockTimers), now(std::move(wallNow)) {}

    Timers* timers;
    Now now;
};

// The small circled rescan button of a page header.
class RescanButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RescanButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame every tab of the main window draws itself in: a page header with
// the tab's title and purpose, an activity line and a rescan button (only
// when the tab lists modules), an optional picker row, the content and an
// optional footer, on the window background and in the tab's tint.
//
// Shown while its modules wait in the queue (or behind a running full scan),
// it asks the store to measure them at once: when it comes on screen and
// whenever the ids of its modules change, never for a change of activity
// alone, and never when it was given its own rescan action.
class TabScaffold : public QWidget {
    Q_OBJECT

public:
    // The modules whose activity the header tells, read afresh on every change.
    using Modules = std::function<std::vector<CleanerStore::Module>()>;
    static constexpr std::chrono::seconds activityInterval{30};

    TabScaffold(CleanerStore& store, AppTab tab, Modules modules, std::function<void()> onRescan, QWidget* picker,
                QWidget* content, QWidget* footer, ActivityClock clock, QWidget* parent = nullptr);
    ~TabScaffold() override;

    // Replace the content or footer (the old one is deleted); none for no footer.
    void setContent(QWidget* content);
    void setFooter(QWidget* footer);
    // Reads the modules and the store again.
    void refresh();

    AppTab tab() const { return tab_; }
    const TabActivity& activity() const { return activity_; }
    PageHeader* header() const { return header_; }
    QWidget* picker() const { return picker_; }
    QWidget* content() const { return content_; }
    QWidget* footer() const { return footer_; }
    // The activity chip and the rescan button; none when the tab lists no modules.
    QWidget* activityChip() const { return activityChip_; }
    QAbstractButton* rescanButton() const { return rescanButton_; }
    // The activity line's text as drawn now; empty without modules.
    QString activityText() const { return activityText_; }

    // Replaces the store's rescan of the listed modules (tests record the calls).
    void setRescanForTesting(std::function<void(const std::vector<CleanerStore::Module>&)> rescan) {
        storeRescan_ = std::move(rescan);
    }

    // The line's text and tint for an activity at a moment.
    static QString activityText(const TabActivity& activity, std::chrono::system_clock::time_point now);
    static const AppearanceColor& activityTint(const TabActivity& activity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildHeader();
    // Tab walks the header, picker, content and footer in the order drawn.
    void followDrawnOrder();
    void armActivityTimer();
    void scheduleAutomaticRescan();
    void automaticRescan();
    void rescan();

    CleanerStore& store_;
    AppTab tab_;
    Modules modules_;
    std::function<void()> onRescan_;
    std::function<void(const std::vector<CleanerStore::Module>&)> storeRescan_;
    ActivityClock clock_;
    QVBoxLayout* column_;
    PageHeader* header_ = nullptr;
    QWidget* picker_;
    QWidget* content_;
    QWidget* footer_;
    QWidget* activityChip_ = nullptr;
    QAbstractButton* rescanButton_ = nullptr;
    QString activityText_;
    TabActivity activity_;
    std::vector<CleanerStore::Module> listed_;
    std::optional<std::vector<std::string>> checkedIDs_;
    bool headerBuilt_ = false;
    bool hasModules_ = false;
    Timers::Handle activityTimer_ = 0;
    std::uint64_t checkGeneration_ = 0;
};

} // namespace deruzev
