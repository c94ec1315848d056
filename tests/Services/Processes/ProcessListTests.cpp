#include "Services/Processes/ProcessList.h"
#include "Support/Localization.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/FakeProcfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

using namespace duruzivoza;
using duruzivoza::test::FakeProcess;
using duruzivoza::test::FakeProcfs;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

const RunningProcess* listedProcessWithPID(const std::vector<RunningProcess>& processes, std::int32_t pid) {
    auto found = std::find_if(processes.begin(), processes.end(),
                              [pid](const RunningProcess& process) { return process.pid == pid; });
    return found == processes.end() ? nullptr : &*found;
}

std::vector<std::int32_t> pidsOf(const auto& nodes) {
    std::vector<std::int32_t> pids;
    for (const auto& node : nodes) {
        pids.push_back(node.pid);
    }
    return pids;
}

} // namespace

// A table is made with the probe it asks: none is no table.
TEST(ProcessList, WithoutAProbeItIsNotMade) { EXPECT_THROW(ProcessList("/proc", nullptr), std::invalid_argument); }

// The raw table and an executable's path ask no probe: read by the procfs
// folder alone they are what the table made over it reads.
TEST(ProcessList, TheRawTableAndPathsReadByFolderAreTheTables) {
    FakeProcfs procfs;
    procfs.add(FakeProcess(7).withExecutable("/usr/bin/editor"));
    procfs.add(FakeProcess(9));
    const auto list = procfs.list();
    EXPECT_EQ(ProcessList::processTable(procfs.root()), list.processTable());
    EXPECT_EQ(pidsOf(ProcessList::processTable(procfs.root())), (std::vector<std::int32_t>{7, 9}));
    for (const std::int32_t pid : {7, 9, 11}) {
        EXPECT_EQ(ProcessList::resolvePath(procfs.root(), pid), list.resolvePath(pid)) << pid;
    }
    EXPECT_EQ(ProcessList::resolvePath(procfs.root(), 7), "/usr/bin/editor");
}

TEST(ProcessListSnapshot, ReadsEveryProcessAboveZeroInPidOrder) {
    FakeProcfs procfs;
    procfs.setBootTime(1'700'000'000);
    procfs.add(FakeProcess(0).withParent(0).withCommand("swapper"));
    procfs.add(FakeProcess(1000).withParent(1).withExecutable("/usr/bin/late"));
    procfs.add(FakeProcess(99).withParent(1).withExecutable("/usr/bin/early").withStartTime(250));
    procfs.add(FakeProcess(1).withParent(0).withCommand("systemd").withExecutable("/usr/lib/systemd/systemd"));
    // Entries that are no process of the table.
    procfs.folder().folder("proc/self");
    procfs.folder().folder("proc/0042");
    procfs.folder().write("proc/77/stat", "77 (broken");
    procfs.probe().signalable = {99};

    auto snapshot = procfs.list().snapshot();
    EXPECT_THAT(pidsOf(snapshot), ElementsAre(1, 99, 1000));
    EXPECT_THAT(pidsOf(procfs.list().identities()), ElementsAre(1, 99, 1000));

    const auto* early = listedProcessWithPID(snapshot, 99);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->path, "/usr/bin/early");
    EXPECT_EQ(early->name, "early");
    EXPECT_EQ(early->parentPID, 1);
    EXPECT_EQ(early->responsiblePID, 99);
    EXPECT_EQ(early->startTime, 250u);
    EXPECT_TRUE(early->canSignal);
    EXPECT_FALSE(early->hasTerminal);
    EXPECT_FALSE(early->executableUnreadable);
    // Boot time plus 250 ticks at 100 ticks per second.
    ASSERT_TRUE(early->startDate.has_value());
    EXPECT_EQ(*early->startDate, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
                                     std::chrono::milliseconds(2500));
    EXPECT_FALSE(listedProcessWithPID(snapshot, 1)->canSignal);
}

TEST(ProcessListSnapshot, CommandNamesWithSpacesAndParenthesesEndAtTheLastParenthesis) {
    FakeProcfs procfs;
    procfs.add(FakeProcess(42).withParent(7).withCommand("my (odd) x) y").withStartTime(123456).withTerminal(34816));

    auto snapshot = procfs.list().snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].name, "my (odd) x) y");
    EXPECT_EQ(snapshot[0].parentPID, 7);
    EXPECT_EQ(snapshot[0].startTime, 123456u);
    EXPECT_TRUE(snapshot[0].hasTerminal);
    // No boot time in this tree: the date is unknown, the identity is not.
    EXPECT_FALSE(snapshot[0].startDate.has_value());
}

TEST(ProcessListSnapshot, AProcessWithoutReadableExecutableIsNamedByItsCommand) {
    FakeProcfs procfs;
    procfs.add(FakeProcess(5).withCommand("kworker/0:1"));
    auto snapshot = procfs.list().snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].path, "");
    EXPECT_EQ(snapshot[0].name, "kworker/0:1");
    // A missing link is a process without executable, not an unreadable one.
    EXPECT_FALSE(snapshot[0].executableUnreadable);
    EXPECT_EQ(procfs.list().resolvePath(5), "");
}

TEST(ProcessListSnapshot, TheDeletedMarkOfARemovedExecutableIsDropped) {
    FakeProcfs procfs;
    procfs.add(FakeProcess(8).withExecutable("/opt/tool/bin/tool (deleted)"));
    EXPECT_EQ(procfs.list().resolvePath(8), "/opt/tool/bin/tool");
    EXPECT_EQ(procfs.list().snapshot()[0].name, "tool");
    EXPECT_EQ(procfs.list().resolvePath(9), "");
}

TEST(ProcessListSnapshot, FootprintIsPrivateResidentMemory) {
    FakeProcfs procfs;
    // smaps_rollup: private clean + private dirty.
    procfs.add(FakeProcess(10)
                   .withSmapsRollup("55d0-7ffd ---p 00000000 00:00 0  [rollup]\nRss:  900 kB\nPss:  500 kB\n"
                                    "Shared_Clean:  300 kB\nPrivate_Clean:   40 kB\nPrivate_Dirty:  160 kB\n")
                   .withStatm("1000 500 100 1 0 400 0\n"));
    // Without smaps_rollup: resident minus shared pages of statm.
    procfs.add(FakeProcess(11).withStatm("1000 500 100 1 0 400 0\n"));
    // An empty rollup (kernel thread) falls back too.
    procfs.add(FakeProcess(12).withSmapsRollup("").withStatm("0 0 0 0 0 0 0\n"));
    // Nothing readable: no footprint at all.
    procfs.add(FakeProcess(13));

    auto snapshot = procfs.list().snapshot(ProcessList::Footprints::privateMemory);
    EXPECT_EQ(listedProcessWithPID(snapshot, 10)->footprintBytes, std::optional<std::int64_t>(200 * 1024));
    EXPECT_EQ(listedProcessWithPID(snapshot, 11)->footprintBytes, std::optional<std::int64_t>(400 * 4096));
    EXPECT_EQ(listedProcessWithPID(snapshot, 12)->footprintBytes, std::optional<std::int64_t>(0));
    EXPECT_EQ(listedProcessWithPID(snapshot, 13)->footprintBytes, std::nullopt);

    // The reader of a plain snapshot's processes gives the same figures.
    const auto list = procfs.list();
    const auto plain = list.snapshot();
    auto read = list.privateMemoryReader();
    for (std::int32_t pid : {10, 11, 12, 13}) {
        EXPECT_EQ(listedProcessWithPID(plain, pid)->footprintBytes, std::nullopt) << pid;
        EXPECT_EQ(read(*listedProcessWithPID(plain, pid)), listedProcessWithPID(snapshot, pid)->footprintBytes) << pid;
    }
}

TEST(ProcessListSnapshot, APlainSnapshotCarriesABoundOfEachFootprint) {
    FakeProcfs procfs;
    // The fake stat line says 100 resident pages; one processor lets the
    // kernel's count lag by at most 32 pages.
    procfs.add(FakeProcess(10).withStatm("1000 100 10 1 0 40 0\n"));
    procfs.folder().write("proc/11/stat", "11 (short) S 1 11 11 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 1000\n");
    procfs.folder().write("proc/12/stat", "12 (odd) S 1 12 12 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 1000 10 -5\n");
    auto snapshot = procfs.list().snapshot();
    ASSERT_NE(listedProcessWithPID(snapshot, 10), nullptr);
    EXPECT_EQ(listedProcessWithPID(snapshot, 10)->footprintBoundBytes, std::optional<std::int64_t>((100 + 32) * 4096));
    EXPECT_EQ(listedProcessWithPID(snapshot, 10)->footprintBytes, std::nullopt);
    // A line that stops before the resident count, or a negative count: no bound.
    ASSERT_NE(listedProcessWithPID(snapshot, 11), nullptr);
    EXPECT_EQ(listedProcessWithPID(snapshot, 11)->footprintBoundBytes, std::nullopt);
    ASSERT_NE(listedProcessWithPID(snapshot, 12), nullptr);
    EXPECT_EQ(listedProcessWithPID(snapshot, 12)->footprintBoundBytes, std::nullopt);

    // Eight processors: batches of 32 pages each, 256 pages in all.
    procfs.probe().processors = 8;
    EXPECT_EQ(listedProcessWithPID(procfs.list().snapshot(), 10)->footprintBoundBytes,
              std::optional<std::int64_t>((100 + 256) * 4096));
    // Forty: batches of 80 pages.
    procfs.probe().processors = 40;
    EXPECT_EQ(listedProcessWithPID(procfs.list().snapshot(), 10)->footprintBoundBytes,
              std::optional<std::int64_t>((100 + 3200) * 4096));
}

TEST(ProcessListSnapshot, PrivateMemoryIsReadOnlyForTheProcessThatWasListed) {
    FakeProcfs procfs;
    const std::string rollup = "55d0-7ffd ---p 00000000 00:00 0  [rollup]\nPrivate_Clean: 4 kB\nPrivate_Dirty: 6 kB\n";
    procfs.add(FakeProcess(10).withSmapsRollup(rollup).withStartTime(500));
    const auto list = procfs.list();
    auto listed = *listedProcessWithPID(list.snapshot(), 10);
    auto read = list.privateMemoryReader();
    EXPECT_EQ(read(listed), std::optional<std::int64_t>(10 * 1024));
    EXPECT_EQ(list.privateMemory(listed), std::optional<std::int64_t>(10 * 1024));

    // The pid now names a process that started later.
    auto replaced = listed;
    replaced.startTime = 499;
    EXPECT_EQ(read(replaced), std::nullopt);
    // Gone, or never a process.
    auto gone = listed;
    gone.pid = 11;
    EXPECT_EQ(read(gone), std::nullopt);
    gone.pid = 0;
    EXPECT_EQ(read(gone), std::nullopt);
    // The reader still answers afterwards.
    EXPECT_EQ(read(listed), std::optional<std::int64_t>(10 * 1024));
}

TEST(ProcessListSnapshot, FiguresThatCannotBeRightLeaveTheFigureAbsent) {
    const std::string rollupHead = "55d0-7ffd ---p 00000000 00:00 0  [rollup]\n";
    struct Case {
        const char* name;
        std::optional<std::string> smapsRollup;
        std::optional<std::string> statm;
    };
    const Case cases[] = {
        {"huge private clean", rollupHead + "Private_Clean: 9223372036854775807 kB\nPrivate_Dirty: 1 kB\n", {}},
        {"sum overflows", rollupHead + "Private_Clean: 9223372036854775000 kB\nPrivate_Dirty: 9000 kB\n", {}},
        {"negative dirty", rollupHead + "Private_Clean: 40 kB\nPrivate_Dirty: -160 kB\n", {}},
        {"huge resident", {}, "1000 9223372036854775807 0 1 0 400 0\n"},
        {"negative statm", {}, "1000 -500 -900 1 0 400 0\n"},
    };
    for (const auto& c : cases) {
        FakeProcfs procfs;
        FakeProcess process(10);
        if (c.smapsRollup) {
            process.withSmapsRollup(*c.smapsRollup);
        }
        if (c.statm) {
            process.withStatm(*c.statm);
        }
        procfs.add(process);
        auto snapshot = procfs.list().snapshot(ProcessList::Footprints::privateMemory);
        ASSERT_NE(listedProcessWithPID(snapshot, 10), nullptr) << c.name;
        EXPECT_EQ(listedProcessWithPID(snapshot, 10)->footprintBytes, std::nullopt) << c.name;
    }

    // A boot time or start time too large for a moment: no start date.
    for (auto [boot, start] : {std::pair<std::int64_t, std::uint64_t>{9223372036854775807, 1000},
                               {1'700'000'000, 18446744073709551615u},
                               {-5, 1000}}) {
        FakeProcfs procfs;
        procfs.setBootTime(boot);
        procfs.add(FakeProcess(10).withStartTime(start));
        auto snapshot = procfs.list().snapshot();
        ASSERT_NE(listedProcessWithPID(snapshot, 10), nullptr) << boot << " " << start;
        EXPECT_EQ(listedProcessWithPID(snapshot, 10)->startDate, std::nullopt) << boot << " " << start;
    }
}

TEST(ProcessListSnapshot, AnUnlistableTableFailsWithTheProcessListError) {
    FakeProcfs procfs;
    ProcessList list(procfs.root() / "missing", std::make_shared<test::FakeProcessProbe>());
    test::expectThrows<ProcessListError>([&] { list.snapshot(); },
                                         [&](const ProcessListError& error) {
                                             EXPECT_EQ(error.errorNumber(), ENOENT);
                                             EXPECT_EQ(error.description(), L("error.process_list", ENOENT));
                                         });
    EXPECT_THROW(list.identities(), ProcessListError);
    EXPECT_THROW(list.processTable(), ProcessListError);
    // The launch reader never fails.
    EXPECT_EQ(list.launch(1), ProcessLaunch{});
}

TEST(ProcessListLaunch, ReadsArgumentsAndOnlyTheCodingAgentVariables) {
    FakeProcfs procfs;
    using namespace std::string_literals;
    procfs.add(FakeProcess(30)
                   .withCmdline("node\0/x/cli.js\0"s)
                   .withEnviron("AI_AGENT=first\0NOEQUALS\0CLAUDE_CODE_MESSAGING_SOCKET=x=y\0HOME=/home/u\0"
                                "API_TOKEN=secret\0AI_AGENT=amp_cli\0\0CODEX_CI=1\0"s));

    auto launch = procfs.list().launch(30);
    EXPECT_THAT(launch.arguments, ElementsAre("node", "/x/cli.js"));
    // NOEQUALS is skipped, the value keeps its later "=", a later duplicate
    // wins, reading stops at the empty entry, and variables the agent rules do
    // not read (HOME, API_TOKEN) are not kept at all.
    EXPECT_THAT(launch.environment,
                ElementsAre(Pair("AI_AGENT", "amp_cli"), Pair("CLAUDE_CODE_MESSAGING_SOCKET", "x=y")));
}

TEST(ProcessListLaunch, EdgeCasesOfTheArgumentArea) {
    using namespace std::string_literals;
    FakeProcfs procfs;
    procfs.add(FakeProcess(31).withCmdline("a\0\0b\0"s));
    procfs.add(FakeProcess(32).withCmdline("bad\xff\xfe\0ok\0"s));
    procfs.add(FakeProcess(33).withCmdline(""s).withEnviron("CLAUDECODE=1\0"s));
    procfs.add(FakeProcess(34).withCmdline("title without terminator"s));

    auto list = procfs.list();
    // An empty argument counts.
    EXPECT_THAT(list.launch(31).arguments, ElementsAre("a", "", "b"));
    EXPECT_TRUE(list.launch(31).environment.empty());
    // Invalid UTF-8 becomes replacement characters.
    EXPECT_THAT(list.launch(32).arguments, ElementsAre("bad\xEF\xBF\xBD\xEF\xBF\xBD", "ok"));
    // No argument area (kernel thread, zombie): nothing at all.
    EXPECT_EQ(list.launch(33), ProcessLaunch{});
    EXPECT_THAT(list.launch(34).arguments, ElementsAre("title without terminator"));
    // A vanished process.
    EXPECT_EQ(list.launch(35), ProcessLaunch{});
}

TEST(ProcessListTree, DescendantsAreDepthFirstWithLaterSiblingsFirst) {
    std::vector<ProcessIdentity> nodes = {{10, 1, 0}, {11, 1, 0}, {20, 10, 0}, {30, 2, 0}};
    auto children = ProcessList::children(nodes);
    EXPECT_THAT(pidsOf(children[1]), ElementsAre(10, 11));
    EXPECT_THAT(pidsOf(ProcessList::descendants(1, children)), ElementsAre(11, 10, 20));
    EXPECT_THAT(pidsOf(ProcessList::descendants(1, nodes)), ElementsAre(11, 10, 20));
    EXPECT_TRUE(ProcessList::descendants(99, nodes).empty());
}

TEST(ProcessListTree, AParentLoopFromAReusedPidEnds) {
    // Read one file at a time, the table can hold a loop: a pid reused while it
    // is read may name a parent that names it back.
    std::vector<RunningProcess> nodes = {RunningProcess(5, "a", "", {}, 0, false, false, 6),
                                         RunningProcess(6, "b", "", {}, 0, false, false, 5),
                                         RunningProcess(7, "c", "", {}, 0, false, false, 6)};
    EXPECT_THAT(pidsOf(ProcessList::descendants(5, nodes)), ElementsAre(6, 7));
    EXPECT_THAT(pidsOf(ProcessList::descendants(6, nodes)), ElementsAre(7, 5));
}

TEST(ProcessListEntry, OneProcessIdentityAndRealUser) {
    FakeProcfs procfs;
    auto folder = procfs.add(FakeProcess(42).withParent(7).withStartTime(4242));
    procfs.add(FakeProcess(43));
    procfs.add(FakeProcess(44));
    procfs.add(FakeProcess(45));
    auto writeStatus = [](const std::filesystem::path& path, std::string_view text) {
        std::ofstream(path / "status") << text;
    };
    writeStatus(folder, "Name:\tproc\nState:\tS (sleeping)\nUid:\t1000\t0\t0\t0\nGid:\t100\t100\t100\t100\n");
    writeStatus(procfs.root() / "43", "Uid: 65534 65534 65534 65534");
    writeStatus(procfs.root() / "44", "Name:\tproc\nUid:\n");
    writeStatus(procfs.root() / "45", "Name:\tproc\nUid:\t-1\t0\t0\t0\n");

    auto list = procfs.list();
    EXPECT_EQ(list.identity(42), (ProcessIdentity{42, 7, 4242}));
    EXPECT_EQ(list.identity(99), std::nullopt);
    EXPECT_EQ(list.identity(0), std::nullopt);
    EXPECT_EQ(list.realUserID(42), 1000u);
    EXPECT_EQ(list.realUserID(43), 65534u);
    EXPECT_EQ(list.realUserID(44), std::nullopt);
    EXPECT_EQ(list.realUserID(45), std::nullopt);
    EXPECT_EQ(list.realUserID(99), std::nullopt);
    EXPECT_EQ(list.realUserID(-1), std::nullopt);
}
