#pragma once

#include "Interface/Design/Spacing.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace deruzev {

class AppUpdater;
class BrandLockup;
class DiskRing;
class FileReveal;
class LiveGaugeClock;
class PanelCleanupFlow;
class PanelHolders;
class Preferences;
class WindowState;

// The idle sections other views bring to the panel: the alerts card, the
// gauge strip and the memory section, each made when the panel is made,
// sharing the panel's list of memory holders. A maker left empty leaves an
// empty slot.
struct PanelSections {
    using Maker = std::function<QWidget*(QWidget* parent, PanelHolders& holders)>;
    Maker alerts;
    Maker strip;
    Maker memory;
};

// The content of the menu-bar panel, one column 330 points wide: the home
// volume's ring with the free, reclaimable and lifetime lines, then either
// the idle sections (alerts, gauges, the clean action with its status line,
// memory) or, while a cleanup is under way, the panel's cleanup flow; and the
// footer with the panel's own commands. Every figure is read again from the
// store and the preferences whenever they change.
class MenuContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 330;
    static constexpr int padding = static_cast<int>(Spacing::extraLarge);
    static constexpr double ringDiameter = 74;

    struct Parts {
        CleanerStore* store = nullptr;
        WindowState* windowState = nullptr;
        Preferences* preferences = nullptr;
        LiveGaugeClock* gauges = nullptr;
        AppUpdater* updater = nullptr;
        // The shell's quit (it asks while a cleanup runs) and settings window.
        std::function<void()> quit;
        std::function<void()> openSettings;
        // Shows the main window; left empty, the shared presenter's.
        std::function<void()> openMainWindow;
        // The date the last scan's age is told against; left empty, now.
        std::function<std::chrono::system_clock::time_point()> now;
        // Shows the Trash from a result; left empty, the result's Trash button
        // does nothing when pressed.
        std::shared_ptr<FileReveal> reveal;
        PanelSections sections;
    };

    // The ring turns and counts on `timers`.
    MenuContentView(Parts parts, Timers& timers, QWidget* parent = nullptr);

    // The line under the clean action, by the store's scan status; none when
    // a finished scan left something selected.
    static std::optional<QString> statusText(const CleanerStore& store, std::chrono::system_clock::time_point now);
    // The clean action's label and symbol.
    struct CleanLabel {
        QString text;
        QString symbol;
    };
    static CleanLabel cleanLabel(const CleanerStore& store, const Preferences& preferences);
    static bool cleanEnabled(const CleanerStore& store, const Preferences& preferences);

    // Header.
    DiskRing* ring() const { return ring_; }
    QLabel* freeLine() const { return free_; }
    QLabel* reclaimableLine() const { return reclaimable_; }
    QLabel* lifetimeLine() const { return lifetime_; }
    // The idle sections and the flow; exactly one of the two shows.
    QWidget* idleSections() const { return idle_; }
    QWidget* alertsSlot() const { return alerts_; }
    QWidget* stripSlot() const { return strip_; }
    QWidget* memorySlot() const { return memory_; }
    // The heaviest memory holders as the memory section last read them.
    PanelHolders& holders() const { return *holders_; }
    QAbstractButton* cleanButton() const { return clean_; }
    QLabel* statusLine() const { return status_; }
    PanelCleanupFlow* flow() const { return flow_; }
    // Footer.
    QAbstractButton* openButton() const { return open_; }
    QAbstractButton* rescanButton() const { return rescan_; }
    QAbstractButton* updatesButton() const { return updates_; }
    QAbstractButton* settingsButton() const { return settings_; }
    QAbstractButton* quitButton() const { return quit_; }

    // The height the column needs at its width.
    int contentHeight() const;
    // Where the keyboard starts: the flow's first control during a cleanup,
    // else the clean action (or Open when it is disabled).
    QWidget* firstFocus() const;

public slots:
    // Reads every figure again.
    void refresh();

signals:
    // The content's height may have changed.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A section that changes its size (gauges arriving, alerts, holder rows)
    // asks the panel to fit its content again.
    bool event(QEvent* event) override;

private:
    QWidget* makeSlot(const PanelSections::Maker& maker, const char* name);
    QAbstractButton* footerButton(const char* symbol, const QString& help, const char* name);
    void clean();
    void keepFooterLast();

    Parts parts_;
    PanelHolders* holders_;
    DiskRing* ring_;
    QLabel* free_;
    QLabel* reclaimable_;
    QLabel* lifetime_;
    QWidget* idle_;
    QWidget* alerts_;
    QWidget* strip_;
    QWidget* memory_;
    QAbstractButton* clean_;
    QLabel* status_;
    PanelCleanupFlow* flow_;
    QAbstractButton* open_;
    QAbstractButton* rescan_;
    QAbstractButton* updates_;
    QAbstractButton* settings_;
    QAbstractButton* quit_;
    bool showsFlow_ = false;
};

} // namespace deruzev
