#include "Modules/Memory/MemoryCleaner.h"
#include "Modules/Memory/MemoryCleanerError.h"
#include "Services/Processes/ProcessListError.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;

namespace {

MemorySnapshot snapshot(MemoryPressure pressure, std::int64_t swapUsed) {
    MemorySnapshot value;
    value.pageSize = 4096;
    value.swapTotalBytes = 2'000'000'000;
    value.swapUsedBytes = swapUsed;
    value.pressure = pressure;
    return value;
}

RunningProcess measuredProcess(std::int32_t pid, std::optional<std::int64_t> footprint) {
    return RunningProcess(pid, "p", "/usr/bin/p", footprint, 100, true, false, 1);
}

struct Scan {
    ScanResult result;
    std::vector<ScanProgress> progress;
    std::vector<std::string> ids() const {
        std::vector<std::string> value;
        for (const auto& item : result.items) {
            value.push_back(item.id);
        }
        return value;
    }
};

Scan scan(MemoryCleaner::Readers readers) {
    Scan scan;
    MemoryCleaner cleaner(std::move(readers));
    scan.result = cleaner.scan(std::stop_token(), [&](const ScanProgress& report) { scan.progress.push_back(report); });
    return scan;
}

} // namespace

TEST(MemoryCleaner, Identity) {
    MemoryCleaner cleaner;
    EXPECT_EQ(cleaner.id(), "memory");
    EXPECT_EQ(cleaner.title(), "Memory");
    EXPECT_EQ(cleaner.dimension(), ResourceDimension::memory);
    EXPECT_TRUE(cleaner.joinsDimensionCleanup());
    EXPECT_TRUE(cleaner.plannedGroupIDs().empty());
    EXPECT_FALSE(cleaner.measuresAfterScan());
    EXPECT_EQ(cleaner.probe(std::stop_token()), Availability::available());
    EXPECT_EQ(MemoryCleaner::pressureItemID, "memory.pressure");
}

TEST(MemoryCleaner, ReadableFiguresGivePressureAndSwapRows) {
    auto result = scan({[] { return snapshot(MemoryPressure::warning, 1'500'000'000); },
                        [] {
                            return std::vector{measuredProcess(1, 10), measuredProcess(2, 20)};
                        }});
    EXPECT_EQ(result.ids(), (std::vector<std::string>{"memory.pressure", "memory.swap"}));
    EXPECT_EQ(result.progress, (std::vector<ScanProgress>{{"Memory Status", 2}, {"Processes", 2}}));

    const auto& pressure = result.result.items[0];
    EXPECT_EQ(pressure.title, "Memory pressure: Elevated");
    EXPECT_EQ(pressure.groupID, "memory.status");
    EXPECT_EQ(pressure.method, RemovalMethod::notRemovable("This is a measurement; there is nothing here to remove."));
    EXPECT_EQ(pressure.logicalBytes, 0);
    const auto& swap = result.result.items[1];
    EXPECT_EQ(swap.title, "Swap in use: 1.5 GB");
    EXPECT_EQ(swap.logicalBytes, 1'500'000'000);
    for (const auto& item : result.result.items) {
        EXPECT_EQ(item.dimension, ResourceDimension::memory);
        EXPECT_EQ(item.risk, RiskTier::info);
        EXPECT_EQ(item.evidence, EvidenceLevel::certain);
        EXPECT_EQ(item.reversibility, Reversibility::full);
        EXPECT_FALSE(item.path.has_value());
        EXPECT_FALSE(item.reclaimableBytes.has_value());
        EXPECT_FALSE(item.warning.has_value());
        EXPECT_TRUE(item.removalPaths.empty());
    }
    EXPECT_TRUE(result.result.unreadablePaths.empty());
    EXPECT_TRUE(result.result.failures.empty());
    EXPECT_TRUE(result.result.counts.empty());
}

TEST(MemoryCleaner, NoSwapIsWrittenAsANumber) {
    auto result =
        scan({[] { return snapshot(MemoryPressure::normal, 0); }, [] { return std::vector<RunningProcess>{}; }});
    ASSERT_EQ(result.result.items.size(), 2u);
    EXPECT_EQ(result.result.items[0].title, "Memory pressure: Normal");
    EXPECT_EQ(result.result.items[1].title, "Swap in use: 0 bytes");
}

// A cleaner given no reader of the process table reads none: the scan says
// the table could not be read.
TEST(MemoryCleaner, WithoutAProcessReaderTheTableIsUnreadable) {
    test::LogCapture log;
    MemoryCleaner::Readers readers;
    readers.readSnapshot = [] { return snapshot(MemoryPressure::normal, 0); };
    auto result = scan(std::move(readers));
    EXPECT_EQ(result.ids(), (std::vector<std::string>{"memory.pressure", "memory.swap", "memory.process-list-failed"}));
    // Without any reader nothing of this machine is read: both say so.
    EXPECT_EQ(scan({}).ids(), (std::vector<std::string>{"memory.snapshot-failed", "memory.process-list-failed"}));
}

TEST(MemoryCleaner, UnreadableFiguresBecomeRowsAndLogLines) {
    test::LogCapture log;
    auto result = scan({[]() -> MemorySnapshot { throw MemorySnapshotError::hostStatisticsFailed(5); },
                        []() -> std::vector<RunningProcess> { throw ProcessListError::sysctlFailed(13); }});
    EXPECT_EQ(result.ids(), (std::vector<std::string>{"memory.snapshot-failed", "memory.process-list-failed"}));
    EXPECT_EQ(result.progress, (std::vector<ScanProgress>{{"Processes", 2}}));
    EXPECT_EQ(result.result.items[0].groupID, "memory.status");
    EXPECT_EQ(result.result.items[1].groupID, "memory.processes");
    EXPECT_EQ(result.result.items[0].title, "The memory figures could not be read");

    auto entries = log.entries();
    auto logged = [&](std::string_view message) {
        return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
            return entry.category == "memory" && entry.level == LogLevel::error && entry.message == message;
        });
    };
    EXPECT_TRUE(logged("memory snapshot failed: <private>"));
    EXPECT_TRUE(logged("process list failed: <private>"));
}

TEST(MemoryCleaner, UnmeasuredProcessesAreCountedAfterTheLastReport) {
    auto result = scan({[] { return snapshot(MemoryPressure::critical, 532); },
                        [] {
                            return std::vector{measuredProcess(1, std::nullopt), measuredProcess(2, 50),
                                               measuredProcess(3, std::nullopt), measuredProcess(4, std::nullopt)};
                        }});
    EXPECT_EQ(result.ids(),
              (std::vector<std::string>{"memory.pressure", "memory.swap", "memory.unmeasured-processes"}));
    EXPECT_EQ(result.progress, (std::vector<ScanProgress>{{"Memory Status", 2}, {"Processes", 2}}));
    const auto& unmeasured = result.result.items[2];
    EXPECT_EQ(unmeasured.title, "Processes without a measured footprint: 3");
    EXPECT_EQ(unmeasured.groupID, "memory.processes");
    EXPECT_EQ(result.result.items[1].title, "Swap in use: 532 bytes");
}

TEST(MemoryCleaner, ErrorTexts) {
    EXPECT_EQ(MemoryCleanerError::processReplaced(42).description(),
              "Process 42 is no longer the one that was shown, so it was left alone.");
    EXPECT_EQ(MemoryCleanerError::signalFailed(42, 1).description(), "Process 42 could not be ended (error 1).");
    EXPECT_NE(MemoryCleanerError::processReplaced(42), MemoryCleanerError::signalFailed(42, 1));
}
