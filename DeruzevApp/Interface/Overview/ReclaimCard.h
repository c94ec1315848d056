#pragma once

#include "Store/Overview/HeroStat.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace deruzev {

class CapsuleButton;
class DiskRing;
class Preferences;
class ScanFeed;
class StatLine;
class SymbolGlyph;
class WindowState;

// The overview's main card: the home volume's ring, where scanning stands,
// the last scan's summary while no fresh result is there, the four hero
// figures, the volume's used and free space with the lifetime total, the
// clean and scan buttons, the saved routine and the live scan feed. Every
// figure is read afresh from the store and the preferences on each change.
class ReclaimCard : public QWidget {
    Q_OBJECT

public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    static constexpr double ringDiameter = 220;
    static constexpr double ringSpacing = 44;
    static constexpr double padding = 28;

    ReclaimCard(CleanerStore& store, Preferences* preferences, WindowState& windowState, Timers& timers, Now now = {},
                QWidget* parent = nullptr);

    // The texts of the card, as worked out from the store.
    static std::string headline(const CleanerStore& store);
    static std::optional<std::string> lastScanLine(const CleanerStore& store,
                                                   std::chrono::system_clock::time_point now);
    static std::string cleanupLabel(const CleanerStore& store, const duruzivoza::EstimateTotal& selected);
    // The disk line's two parts: the used and free text (when the capacity
    // is known) and the lifetime link's text (when anything was removed).
    struct DiskLine {
        std::optional<std::string> disk;
        std::optional<std::string> lifetime;
    };
    static DiskLine diskLine(const CleanerStore& store);
    // The routine row: the saved routine's text, or none (then "save" shows
    // when anything is selected).
    static std::optional<std::string> routineText(const CleanerStore& store, const std::set<std::string>& ids);

    // What the card shows now.
    DiskRing* ring() const { return ring_; }
    QLabel* headlineLabel() const { return headline_; }
    QLabel* lastScanLabel() const { return lastScan_; }
    const std::vector<StatLine*>& statLines() const { return statLines_; }
    QLabel* diskLabel() const { return disk_; }
    QLabel* dotLabel() const { return dot_; }
    QPushButton* lifetimeButton() const { return lifetime_; }
    CapsuleButton* cleanButton() const { return clean_; }
    CapsuleButton* scanButton() const { return scan_; }
    QLabel* routineLabel() const { return routine_; }
    // The bookmark before a saved routine's text.
    SymbolGlyph* routineSymbol() const { return routineSymbol_; }
    QPushButton* forgetButton() const { return forget_; }
    QPushButton* saveButton() const { return save_; }
    ScanFeed* feed() const { return feed_; }

    void refresh();
    // Whether the button row is stacked (the column is too narrow for it side by side).
    bool areButtonsStacked() const;

private:
    class FlowRow;

    CleanerStore& store_;
    // Without preferences no routine is saved or shown.
    Preferences* preferences_;
    WindowState& windowState_;
    Now now_;
    DiskRing* ring_;
    QLabel* headline_;
    QLabel* lastScan_;
    std::vector<StatLine*> statLines_;
    QLabel* disk_;
    QLabel* dot_;
    QPushButton* lifetime_;
    FlowRow* diskRow_;
    FlowRow* buttons_;
    CapsuleButton* clean_;
    CapsuleButton* scan_;
    QWidget* routineRow_;
    SymbolGlyph* routineSymbol_;
    QLabel* routine_;
    QPushButton* forget_;
    QPushButton* save_;
    ScanFeed* feed_;
};

} // namespace deruzev
