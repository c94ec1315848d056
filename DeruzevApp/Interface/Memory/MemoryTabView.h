#pragma once

#include "Interface/Frame/TabScaffold.h"
#include "Interface/Readings/MachineCard.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Store/Memory/DockerMemoryWatch.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Shell/WindowState.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace deruzev {

class DockerMemoryCard;
class FocusScrollView;
class LiveGaugeClock;
class MemoryHolderCard;
class ModuleStateLine;
class PurgeMemoryButton;
class PurgeStatusLine;
class ScanPlaceholder;
class StatusGrid;
class WatchesWhileVisible;
class WorkerResults;

// What the memory tab borrows: the container engine's reader and the clock
// of its loops and controls.
struct MemoryTabParts {
    DockerMemoryWatch::Reader readDocker{};
    std::reference_wrapper<Timers> timers;
    std::optional<std::chrono::milliseconds> settle{};
    // The live gauge clock of the status grid at the top (no grid without
    // one) and how its machine card reads the machine's facts (none: live).
    LiveGaugeClock* gauges = nullptr;
    MachineCard::Reader readFacts{};
};

// The memory module's section of the memory tab: the heaviest holders with
// their controls, the purge control, the module's readings, the container
// engine's card and the store's process error. While it is shown (its window
// not minimised) it re-reads the holders every 5 s, through the store on a
// worker, one read at a time, and the engine every 60 s; shown again, it
// reads at once. A result that arrives after it left the screen is dropped.
class MemoryProcessList : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds interval{5};
    static constexpr int holderLimit = 12;

    MemoryProcessList(CleanerStore& store, const CleanerStore::Module& module, std::function<void()> onOpenAccess,
                      const MemoryTabParts& parts, QWidget* parent = nullptr);
    ~MemoryProcessList() override;

    void setModule(const CleanerStore::Module& module);
    // Re-reads the holders once (skipped while a read is on its way).
    void refresh();

    const std::vector<duruzivoza::MemoryHolder>& holders() const { return holders_; }
    double share(const duruzivoza::MemoryHolder& holder) const;
    // The titles of the module's notes, joined; empty without any.
    QString readingsText() const;
    bool isReading() const { return reading_; }
    bool isWatching() const { return watching_; }
    // Holder reads asked for since the section was made.
    int readsAsked() const { return readsAsked_; }

    MemoryHolderCard* holderCard() const { return card_; }
    ModuleStateLine* stateLine() const { return stateLine_; }
    QLabel* readingsLine() const { return readings_; }
    QLabel* warningLine() const { return warning_; }
    QLabel* errorLine() const { return error_; }
    DockerMemoryCard* dockerCard() const { return docker_; }
    DockerMemoryWatch& dockerWatch() const { return *watch_; }
    const std::optional<duruzivoza::MemoryHolder>& containerHolder() const { return containerHolder_; }
    PurgeMemoryButton* purgeButton() const { return purgeButton_; }
    PurgeStatusLine* purgeStatus() const { return purgeStatus_; }

private:
    void start();
    void stop();
    void tick(std::uint64_t generation);
    void land(std::vector<duruzivoza::MemoryHolder> holders);
    void findContainerHolder();
    void showDocker();
    void showError();

    CleanerStore& store_;
    CleanerStore::Module module_;
    Timers& timers_;
    std::vector<duruzivoza::MemoryHolder> holders_;
    std::optional<duruzivoza::MemoryHolder> containerHolder_;
    bool reading_ = false;
    bool watching_ = false;
    int readsAsked_ = 0;
    std::uint64_t generation_ = 0;
    Timers::Handle next_ = 0;
    DockerMemoryWatch* watch_;
    WorkerResults* workers_;
    QLabel* readings_;
    PurgeMemoryButton* purgeButton_;
    PurgeStatusLine* purgeStatus_;
    ModuleStateLine* stateLine_;
    MemoryHolderCard* card_;
    QLabel* warning_;
    DockerMemoryCard* docker_;
    QLabel* error_;
    WatchesWhileVisible* gate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The memory tab: the live status grid, then a section per module of the tab
// in the tab's order (the memory section for the memory module, the module's
// ordinary block for the others, with the group cards `makeGroupCards` makes),
// or the placeholder when both are off.
class MemoryTabView : public QWidget {
    Q_OBJECT

public:
    MemoryTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                  GroupCardsMaker makeGroupCards, ActivityClock clock, MemoryTabParts parts, QWidget* parent = nullptr);

    TabScaffold* scaffold() const { return scaffold_; }
    StatusGrid* statusGrid() const { return grid_; }
    ScanPlaceholder* placeholder() const { return placeholder_; }
    MemoryProcessList* processList() const { return list_; }
    ModuleBlock* block(const std::string& moduleID) const;

private:
    void sync();

    CleanerStore& store_;
    WindowState& windowState_;
    std::function<void()> onOpenAccess_;
    GroupCardsMaker makeGroupCards_;
    MemoryTabParts parts_;
    TabScaffold* scaffold_;
    FocusScrollView* scroll_;
    QVBoxLayout* column_;
    StatusGrid* grid_;
    ScanPlaceholder* placeholder_ = nullptr;
    MemoryProcessList* list_ = nullptr;
    std::map<std::string, ModuleBlock*> blocks_;
};

} // namespace deruzev
