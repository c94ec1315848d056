#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace duruzivoza {
class Cleaner;
} // namespace duruzivoza

namespace deruzev {

class CleanupSession;
class MemoryControls;
class ProcessControls;
class ScanSession;
class SelectionSession;
class StartupSwitches;
class StoreFigures;
class VolumeSession;
struct CategoryEntry;
struct ModuleGroup;
struct ModuleRow;
struct ScanFeedLine;
struct StoreContext;
struct StoreParts;

// The application's one model object, made of sessions that each keep one
// concern: the module rows and their scans (ScanSession), the capacity and
// the displayed volume (VolumeSession), the user's choice of rows
// (SelectionSession), plans and runs (CleanupSession), memory purges through
// the privileged helper (MemoryControls), quitting applications and ending
// processes (ProcessControls) and startup switches (StartupSwitches); the
// figures the screens show are read through StoreFigures. A screen includes
// the session it uses and reaches it through the store.
//
// This header names the sessions, the values they hand out and the parts the
// store is built from without including them: a file that includes the store
// reads none of them, and includes the header of each it uses.
//
// The store and its sessions live on the thread that made the store (the
// main thread): every member is called there, and every field announces its
// changes with its own signal on its session. Work on other threads comes
// back through one mailbox, in the order it was posted. Destroying the store
// stops a running scan and waits for every thread of its sessions (a removal
// run is never cut off midway); nothing lands afterwards.
class CleanerStore : public QObject {
    Q_OBJECT

public:
    // The same types as StoreParts' and the sessions' own.
    using Clock = std::chrono::system_clock;
    using Completion = std::function<void()>;
    using Parts = StoreParts;
    using CleanerList = std::vector<std::shared_ptr<const duruzivoza::Cleaner>>;
    using MakeCleaners = std::function<CleanerList()>;
    using Module = ModuleRow;
    using Group = ModuleGroup;
    using CategoryEntry = deruzev::CategoryEntry;
    using ScanFeedLine = deruzev::ScanFeedLine;

    explicit CleanerStore(Parts parts, QObject* parent = nullptr);
    ~CleanerStore() override;

    ScanSession& scan() const { return *scan_; }
    VolumeSession& volume() const { return *volume_; }
    SelectionSession& selection() const { return *selection_; }
    CleanupSession& cleanup() const { return *cleanup_; }
    MemoryControls& memory() const { return *memory_; }
    ProcessControls& processes() const { return *processes_; }
    StartupSwitches& startup() const { return *startup_; }
    StoreFigures figures() const;

    // The parts the store was built from, for the store's own models and
    // the tests; a screen asks the session or the accessor below instead.
    const Parts& parts() const;
    // The home folder the store reads and shows paths against.
    const std::filesystem::path& homeDirectory() const;

    // Called each time a window showing the store appears: reads the
    // capacity while none has been read, reloads the removal totals, and runs
    // a full scan when `scanning` and no scan has ended yet. `done` is called
    // when the scan (if any) has ended.
    void open(bool scanning, Completion done = {});

private:
    // Declared first: closed last, once no session's thread is left.
    std::unique_ptr<StoreContext> context_;
    std::unique_ptr<VolumeSession> volume_;
    std::unique_ptr<SelectionSession> selection_;
    std::unique_ptr<StartupSwitches> startup_;
    std::unique_ptr<ScanSession> scan_;
    std::unique_ptr<CleanupSession> cleanup_;
    std::unique_ptr<MemoryControls> memory_;
    std::unique_ptr<ProcessControls> processes_;
};

} // namespace deruzev
