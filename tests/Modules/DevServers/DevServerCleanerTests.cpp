#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/DevServers/ProcessFixtures.h"
#include "Services/Processes/ProcessListError.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace duruzivoza {
namespace {

using test::process;

using test::hours;
using test::minutes;
using test::ownPID;

struct Fixture {
    std::vector<RunningProcess> processes;
    test::Launches launches;
    std::map<std::int32_t, std::vector<std::uint16_t>> ports;
    bool unreadable = false;
    std::set<std::int32_t> othersProcesses;
    // Private memory of processes whose figure the table left to be read,
    // and the pids it was read for.
    std::map<std::int32_t, std::int64_t> privateOf;
    std::shared_ptr<std::vector<std::int32_t>> read = std::make_shared<std::vector<std::int32_t>>();

    DevServerCleaner cleaner() const {
        DevServerCleaner::Readers readers;
        readers.readProcesses = [this]() -> std::vector<RunningProcess> {
            if (unreadable) {
                throw ProcessListError::sysctlFailed(EACCES);
            }
            return processes;
        };
        readers.listeningPorts = [this](std::int32_t pid) {
            auto found = ports.find(pid);
            return found == ports.end() ? std::vector<std::uint16_t>{} : found->second;
        };
        readers.readLaunch = launches;
        readers.now = [] { return test::scanMoment(); };
        readers.ownPID = ownPID;
        readers.adopted = [](std::int32_t parent) { return parent == 1; };
        readers.belongsToUser = [this](std::int32_t pid) { return !othersProcesses.contains(pid); };
        readers.readPrivateMemory = [this](const RunningProcess& process) -> std::optional<std::int64_t> {
            read->push_back(process.pid);
            auto found = privateOf.find(process.pid);
            return found == privateOf.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
        };
        return DevServerCleaner(readers);
    }

    // A server process that is not an orphan (its parent still runs), so only
    // the forgotten-server rules judge it.
    void server(std::int32_t pid, double age, std::vector<std::string> arguments, std::vector<std::uint16_t> listening,
                bool terminal = false) {
        auto p = test::childOf(process(pid, "/home/u/.nvm/bin/node", age), 500);
        p.hasTerminal = terminal;
        processes.push_back(p);
        launches.byPID[pid] = {std::move(arguments), {}};
        ports[pid] = std::move(listening);
    }
};

std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST(DevServerCleanerTests, ContractValues) {
    DevServerCleaner cleaner(DevServerCleaner::Readers{});
    EXPECT_EQ(cleaner.id(), "dev-servers");
    EXPECT_EQ(cleaner.title(), "Dev Servers");
    EXPECT_EQ(cleaner.dimension(), ResourceDimension::memory);
    EXPECT_EQ(cleaner.plannedGroupIDs(), (std::vector<std::string>{"server.agent-leftovers", "server.forgotten"}));
    EXPECT_FALSE(cleaner.measuresAfterScan());
    EXPECT_TRUE(cleaner.probe({}).isAvailable());
}

TEST(DevServerCleanerTests, ForgottenServerRules) {
    Fixture fixture;
    fixture.server(101, 11 * hours + 59 * minutes, {"node", "vite"}, {5173});
    fixture.server(102, 12 * hours, {"node", "node_modules/.bin/vite", "--port", "5173"}, {5173, 3000});
    fixture.server(103, 20 * hours, {"node", "vite"}, {5173}, true);
    fixture.server(104, 20 * hours, {"postgres", "-D", "/var/lib/db"}, {5432});
    fixture.server(105, 20 * hours, {"node", "vite", "mcp-server-x"}, {4000});
    fixture.server(106, 20 * hours, {"node", "vite"}, {});
    fixture.server(107, 20 * hours, {"Chrome", "--HEADLESS", "--remote-debugging-port=9222", "vite"}, {9222});
    fixture.server(ownPID, 20 * hours, {"node", "vite"}, {5173});
    fixture.server(108, 20 * hours, {"python3", "-m", "http.server"}, {8000});
    fixture.processes.back().canSignal = false;

    std::vector<ScanProgress> progress;
    auto result = fixture.cleaner().scan({}, [&](const ScanProgress& p) { progress.push_back(p); });
    // The young server and the one in a terminal follow, left alone.
    EXPECT_EQ(ids(result),
              (std::vector<std::string>{"server.102", "server.107", "server.spared.101", "server.spared.103"}));
    ASSERT_EQ(result.items.size(), 4u);

    const auto& server = result.items[0];
    EXPECT_EQ(server.groupID, "server.forgotten");
    EXPECT_EQ(server.title, "node listening on 3000, 5173");
    EXPECT_EQ(server.dimension, ResourceDimension::memory);
    EXPECT_EQ(server.logicalBytes, 1000);
    EXPECT_EQ(server.reclaimableBytes, 1000);
    EXPECT_EQ(server.risk, RiskTier::off);
    EXPECT_EQ(server.evidence, EvidenceLevel::certain);
    EXPECT_EQ(server.reversibility, Reversibility::none);
    EXPECT_EQ(server.method, RemovalMethod::signal(102, fixture.processes[1].startTime));
    EXPECT_FALSE(server.path);
    ASSERT_EQ(server.details.size(), 3u);
    EXPECT_EQ(server.details[0], (CleanupDetail{"port", "Ports", "3000, 5173"}));
    EXPECT_EQ(server.details[1], (CleanupDetail{"age", "Running for", "12 hours"}));
    EXPECT_EQ(server.details[2], (CleanupDetail{"pid", "Process ID", "102"}));

    // Headless beats the server signature.
    EXPECT_EQ(result.items[1].title, "Headless browser node");
    EXPECT_EQ(progress, (std::vector<ScanProgress>{{"node", 0}, {"node", 1}}));
}

TEST(DevServerCleanerTests, NewUserSeesWhyAServerTheRulesLeaveAloneIsNotOffered) {
    Fixture fixture;
    // python3 -m http.server in a terminal for 45 minutes, the same server
    // detached for 45 minutes, and one detached long enough to be offered.
    fixture.server(101, 45 * minutes, {"python3", "-m", "http.server", "8765"}, {8765}, true);
    fixture.server(102, 45 * minutes, {"python3", "-m", "http.server", "8766"}, {8766});
    fixture.server(103, 13 * hours, {"python3", "-m", "http.server", "8767"}, {8767});
    // Neither a server nor listening: not mentioned at all.
    fixture.server(104, 45 * minutes, {"bash"}, {}, true);
    fixture.server(105, 45 * minutes, {"node", "vite"}, {}, true);
    // A headless browser in a terminal is not a server left alone.
    fixture.server(106, 45 * minutes, {"chromium", "--headless"}, {9222}, true);
    fixture.othersProcesses.insert(107);
    fixture.server(107, 45 * minutes, {"python3", "-m", "http.server"}, {8000}, true);

    const auto result = fixture.cleaner().scan({});
    EXPECT_EQ(ids(result), (std::vector<std::string>{"server.103", "server.spared.101", "server.spared.102"}));
    ASSERT_EQ(result.items.size(), 3u);
    for (std::size_t index = 1; index < result.items.size(); ++index) {
        const auto& spared = result.items[index];
        SCOPED_TRACE(spared.id);
        EXPECT_EQ(spared.groupID, "server.forgotten");
        EXPECT_EQ(spared.risk, RiskTier::info);
        EXPECT_EQ(spared.logicalBytes, 0);
        EXPECT_FALSE(spared.reclaimableBytes);
        EXPECT_TRUE(spared.method.notRemovableReason());
        EXPECT_TRUE(spared.showsReason) << "the rule that spared it is shown, not kept like a note's";
    }
    EXPECT_EQ(result.items[1].title, "node listening on 8765");
    EXPECT_EQ(result.items[1].method, RemovalMethod::notRemovable(L("server.spared.terminal")));
    EXPECT_EQ(result.items[2].method, RemovalMethod::notRemovable(L("server.spared.young", std::string("12 hours"),
                                                                    std::string("45 minutes"))));
}

TEST(DevServerCleanerTests, KindOfACommandLine) {
    EXPECT_EQ(DevServerCleaner::kind("npx vite --port 5173"), DevServerCleaner::Kind::server);
    EXPECT_EQ(DevServerCleaner::kind("vitest run --browser playwright"), DevServerCleaner::Kind::browser);
    EXPECT_EQ(DevServerCleaner::kind("python3 manage.py runserver"), DevServerCleaner::Kind::server);
    EXPECT_EQ(DevServerCleaner::kind("redis-server"), std::nullopt);
}

TEST(DevServerCleanerTests, LeftoversComeFirstAndClaimTheirFamilies) {
    Fixture fixture;
    fixture.server(101, 20 * hours, {"node", "vite"}, {5173});
    // An orphaned headless browser with a listening child: one leftover row,
    // and the child is not a forgotten server.
    fixture.processes.push_back(process(200, "/opt/google/chrome/chrome", 20 * hours, 300));
    fixture.launches.byPID[200] = {{"chrome", "--headless", "--user-data-dir=/tmp/x"}, {}};
    fixture.server(201, 20 * hours, {"chrome", "--headless", "--type=gpu"}, {9222});
    fixture.processes.back().parentPID = 200;
    // A single Claude print-mode run.
    fixture.processes.push_back(process(300, "/home/u/.local/bin/claude", 13 * hours, 5000));
    fixture.launches.byPID[300] = {{"claude", "-p", "/home/u/project/README.md"}, {}};

    auto result = fixture.cleaner().scan({});
    EXPECT_EQ(ids(result), (std::vector<std::string>{"leftover.300", "leftover.200", "server.101"}));
    ASSERT_EQ(result.items.size(), 3u);

    const auto& claude = result.items[0];
    EXPECT_EQ(claude.groupID, "server.agent-leftovers");
    EXPECT_EQ(claude.title, "claude -p README.md");
    EXPECT_EQ(claude.method, RemovalMethod::signal(300, fixture.processes[3].startTime));
    EXPECT_EQ(claude.reclaimableBytes, 5000);
    EXPECT_EQ(claude.details, (std::vector<CleanupDetail>{
                                  {"agent", "Started by", "Claude Code"},
                                  {"reason", "Why it is listed", "The program it served is gone."},
                                  {"age", "Running for", "13 hours"},
                                  {"pid", "Process ID", "300"},
                              }));

    const auto& browser = result.items[1];
    EXPECT_EQ(browser.title, "Automation browser chrome");
    EXPECT_EQ(browser.logicalBytes, 1300);
    ASSERT_EQ(browser.details.size(), 5u);
    EXPECT_EQ(browser.details[0], (CleanupDetail{"agent", "Started by", "Browser automation"}));
    EXPECT_EQ(browser.details[1].value, "The program that drove this browser has ended.");
    EXPECT_EQ(browser.details[3], (CleanupDetail{"processes", "Processes", "2"}));
}

TEST(DevServerCleanerTests, ShownRowsReadThePrivateMemoryTheTableLeftToBeRead) {
    Fixture fixture;
    fixture.server(101, 20 * hours, {"node", "vite"}, {5173});
    fixture.processes.push_back(process(200, "/opt/google/chrome/chrome", 20 * hours));
    fixture.launches.byPID[200] = {{"chrome", "--headless"}, {}};
    fixture.server(201, 20 * hours, {"chrome", "--headless", "--type=gpu"}, {9222});
    fixture.processes.back().parentPID = 200;
    // Neither a leftover nor a server: never read.
    fixture.server(400, 20 * hours, {"node", "build.js"}, {});
    for (auto& process : fixture.processes) {
        process.footprintBoundBytes = 1'000'000;
        process.footprintBytes.reset();
    }
    fixture.privateOf = {{101, 7000}, {200, 3000}, {201, 400}, {400, 9}};

    auto result = fixture.cleaner().scan({});
    ASSERT_EQ(ids(result), (std::vector<std::string>{"leftover.200", "server.101"}));
    EXPECT_EQ(result.items[0].reclaimableBytes, 3400);
    EXPECT_EQ(result.items[0].logicalBytes, 3400);
    EXPECT_EQ(result.items[1].reclaimableBytes, 7000);
    EXPECT_EQ(result.items[1].logicalBytes, 7000);
    EXPECT_EQ(*fixture.read, (std::vector<std::int32_t>{200, 201, 101}));

    // A server gone before its figure was read shows none.
    fixture.privateOf.erase(101);
    auto later = fixture.cleaner().scan({});
    ASSERT_EQ(later.items.size(), 2u);
    EXPECT_EQ(later.items[1].reclaimableBytes, std::nullopt);
    EXPECT_EQ(later.items[1].logicalBytes, 0);
}

TEST(DevServerCleanerTests, OnlyTheUsersOwnProcessesAreOffered) {
    Fixture fixture;
    fixture.server(101, 20 * hours, {"node", "vite"}, {5173});
    fixture.server(102, 20 * hours, {"node", "vite"}, {5174});
    fixture.processes.push_back(process(200, "/opt/google/chrome/chrome", 20 * hours));
    fixture.launches.byPID[200] = {{"chrome", "--headless"}, {}};
    fixture.processes.push_back(process(201, "/opt/google/chrome/chrome", 20 * hours));
    fixture.launches.byPID[201] = {{"chrome", "--headless"}, {}};
    // Root may signal everything; other users' processes are still not offered.
    fixture.othersProcesses = {102, 201};
    EXPECT_EQ(ids(fixture.cleaner().scan({})), (std::vector<std::string>{"leftover.200", "server.101"}));
}

// The cleaner reads no process table of its own: without the readers a scan
// shows the same note as an unreadable table, and a maker is asked afresh for
// every scan.
TEST(DevServerCleanerTests, MissingReadersGiveTheUnreadableNoteAndAMakerIsAskedEachScan) {
    EXPECT_EQ(ids(DevServerCleaner(DevServerCleaner::Readers{}).scan({})),
              std::vector<std::string>{"server.unreadable"});
    EXPECT_EQ(ids(DevServerCleaner(DevServerCleaner::ReaderMaker{}).scan({})),
              std::vector<std::string>{"server.unreadable"});
    Fixture fixture;
    fixture.server(200, 50000, {"node", "vite"}, {5173});
    DevServerCleaner::Readers missingPorts;
    missingPorts.readProcesses = [&] { return fixture.processes; };
    EXPECT_EQ(ids(DevServerCleaner(missingPorts).scan({})), std::vector<std::string>{"server.unreadable"});

    int made = 0;
    DevServerCleaner cleaner(DevServerCleaner::ReaderMaker([&] {
        ++made;
        return DevServerCleaner::Readers{};
    }));
    cleaner.scan({});
    cleaner.scan({});
    EXPECT_EQ(made, 2);
}

TEST(DevServerCleanerTests, AnUnreadableTableGivesOneNote) {
    Fixture fixture;
    fixture.unreadable = true;
    auto result = fixture.cleaner().scan({});
    ASSERT_EQ(result.items.size(), 1u);
    const auto& note = result.items[0];
    EXPECT_EQ(note.id, "server.unreadable");
    EXPECT_EQ(note.groupID, "server.forgotten");
    EXPECT_EQ(note.risk, RiskTier::info);
    EXPECT_EQ(note.method, RemovalMethod::notRemovable("Without the process list no forgotten servers can be found."));
    EXPECT_EQ(note.reversibility, Reversibility::full);
    EXPECT_FALSE(note.reclaimableBytes);
    EXPECT_TRUE(result.failures.empty());
}

} // namespace
} // namespace duruzivoza
