#pragma once

#include "Model/RunningProcess.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Store/Applications/ApplicationQuitter.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace deruzev {

struct StoreContext;
class ScanSession;
class SelectionSession;

// Quitting and reopening the applications that hold memory, ending single
// processes and the processes behind signal rows, and reading the heaviest
// holders. The slow parts run on the store's memory workers; what failed
// last shows as `processError`. A part the store was not given is not
// available: without a process table the reading fails as an unreadable one
// does, without a terminator nothing is ended, without a quitter nothing is
// quit, without a starter nothing is reopened, each saying so there.
class ProcessControls : public QObject {
    Q_OBJECT

public:
    using Terminator = std::function<void(std::int32_t pid, std::uint64_t startTime)>;
    // Reads the process table; throws when it cannot be read.
    using ProcessTable = std::function<std::vector<duruzivoza::RunningProcess>()>;

    ProcessControls(StoreContext& context, ScanSession& scan, SelectionSession& selection, QObject* parent = nullptr);
    ~ProcessControls() override;

    // The store's process table, to be called off the store's thread; empty
    // when the store was given none (the table cannot be read).
    ProcessTable processTable() const;
    // The store's own process, never ended nor counted; 0: none is taken for
    // the store's own.
    std::int32_t ownPID() const;

    const std::optional<std::string>& processError() const { return processError_; }
    void setProcessError(std::optional<std::string> text);
    // Quits the holder's application (and reopens it), or ends its processes
    // when it has none. `done` is called when it is over. An application of
    // this system whose windows were asked to close and that still runs at
    // the end of the wait is offered to be ended: its holder's windows then
    // count as not askable, and the next press ends it.
    void end(const duruzivoza::MemoryHolder& holder, bool relaunch, std::function<void()> done = {});
    // Whether quitting the application asks it first, answered on the
    // store's thread (false: quitting ends it).
    void canAskToClose(const std::filesystem::path& bundle, std::function<void(bool)> done);
    // Ends one process; true when it was ended. An empty terminator is the store's.
    bool endProcess(std::int32_t pid, std::uint64_t startTime, Terminator terminate = {});
    // Ends the process behind a row whose removal is a signal; the rows of
    // agent leftovers end with everything they started.
    void endProcess(const std::string& itemID, Terminator terminate = {}, Terminator terminateTree = {});
    // The heaviest holders, read on a worker; `done` gets them on the store's
    // thread (empty when the table cannot be read, with processError set).
    void heaviestHolders(int limit, std::function<void(std::vector<duruzivoza::MemoryHolder>)> done);

signals:
    void processErrorChanged();

private:
    // Starts the application of a holder whose bundle path is a desktop entry.
    void reopenEntry(const duruzivoza::MemoryHolder& holder);
    void quitLanded(const duruzivoza::MemoryHolder& holder, bool relaunch, ApplicationQuitter::Outcome outcome,
                    std::function<void()> done);
    void removeSignalRows(std::int32_t pid);

    StoreContext& context_;
    ScanSession& scan_;
    SelectionSession& selection_;
    std::optional<std::string> processError_;
    // Applications of this system whose polite quit ran out of time: ending
    // them is what is offered now (by desktop entry).
    std::set<std::string> endOffered_;
};

} // namespace deruzev
