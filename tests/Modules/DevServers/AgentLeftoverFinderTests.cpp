#include "Modules/DevServers/AgentLeftoverFinder.h"
#include "Modules/DevServers/ProcessAdoption.h"
#include "Modules/DevServers/ProcessFixtures.h"
#include "TestSupport/FakeProcfs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace duruzivoza {
namespace {

using test::childOf;
using test::process;
using Reason = AgentLeftover::Reason;

using test::hours;
using test::minutes;
using test::ownPID;

// An argument area: each argument followed by a NUL.
std::string nul(std::initializer_list<std::string_view> arguments) {
    std::string area;
    for (auto argument : arguments) {
        area += argument;
        area += '\0';
    }
    return area;
}

struct Scenario {
    std::vector<RunningProcess> processes;
    test::Launches launches;
    std::set<std::int32_t> listening;
    std::set<std::int32_t> adopters{1};

    std::vector<AgentLeftover> leftovers() const {
        return AgentLeftoverFinder(
                   processes, launches,
                   [this](std::int32_t pid) {
                       return listening.contains(pid) ? std::vector<std::uint16_t>{3000} : std::vector<std::uint16_t>{};
                   },
                   test::scanMoment(), ownPID, [this](std::int32_t parent) { return adopters.contains(parent); })
            .leftovers();
    }
};

const std::string chromeForTesting = "/home/u/.cache/ms-playwright/chromium-1091/chrome-linux/chrome";
const std::string systemChrome = "/opt/google/chrome/chrome";

// One root, judged alone.
TEST(AgentLeftoverFinderTests, Verdicts) {
    struct Case {
        const char* name;
        RunningProcess root;
        ProcessLaunch launch;
        bool listens = false;
        std::optional<Reason> reason;
        bool isBrowser = false;
    };
    const std::map<std::string, std::string> claudeEnvironment{{"CLAUDECODE", "1"}};
    const std::map<std::string, std::string> geminiEnvironment{{"GEMINI_CLI", "1"}};
    const std::vector<Case> cases{
        {"capture at 16 minutes",
         process(10, systemChrome, 16 * minutes),
         {{"chrome", "--headless", "--screenshot=a.png"}, {}},
         false,
         Reason::hungCapture,
         true},
        {"browser without capture at 16 minutes",
         process(10, systemChrome, 16 * minutes),
         {{"chrome", "--headless"}, {}},
         false,
         std::nullopt},
        {"browser without capture at 30 minutes",
         process(10, systemChrome, 30 * minutes),
         {{"chrome", "--headless"}, {}},
         false,
         Reason::driverEnded,
         true},
        {"browser subprocess",
         process(10, systemChrome, 2 * hours),
         {{"chrome", "--headless", "--type=renderer"}, {}},
         false,
         std::nullopt},
        {"downloaded browser without flags",
         process(10, chromeForTesting, 40 * minutes),
         {{"chrome"}, {}},
         false,
         Reason::driverEnded,
         true},
        {"throwaway profile",
         process(10, systemChrome, 40 * minutes),
         {{"chrome", "--user-data-dir=/tmp/puppeteer_dev_profile-x"}, {}},
         false,
         Reason::driverEnded,
         true},
        {"everyday browser",
         process(10, systemChrome, 40 * hours),
         {{"chrome", "--user-data-dir=/home/u/.config/c"}, {}},
         false,
         std::nullopt},
        {"MCP server still listening",
         process(10, "/usr/bin/node", 40 * minutes),
         {{"node", "/usr/lib/node_modules/@modelcontextprotocol/server-x/index.js"}, {}},
         true,
         std::nullopt},
        {"MCP server listening on nothing",
         process(10, "/usr/local/lib/node", 40 * minutes),
         {{"node", "/usr/lib/node_modules/@modelcontextprotocol/server-x/index.js"}, {}},
         false,
         Reason::clientGone},
        {"MCP server in /usr/bin is judged by its arguments",
         process(10, "/usr/bin/node", 40 * minutes),
         {{"node", "chrome-devtools-mcp"}, {}},
         false,
         Reason::clientGone},
        {"MCP server too young",
         process(10, "/usr/bin/node", 20 * minutes),
         {{"node", "x-mcp"}, {}},
         false,
         std::nullopt},
        {"print mode at 11 hours",
         process(10, "/home/u/.local/bin/claude", 11 * hours),
         {{"claude", "-p", "x"}, {}},
         false,
         std::nullopt},
        {"print mode at 12 hours",
         process(10, "/home/u/.local/bin/claude", 12 * hours),
         {{"claude", "-p", "x"}, {}},
         false,
         Reason::clientGone},
        {"print mode with a terminal",
         test::withTerminal(process(10, "/home/u/.local/bin/claude", 20 * hours)),
         {{"claude", "-p", "x"}, {}},
         false,
         std::nullopt},
        {"child of an agent without names at 11 hours",
         process(10, "/home/u/bin/helper", 11 * hours),
         {{"helper"}, geminiEnvironment},
         false,
         std::nullopt},
        {"child of an agent without names at 12 hours",
         process(10, "/home/u/bin/helper", 12 * hours),
         {{"helper"}, geminiEnvironment},
         false,
         Reason::ownerEnded},
        {"child of a finished Claude run at 30 minutes",
         process(10, "/home/u/bin/helper", 30 * minutes),
         {{"helper"}, claudeEnvironment},
         false,
         Reason::ownerEnded},
        {"unattributed process", process(10, "/home/u/bin/helper", 40 * hours), {{"helper"}, {}}, false, std::nullopt},
        {"system program",
         process(10, "/usr/bin/sleep", 40 * hours),
         {{"sleep"}, claudeEnvironment},
         false,
         std::nullopt},
        {"younger than 15 minutes",
         process(10, systemChrome, 14 * minutes),
         {{"chrome", "--headless", "--screenshot"}, {}},
         false,
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        Scenario scenario;
        scenario.processes = {testCase.root};
        scenario.launches.byPID[testCase.root.pid] = testCase.launch;
        if (testCase.listens) {
            scenario.listening.insert(testCase.root.pid);
        }
        auto found = scenario.leftovers();
        if (!testCase.reason) {
            EXPECT_TRUE(found.empty()) << testCase.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << testCase.name;
        EXPECT_EQ(found[0].reason, *testCase.reason) << testCase.name;
        EXPECT_EQ(found[0].isBrowser, testCase.isBrowser) << testCase.name;
    }
}

TEST(AgentLeftoverFinderTests, CandidateFilters) {
    const ProcessLaunch capture{{"chrome", "--headless", "--screenshot"}, {}};
    auto notAdopted = childOf(process(11, systemChrome, hours), 500);
    auto cannotSignal = process(12, systemChrome, hours);
    cannotSignal.canSignal = false;
    auto own = process(ownPID, systemChrome, hours);
    auto noStartDate = process(13, systemChrome, hours);
    noStartDate.startDate.reset();
    auto counted = process(14, systemChrome, hours);

    Scenario scenario;
    scenario.processes = {notAdopted, cannotSignal, own, noStartDate, counted};
    for (auto pid : {11, 12, ownPID, 13, 14}) {
        scenario.launches.byPID[pid] = capture;
    }
    auto found = scenario.leftovers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].root.pid, 14);
}

TEST(AgentLeftoverFinderTests, OrphansOfSubreapersCount) {
    const ProcessLaunch capture{{"chrome", "--headless", "--screenshot"}, {}};
    Scenario scenario;
    scenario.adopters = {1, 900};
    scenario.processes = {childOf(process(20, systemChrome, hours), 900),
                          childOf(process(21, systemChrome, hours), 901)};
    scenario.launches.byPID[20] = capture;
    scenario.launches.byPID[21] = capture;
    auto found = scenario.leftovers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].root.pid, 20);
}

TEST(AgentLeftoverFinderTests, AReusedOwnerPidMeansTheOwnerEnded) {
    const std::map<std::string, std::string> environment{{"CLAUDE_CODE_MESSAGING_SOCKET", "/tmp/claude-1000/300.sock"}};
    auto child = process(30, "/home/u/bin/helper", 40 * minutes);
    // The owner pid now belongs to a Claude process that started after the child.
    auto younger = childOf(process(300, "/home/u/.local/bin/claude", 10 * minutes), 200);
    younger.hasTerminal = true;
    auto older = younger;
    older.startTime = child.startTime - 1;

    Scenario reused;
    reused.processes = {child, younger};
    reused.launches.byPID[30] = {{"helper"}, environment};
    auto found = reused.leftovers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].reason, Reason::ownerEnded);
    ASSERT_TRUE(found[0].agent);
    EXPECT_EQ(found[0].agent->kind(), CodingAgent::Kind::claudeCode);

    Scenario running = reused;
    running.processes = {child, older};
    EXPECT_TRUE(running.leftovers().empty());
}

TEST(AgentLeftoverFinderTests, ARunningAgentKeepsItsChildren) {
    const std::map<std::string, std::string> environment{{"CODEX_THREAD_ID", "t"}};
    auto child = process(40, "/home/u/bin/helper", 40 * hours);
    Scenario scenario;
    scenario.launches.byPID[40] = {{"helper"}, environment};

    // A Codex run with a terminal, or one that is not itself an orphan.
    scenario.processes = {child, test::withTerminal(childOf(process(41, "/usr/local/bin/codex", hours), 1))};
    EXPECT_TRUE(scenario.leftovers().empty());
    scenario.processes = {child, childOf(process(41, "/usr/local/bin/codex.js", hours), 77)};
    EXPECT_TRUE(scenario.leftovers().empty());
    // An orphaned Codex run without a terminal does not count as running.
    scenario.processes = {child, process(41, "/usr/local/bin/codex", hours)};
    EXPECT_EQ(scenario.leftovers().size(), 2u);
}

TEST(AgentLeftoverFinderTests, FamiliesFootprintsAndOrder) {
    const ProcessLaunch capture{{"chrome", "--headless", "--screenshot"}, {}};
    Scenario scenario;
    scenario.processes = {
        process(50, systemChrome, hours, 100),
        process(60, systemChrome, hours, 500),
        childOf(process(61, "/opt/google/chrome/renderer", hours, 200), 60),
        childOf(process(62, "/opt/google/chrome/gpu", hours, std::nullopt), 61),
        process(70, systemChrome, hours, 700),
        process(80, systemChrome, hours, std::nullopt),
        process(90, systemChrome, hours, 700),
    };
    for (auto pid : {50, 60, 70, 80, 90}) {
        scenario.launches.byPID[pid] = capture;
    }
    auto found = scenario.leftovers();
    std::vector<std::int32_t> roots;
    for (const auto& leftover : found) {
        roots.push_back(leftover.root.pid);
    }
    // 60's family holds 700 as well and comes first among the equal ones.
    EXPECT_EQ(roots, (std::vector<std::int32_t>{60, 70, 90, 50, 80}));
    EXPECT_EQ(found[0].pids, (std::vector<std::int32_t>{60, 61, 62}));
    EXPECT_EQ(found[0].footprintBytes, 700);
    EXPECT_EQ(found[4].footprintBytes, 0);
}

TEST(AgentLeftoverFinderTests, Summary) {
    EXPECT_EQ(AgentLeftoverFinder::summary({"node"}), "");
    EXPECT_EQ(AgentLeftoverFinder::summary({}), "");
    EXPECT_EQ(AgentLeftoverFinder::summary({"node", "/opt/tools/server/index.js", "--port", "3000"}),
              "index.js --port 3000");
    std::string long_(70, 'a');
    std::string cutAtSixty(60, 'a');
    cutAtSixty.append("\u2026");
    EXPECT_EQ(AgentLeftoverFinder::summary({"x", long_}), cutAtSixty);
    EXPECT_EQ(AgentLeftoverFinder::summary({"x", std::string(60, 'a')}), std::string(60, 'a'));
    // Characters, not bytes.
    std::string wide;
    for (int index = 0; index < 61; ++index) {
        wide += "\u00e7";
    }
    auto cut = AgentLeftoverFinder::summary({"x", wide});
    EXPECT_EQ(cut, wide.substr(0, 120) + "\u2026");
}

TEST(AgentLeftoverFinderTests, ClaudeOwnerPid) {
    using Environment = std::map<std::string, std::string>;
    EXPECT_EQ(AgentLeftoverFinder::claudeOwnerPID(Environment{{"CLAUDE_CODE_MESSAGING_SOCKET", "/t/123.sock"}}), 123);
    EXPECT_FALSE(AgentLeftoverFinder::claudeOwnerPID(Environment{{"CLAUDE_CODE_MESSAGING_SOCKET", "/t/.sock"}}));
    EXPECT_FALSE(AgentLeftoverFinder::claudeOwnerPID(Environment{{"CLAUDE_CODE_MESSAGING_SOCKET", "/t/12a.sock"}}));
    EXPECT_FALSE(AgentLeftoverFinder::claudeOwnerPID(Environment{{"CLAUDE_CODE_MESSAGING_SOCKET", "/t/12"}}));
    EXPECT_FALSE(AgentLeftoverFinder::claudeOwnerPID(Environment{}));
}

// The live adoption test over a fake process tree.
TEST(ProcessAdoptionTests, SubreapersAndNamespaceInits) {
    test::FakeProcfs procfs;
    procfs.add(test::FakeProcess(1).withExecutable("/usr/lib/systemd/systemd").withCmdline(nul({"/sbin/init"})));
    procfs.add(test::FakeProcess(900)
                   .withExecutable("/usr/lib/systemd/systemd")
                   .withCmdline(nul({"/usr/lib/systemd/systemd", "--user"})));
    procfs.add(test::FakeProcess(901)
                   .withExecutable("/usr/lib/systemd/systemd")
                   .withCmdline(nul({"/usr/lib/systemd/systemd", "--system"})));
    procfs.add(test::FakeProcess(902).withExecutable("/usr/bin/tini").withCmdline(nul({"tini"})));
    procfs.add(test::FakeProcess(903).withExecutable("/usr/bin/bash").withCmdline(nul({"bash"})));
    std::ofstream(procfs.root() / "902" / "status") << "Name:\ttini\nNSpid:\t902\t1\nUid:\t0\n";
    std::ofstream(procfs.root() / "903" / "status") << "Name:\tbash\nNSpid:\t903\t7\n";

    ProcessAdoption adoption(procfs.list());
    EXPECT_TRUE(adoption.isAdoptedBy(1));
    EXPECT_TRUE(adoption.isAdoptedBy(900));
    EXPECT_FALSE(adoption.isAdoptedBy(901));
    EXPECT_TRUE(adoption.isAdoptedBy(902));
    EXPECT_FALSE(adoption.isAdoptedBy(903));
    EXPECT_FALSE(adoption.isAdoptedBy(904));
    EXPECT_FALSE(adoption.isAdoptedBy(0));

    // And through the finder, on processes read from the same tree.
    procfs.setBootTime(1'700'000'000);
    procfs.add(test::FakeProcess(910)
                   .withParent(900)
                   .withExecutable("/opt/google/chrome/chrome")
                   .withStartTime(100)
                   .withCmdline(nul({"chrome", "--headless", "--screenshot"})));
    procfs.add(test::FakeProcess(911)
                   .withParent(902)
                   .withExecutable("/opt/google/chrome/chrome")
                   .withStartTime(100)
                   .withCmdline(nul({"chrome", "--headless", "--screenshot"})));
    procfs.add(test::FakeProcess(912)
                   .withParent(903)
                   .withExecutable("/opt/google/chrome/chrome")
                   .withStartTime(100)
                   .withCmdline(nul({"chrome", "--headless", "--screenshot"})));
    procfs.probe().signalable = {910, 911, 912};
    auto list = procfs.list();
    AgentLeftoverFinder finder(
        list.snapshot(), [&](std::int32_t pid) { return list.launch(pid); },
        [](std::int32_t) { return std::vector<std::uint16_t>{}; },
        AgentLeftoverFinder::Date(std::chrono::seconds(1'700'100'000)), ownPID, adoption.test());
    std::vector<std::int32_t> roots;
    for (const auto& leftover : finder.leftovers()) {
        roots.push_back(leftover.root.pid);
    }
    EXPECT_EQ(roots, (std::vector<std::int32_t>{910, 911}));
}

} // namespace
} // namespace duruzivoza
