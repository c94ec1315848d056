#include "Modules/Memory/MemoryCleaner.h"

#include "Model/InformingRow.h"
#include "Model/ModuleIdentity.h"
#include "Services/Processes/ProcessListError.h"
#include "Support/ByteCountText.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace duruzivoza {
namespace {

CleanupItem statusRow(std::string_view id, std::string_view group, std::string title, std::string reason) {
    return InformingRow{.id = std::string(id),
                        .groupID = std::string(group),
                        .title = std::move(title),
                        .reason = std::move(reason),
                        .dimension = ResourceDimension::memory,
                        .reversibility = Reversibility::full}
        .item();
}

} // namespace

MemoryCleaner::MemoryCleaner(Readers readers)
    : readers_(std::move(readers)), title_(L(ModuleIdentities::memory.titleKey)) {
    if (!readers_.readSnapshot) {
        readers_.readSnapshot = []() -> MemorySnapshot { throw MemorySnapshotError::hostStatisticsFailed(ENOSYS); };
    }
    if (!readers_.readProcesses) {
        readers_.readProcesses = []() -> std::vector<RunningProcess> { throw ProcessListError::sysctlFailed(ENOSYS); };
    }
}

std::string MemoryCleaner::id() const { return std::string(ModuleIdentities::memory.id); }

ResourceDimension MemoryCleaner::dimension() const { return ModuleIdentities::memory.dimension; }

Availability MemoryCleaner::probe(std::stop_token) const { return Availability::available(); }

ScanResult MemoryCleaner::scan(std::stop_token, const ScanProgressHandler& progress) const {
    auto report = [&](const char* subjectKey, std::size_t count) {
        if (progress) {
            progress(ScanProgress{L(subjectKey), static_cast<std::int64_t>(count)});
        }
    };

    std::vector<CleanupItem> items;
    try {
        auto snapshot = readers_.readSnapshot();
        items.push_back(statusRow(pressureItemID, "memory.status", L("memory.pressure.title", label(snapshot.pressure)),
                                  L("memory.measurement.reason")));
        auto swap = statusRow("memory.swap", "memory.status",
                              L("memory.swap.title", ByteCountText::numericFile(snapshot.swapUsedBytes)),
                              L("memory.swap.reason"));
        swap.logicalBytes = snapshot.swapUsedBytes;
        items.push_back(std::move(swap));
        report("group.memory.status", items.size());
    } catch (const std::exception& error) {
        CleanerLog::memory().error("memory snapshot failed: %{private}s", {describe(error)});
        items.push_back(statusRow("memory.snapshot-failed", "memory.status", L("memory.snapshot_failed.title"),
                                  L("memory.snapshot_failed.reason")));
    }

    std::vector<RunningProcess> processes;
    try {
        processes = readers_.readProcesses();
    } catch (const std::exception& error) {
        CleanerLog::memory().error("process list failed: %{private}s", {describe(error)});
        items.push_back(statusRow("memory.process-list-failed", "memory.processes",
                                  L("memory.process_list_failed.title"), L("memory.process_list_failed.reason")));
    }

    auto unmeasured = std::count_if(processes.begin(), processes.end(),
                                    [](const RunningProcess& process) { return !process.footprintBytes; });
    report("group.memory.processes", items.size());
    if (unmeasured > 0) {
        items.push_back(statusRow("memory.unmeasured-processes", "memory.processes",
                                  L("memory.unmeasured.title", static_cast<std::int64_t>(unmeasured)),
                                  L("memory.unmeasured.reason")));
    }
    return ScanResult(std::move(items), {});
}

} // namespace duruzivoza
