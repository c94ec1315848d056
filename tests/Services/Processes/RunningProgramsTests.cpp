#include "Services/Processes/RunningPrograms.h"
#include "TestSupport/FakeProcfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::FakeProcess;
using duruzivoza::test::FakeProcfs;
using ::testing::ElementsAre;

namespace {

std::vector<std::int32_t> pidsOf(const std::vector<RunningProcess>& processes) {
    std::vector<std::int32_t> pids;
    for (const auto& process : processes) {
        pids.push_back(process.pid);
    }
    return pids;
}

} // namespace

TEST(RunningPrograms, MatchesTheFolderAndWhatLiesBelowItWithLinksResolved) {
    FakeProcfs procfs;
    const auto& folder = procfs.folder();
    auto tool = folder.write("Tools/Foo/bin/foo", "#!");
    folder.write("Tools/FooBar/bar", "#!");
    std::filesystem::create_symlink(folder / "Tools/Foo", folder / "FooLink");

    procfs.add(FakeProcess(10).withCommand("foo").withExecutable(tool.string()));
    // Started through a link into the folder (a path the kernel did not resolve).
    procfs.add(FakeProcess(11).withCommand("foo").withExecutable((folder / "FooLink/bin/foo").string()));
    // A neighbouring folder whose name only begins like the folder's.
    procfs.add(FakeProcess(12).withCommand("bar").withExecutable((folder / "Tools/FooBar/bar").string()));
    // A process whose executable cannot be read is never matched, even when
    // its command name says it is the program.
    procfs.add(FakeProcess(13).withCommand("foo"));

    RunningPrograms programs(procfs.list());
    auto found = programs.processes(folder / "Tools/Foo");
    ASSERT_TRUE(found.has_value());
    EXPECT_THAT(pidsOf(*found), ElementsAre(10, 11));
    // The folder itself given through the link, with a trailing slash.
    EXPECT_THAT(pidsOf(*programs.processes(folder.path().string() + "/FooLink/")), ElementsAre(10, 11));
    // An executable equal to the folder counts.
    EXPECT_THAT(pidsOf(*programs.processes(tool)), ElementsAre(10, 11));

    EXPECT_EQ(programs.status(folder / "Tools/Foo"), RunningStatus::running("foo"));
    EXPECT_TRUE(programs.isRunning(folder / "Tools/Foo"));
    EXPECT_EQ(programs.status(folder / "Elsewhere"), RunningStatus::notRunning());
    EXPECT_FALSE(programs.isRunning(folder / "Elsewhere"));
}

TEST(RunningPrograms, AnUnreadableTableOrExecutableIsNeverNotRunning) {
    FakeProcfs procfs;
    RunningPrograms unreadable(ProcessList(procfs.root() / "missing", std::make_shared<test::FakeProcessProbe>()));
    EXPECT_EQ(unreadable.processes("/opt/tool"), std::nullopt);
    EXPECT_EQ(unreadable.status("/opt/tool"), RunningStatus::unknown());
    EXPECT_TRUE(unreadable.isRunning("/opt/tool"));

    // Another user's process: its executable link could not be followed.
    RunningProcess hidden(40, "daemon", "", {}, 0, false, false, 1);
    hidden.executableUnreadable = true;
    RunningProcess other(41, "tool", "/nonexistent-deruzev/bin/tool", {}, 0, true, false, 1);
    std::vector<RunningProcess> snapshot = {other, hidden};
    EXPECT_TRUE(RunningPrograms::processes("/opt/tool", snapshot).empty());
    EXPECT_EQ(RunningPrograms::status("/opt/tool", snapshot), RunningStatus::unknown());
    // A match still answers running.
    EXPECT_EQ(RunningPrograms::status("/nonexistent-deruzev", snapshot), RunningStatus::running("tool"));
    EXPECT_EQ(RunningPrograms::status("/opt/tool", {other}), RunningStatus::notRunning());
}

TEST(RunningPrograms, NewUserAnUndumpableProcessMightRunAProgramFileOnlyUnderItsName) {
    FakeProcfs procfs;
    const auto& folder = procfs.folder();
    const auto program = folder.write("opt/frob/frobnicator-program", "#!");
    std::filesystem::create_directories(folder / "usr/bin");
    std::filesystem::create_symlink(program, folder / "usr/bin/frob");
    const auto undumpable = [](std::string command) {
        RunningProcess process(30, std::move(command), "", {}, 0, true, false, 1);
        process.executableUnreadable = true;
        return process;
    };
    struct Case {
        const char* name;
        std::string command;
        std::filesystem::path target;
        RunningStatus status;
    };
    const std::vector<Case> cases{
        // The session's key agent cannot be the program.
        {"another name", "ssh-agent", folder / "usr/bin/frob", RunningStatus::notRunning()},
        // Started through the link, or as the file it leads to (cut to 15 bytes).
        {"the link's name", "frob", folder / "usr/bin/frob", RunningStatus::unknown()},
        {"the file's name, cut", "frobnicator-pro", folder / "usr/bin/frob", RunningStatus::unknown()},
        // Anything may run from a folder, or from a place that is not there.
        {"a folder", "ssh-agent", folder / "opt/frob", RunningStatus::unknown()},
        {"a missing program", "ssh-agent", folder / "usr/bin/missing", RunningStatus::unknown()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunningPrograms::status(c.target, {undumpable(c.command)}), c.status) << c.name;
    }
}
