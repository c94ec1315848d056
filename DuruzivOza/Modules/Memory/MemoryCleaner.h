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
// as holders (MemoryHolders); ending one is the ProcessTerminator's.
class MemoryCleaner final : public Cleaner {
public:
    // Each throws when its reading fails. Without `readSnapshot` the scan
    // says that the memory figures could not be read; without
    // `readProcesses`, that the process table could not be read.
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

private:
    Readers readers_;
    std::string title_;
};

} // namespace duruzivoza
