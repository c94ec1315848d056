#include "Services/MemoryFigures/MemorySnapshot.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

constexpr std::int64_t KiB = 1024;

const std::string meminfoWithSwap = "MemTotal:       16318480 kB\n"
                                    "MemFree:          812344 kB\n"
                                    "MemAvailable:    9000000 kB\n"
                                    "Active:          5000000 kB\n"
                                    "Inactive:        6000000 kB\n"
                                    "Active(anon):    1000000 kB\n"
                                    "Inactive(anon):   200000 kB\n"
                                    "Unevictable:        3000 kB\n"
                                    "SwapTotal:       2097148 kB\n"
                                    "SwapFree:        1048576 kB\n"
                                    "Zswap:             12345 kB\n"
                                    "SUnreclaim:       150000 kB\n"
                                    "KernelStack:       20000 kB\n"
                                    "PageTables:        40000 kB\n";

const std::string meminfoWithoutSwap = "MemTotal:        4000000 kB\n"
                                       "MemFree:         1000000 kB\n"
                                       "Active:           700000 kB\n"
                                       "Inactive:         800000 kB\n"
                                       "SwapTotal:             0 kB\n"
                                       "SwapFree:              0 kB\n"
                                       "KernelStack:        5000 kB\n";

const std::string calmPressure = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                                 "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";

std::string pressure(const char* some, const char* full) {
    return std::string("some avg10=") + some + " avg60=1.00 avg300=0.50 total=12345\nfull avg10=" + full +
           " avg60=0.10 avg300=0.01 total=678\n";
}

} // namespace

TEST(MemorySnapshot, ReadsTheFiguresWithSwapAndZswap) {
    TemporaryFolder proc;
    proc.write("meminfo", meminfoWithSwap);
    proc.write("pressure/memory", calmPressure);
    auto snapshot = MemorySnapshot::current(proc.path());
    EXPECT_GT(snapshot.pageSize, 0);
    EXPECT_EQ(snapshot.freeBytes, 812344 * KiB);
    EXPECT_EQ(snapshot.activeBytes, 5000000 * KiB);
    EXPECT_EQ(snapshot.inactiveBytes, 6000000 * KiB);
    EXPECT_EQ(snapshot.wiredBytes, (3000 + 150000 + 20000 + 40000) * KiB);
    EXPECT_EQ(snapshot.compressedBytes, 12345 * KiB);
    EXPECT_EQ(snapshot.swapTotalBytes, 2097148 * KiB);
    EXPECT_EQ(snapshot.swapUsedBytes, (2097148 - 1048576) * KiB);
    EXPECT_EQ(snapshot.pressure, MemoryPressure::normal);
}

TEST(MemorySnapshot, WithoutSwapOrZswapThoseFiguresAreZero) {
    auto snapshot = MemorySnapshot::fromTexts(meminfoWithoutSwap, &calmPressure, 4096);
    EXPECT_EQ(snapshot.swapTotalBytes, 0);
    EXPECT_EQ(snapshot.swapUsedBytes, 0);
    EXPECT_EQ(snapshot.compressedBytes, 0);
    EXPECT_EQ(snapshot.wiredBytes, 5000 * KiB) << "absent lines count 0";
    EXPECT_EQ(snapshot.pageSize, 4096);
}

TEST(MemorySnapshot, AMissingOrUnreadableLineNamesIt) {
    for (const char* line : {"MemFree", "Active", "Inactive", "SwapTotal", "SwapFree"}) {
        SCOPED_TRACE(line);
        std::string text;
        std::string prefix = std::string(line) + ":";
        for (std::size_t start = 0; start < meminfoWithSwap.size();) {
            auto end = meminfoWithSwap.find('\n', start) + 1;
            auto current = meminfoWithSwap.substr(start, end - start);
            if (!current.starts_with(prefix)) {
                text += current;
            }
            start = end;
        }
        try {
            MemorySnapshot::fromTexts(text, &calmPressure, 4096);
            ADD_FAILURE() << "no error";
        } catch (const MemorySnapshotError& error) {
            EXPECT_EQ(error, MemorySnapshotError::sysctlFailed(line, EINVAL));
        }
    }
    try {
        MemorySnapshot::fromTexts("MemFree: lots\n", nullptr, 4096);
        ADD_FAILURE() << "no error";
    } catch (const MemorySnapshotError& error) {
        EXPECT_EQ(error, MemorySnapshotError::sysctlFailed("MemFree", EINVAL));
    }
}

TEST(MemorySnapshot, UnreadableMeminfoIsAStatisticsFailure) {
    TemporaryFolder proc;
    try {
        MemorySnapshot::current(proc.path());
        ADD_FAILURE() << "no error";
    } catch (const MemorySnapshotError& error) {
        EXPECT_EQ(error, MemorySnapshotError::hostStatisticsFailed(ENOENT));
        EXPECT_EQ(error.description(), L("error.memory.statistics", ENOENT));
    }
    // Without the pressure file the level is unknown, and nothing fails.
    proc.write("meminfo", meminfoWithSwap);
    EXPECT_EQ(MemorySnapshot::current(proc.path()).pressure, MemoryPressure::unknown);
}

TEST(MemorySnapshot, PressureFromTheTenSecondAverages) {
    struct Case {
        std::string text;
        MemoryPressure expected;
    };
    const std::vector<Case> cases = {
        {calmPressure, MemoryPressure::normal},
        {pressure("9.99", "0.00"), MemoryPressure::normal},
        {pressure("10.00", "0.00"), MemoryPressure::warning},
        {pressure("55.5", "9.99"), MemoryPressure::warning},
        {pressure("10.00", "10.00"), MemoryPressure::critical},
        {pressure("0.00", "10.00"), MemoryPressure::critical},
        {pressure("100.00", "99.99"), MemoryPressure::critical},
        {"", MemoryPressure::unknown},
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", MemoryPressure::unknown},
        {pressure("ten", "0.00"), MemoryPressure::unknown},
        {pressure("1.2.3", "0.00"), MemoryPressure::unknown},
        {pressure("-1.00", "0.00"), MemoryPressure::unknown},
        {"some avg60=0.00\nfull avg60=0.00\n", MemoryPressure::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemorySnapshot::pressureLevel(c.text), c.expected);
    }
}

TEST(MemoryPressure, RawValuesAndLabels) {
    EXPECT_EQ(memoryPressure(1), MemoryPressure::normal);
    EXPECT_EQ(memoryPressure(2), MemoryPressure::warning);
    EXPECT_EQ(memoryPressure(4), MemoryPressure::critical);
    EXPECT_EQ(memoryPressure(-1), MemoryPressure::unknown);
    for (int value : {0, 3, 5, -2}) {
        EXPECT_EQ(memoryPressure(value), std::nullopt) << value;
    }
    EXPECT_EQ(rawValue(MemoryPressure::critical), 4);
    EXPECT_EQ(label(MemoryPressure::warning), L("memory.pressure.urgent"));
    EXPECT_EQ(label(MemoryPressure::warning), "Elevated");
    EXPECT_EQ(label(MemoryPressure::unknown), L("memory.pressure.unknown"));
}

TEST(MemorySnapshot, ErrorTexts) {
    EXPECT_EQ(MemorySnapshotError::sysctlFailed("MemFree", EINVAL).description(),
              "The memory figure MemFree could not be read (error " + std::to_string(EINVAL) + ").");
    EXPECT_EQ(MemorySnapshotError::sysctlSizeMismatch("vm.swapusage", 32, 16).description(),
              "The memory figure vm.swapusage had an unexpected size in bytes (expected 32, got 16).");
}

TEST(MemorySnapshot, ReadsThisMachine) {
    auto snapshot = MemorySnapshot::current();
    EXPECT_GT(snapshot.freeBytes, 0);
    EXPECT_GE(snapshot.swapTotalBytes, snapshot.swapUsedBytes);
}
