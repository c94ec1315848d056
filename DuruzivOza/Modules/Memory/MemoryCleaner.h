#pragma once

#include "Cleaner.h"
#include "Model/CleanupItem.h"
#include "Model/RunningProcess.h"
#include "Services/MemoryFigures/MemorySnapshot.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The "memory" module. Its scan removes nothing: it reports the memory
// pressure and the swap in use as informational rows, says when the memory
// figures or the process table could not be read, and counts the processes
// whose footprint could not be measured. The processes themselves are shown
// as holders (MemoryHolders).
//
// Beside the scan it offers the safe ways to end a process the user was
// shown (see ProcessTerminator, which they use with its live seams).
class MemoryCleaner final : public Cleaner {
public:
    // Each throws when its reading fails; left empty, the live readings.
    struct Readers {
        std::function<MemorySnapshot()> readSnapshot;
        std::function<std::vector<RunningProcess>()> readProcesses;
    };

    static constexpr std::string_view pressureItemID = "memory.pressure";

    explicit MemoryCleaner(Readers readers = {});

    std::string id() const override;
    std::string title() const override { return title_; }
    ResourceDimension dimension() const override;

    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    // SIGTERM, after checking that the pid still names the process that
    // started at `startTime` (MemoryCleanerError::processReplaced otherwise).
    static void terminate(std::int32_t pid, std::uint64_t startTime);
    // The same with SIGKILL.
    static void forceTerminate(std::int32_t pid, std::uint64_t startTime);
    // SIGTERM to the process and its descendants now, SIGKILL after `grace`
    // to those still running with the same start time.
    static void terminateTree(std::int32_t pid, std::uint64_t startTime, std::chrono::nanoseconds grace);

private:
    Readers readers_;
    std::string title_;
};

} // namespace duruzivoza
