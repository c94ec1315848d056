#include "Platform/ProcessProbe.h"
#include "Services/AITools/LiveProcesses.h"
#include "Services/Processes/ProcessList.h"
#include "TestSupport/FakeProcfs.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

RunningProcess process(std::int32_t pid, std::string name, std::string path, std::int64_t startSeconds) {
    RunningProcess result(pid, std::move(name), std::move(path), std::nullopt, 0, false, false, 1);
    result.startDate = Clock::time_point(std::chrono::seconds(startSeconds));
    return result;
}

} // namespace

TEST(LiveProcesses, SessionsByNameAndVersionsPath) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<CodingAgent::Kind> agent;
    };
    const Case cases[] = {
        {"claude", "", CodingAgent::Kind::claudeCode},
        {"ClAuDe", "", CodingAgent::Kind::claudeCode},
        {"claude.exe", "", CodingAgent::Kind::claudeCode},
        {"claude-helper", "", std::nullopt},
        {"node", "/home/u/.local/share/claude/versions/1.0.9/node", CodingAgent::Kind::claudeCode},
        {"cursor-agent", "", CodingAgent::Kind::cursor},
        {"codex", "", CodingAgent::Kind::codex},
        {"gemini", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto live = LiveProcesses::of({process(10, c.name, c.path, 100)});
        if (c.agent) {
            ASSERT_EQ(live.sessions.size(), 1u) << c.name;
            EXPECT_EQ(live.sessions[0].agent, CodingAgent(*c.agent)) << c.name;
        } else {
            EXPECT_TRUE(live.sessions.empty()) << c.name;
        }
    }
}

TEST(LiveProcesses, ExecutablesAndOldestSession) {
    test::TemporaryFolder folder;
    auto real = folder.write("opt/tool-1.2/bin/tool", "x");
    fs::create_symlink(real, folder / "tool-link");
    auto live =
        LiveProcesses::of({process(1, "tool", (folder / "tool-link").string(), 300), process(2, "claude", "", 200),
                           process(3, "claude", "/x/claude", 100), process(4, "codex", "/x/codex", 500)});
    EXPECT_EQ(live.executables, (std::set<std::string>{fs::canonical(real).string(), "/x/claude", "/x/codex"}));
    ASSERT_EQ(live.sessions.size(), 3u);
    EXPECT_EQ(live.oldestSession(CodingAgent::Kind::claudeCode), Clock::time_point(std::chrono::seconds(100)));
    EXPECT_EQ(live.oldestSession(CodingAgent::Kind::codex), Clock::time_point(std::chrono::seconds(500)));
    EXPECT_FALSE(live.oldestSession(CodingAgent::Kind::cursor));
    EXPECT_FALSE(live.oldestSession(CodingAgent::other("claude")));
    EXPECT_TRUE(LiveProcesses::idle().executables.empty());
}

TEST(LiveProcesses, ReadFromTheProcessTable) {
    test::FakeProcfs procfs;
    procfs.setBootTime(1'000'000);
    procfs.add(test::FakeProcess(42).withCommand("claude").withExecutable("/opt/claude/bin/claude").withStartTime(500));
    auto live = LiveProcesses::current(procfs.list());
    ASSERT_TRUE(live);
    ASSERT_EQ(live->sessions.size(), 1u);
    EXPECT_EQ(live->sessions[0].startedAt, Clock::time_point(std::chrono::seconds(1'000'005)));
}

TEST(LiveProcesses, AnUnreadableTableGivesNoSnapshotAndOneLogLine) {
    test::LogCapture capture;
    auto live = LiveProcesses::current(ProcessList("/nonexistent/proc-for-test", ProcessProbe::live()));
    EXPECT_FALSE(live);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "measurement");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_TRUE(entries[0].message.starts_with("could not read running processes: "));
}
