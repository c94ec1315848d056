#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/MemoryCleanerError.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Memory/MemoryPurge.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Services/Processes/ProcessListError.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::PrivilegedHelperState;
using duruzivoza::RemovalMethod;
using duruzivoza::RiskTier;
using duruzivoza::test::LogCapture;

namespace {

// A helper whose answers the test sets; the approval wait lasts until the
// test answers it.
class FakeHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    PrivilegedHelperState stateAnswer = PrivilegedHelperState::ready;
    std::optional<PrivilegedHelperState> installAnswer = PrivilegedHelperState::ready; // none: throws
    std::int32_t purgeStatus = 0;
    mutable std::atomic<int> installs{0};
    mutable std::atomic<int> approvalsOpened{0};
    mutable std::atomic<int> waits{0};
    mutable std::atomic<int> purges{0};

    PrivilegedHelperState state() const override { return stateAnswer; }
    PrivilegedHelperState install() const override {
        ++installs;
        if (!installAnswer) {
            throw std::runtime_error("installation refused");
        }
        return *installAnswer;
    }
    void openApproval() const override { ++approvalsOpened; }
    bool waitForApproval(std::stop_token stop) const override {
        ++waits;
        std::unique_lock lock(mutex_);
        answered_.wait(lock, stop, [this] { return approval_.has_value(); });
        return approval_.value_or(false);
    }
    std::int32_t purgeMemory(std::stop_token) const override {
        ++purges;
        return purgeStatus;
    }
    void answerApproval(bool approved) {
        {
            std::lock_guard lock(mutex_);
            approval_ = approved;
        }
        answered_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any answered_;
    std::optional<bool> approval_;
};

struct Memory {
    std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();
    std::shared_ptr<std::atomic<int>> snapshots = std::make_shared<std::atomic<int>>(0);
    std::int64_t freeBefore = 1000;
    std::int64_t freeAfter = 5000;

    CleanerStore::Parts parts() {
        auto made = quietParts([] { return CleanerStore::CleanerList{}; });
        made.privilegedHelper = helper;
        made.readSnapshot = [counter = snapshots, before = freeBefore, after = freeAfter] {
            duruzivoza::MemorySnapshot snapshot;
            snapshot.freeBytes = (*counter)++ == 0 ? before : after;
            return snapshot;
        };
        made.runningProcesses = [] { return std::vector<duruzivoza::RunningProcess>{}; };
        made.terminate = [](std::int32_t, std::uint64_t) { throw std::logic_error("unexpected terminate"); };
        made.terminateTree = made.terminate;
        made.quitApplication = [](const std::filesystem::path&, bool, std::stop_token) {
            return ApplicationQuitter::Outcome::quit();
        };
        made.startProgram = [](const std::string&) { return false; };
        return made;
    }
};

bool purgeTo(CleanerStore& store) {
    bool done = false;
    store.memory().purgeMemory([&] { done = true; });
    return runUntil([&] { return done; });
}

CleanerStore::Module moduleWith(std::string id, std::vector<duruzivoza::CleanupItem> items) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.title = row.id;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    return row;
}

duruzivoza::CleanupItem signalRow(std::string id, std::int32_t pid, std::uint64_t startTime,
                                  std::optional<std::string> group = std::nullopt) {
    auto made = item(std::move(id), RiskTier::on, 0, RemovalMethod::signal(pid, startTime));
    made.groupID = std::move(group);
    return made;
}

std::vector<std::string> memoryItemIDs(const CleanerStore& store) {
    std::vector<std::string> out;
    for (const auto& row : store.scan().modules()) {
        for (const auto& found : row.items) {
            out.push_back(row.id + "/" + found.id);
        }
    }
    return out;
}

bool memoryLogged(const LogCapture& log, std::string_view category, std::string_view message) {
    for (const auto& entry : log.entries(category)) {
        if (entry.message == message) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(StoreMemory, PurgeWithAReadyHelperReportsTheChangeOfFreeMemory) {
    struct Case {
        std::int64_t before, after;
    };
    for (const auto& c : {Case{1000, 5000}, Case{5000, 1000}, Case{2000, 2000}}) {
        Memory memory;
        memory.freeBefore = c.before;
        memory.freeAfter = c.after;
        CleanerStore store(memory.parts());
        ASSERT_TRUE(purgeTo(store));
        EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::freed({c.after - c.before}));
        EXPECT_EQ(store.memory().helperState(), PrivilegedHelperState::ready);
    }
}

TEST(StoreMemory, ARefusedPurgeFailsWithTheRefusedText) {
    Memory memory;
    memory.helper->purgeStatus = 3;
    CleanerStore store(memory.parts());
    LogCapture log;
    ASSERT_TRUE(purgeTo(store));
    const auto text = duruzivoza::MemoryPurgeError::refused(3).description();
    EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::failed(text));
    EXPECT_TRUE(memoryLogged(log, "memory", "purge failed: " + text));
}

TEST(StoreMemory, HelperAnswersAPurgeTheHelperDidNotRunSaysWhy) {
    namespace wire = deruzev::PrivilegedHelping;
    struct Case {
        std::int32_t status;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {wire::notAuthorisedStatus, duruzivoza::L("memory.purge.not_authorised")},
        {wire::authorityUnavailableStatus, duruzivoza::L("memory.purge.no_authority")},
        {wire::tooSoonStatus, duruzivoza::L("memory.purge.too_soon")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Memory memory;
        memory.helper->purgeStatus = c.status;
        CleanerStore store(memory.parts());
        ASSERT_TRUE(purgeTo(store));
        EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::failed(c.expected));
        EXPECT_EQ(*memory.snapshots, 1) << "no second reading without a purge";
    }
}

TEST(StoreMemory, ASecondPurgeWhileWorkingChangesNothing) {
    Memory memory;
    CleanerStore store(memory.parts());
    bool first = false;
    store.memory().purgeMemory([&] { first = true; });
    ASSERT_EQ(store.memory().purgeStatus().kind(), MemoryPurgeStatus::Kind::working);
    bool second = false;
    store.memory().purgeMemory([&] { second = true; });
    EXPECT_TRUE(second);
    ASSERT_TRUE(runUntil([&] { return first; }));
    EXPECT_EQ(memory.helper->purges.load(), 1);
}

TEST(StoreMemory, AFailedInstallationKeepsTheHelperState) {
    Memory memory;
    memory.helper->stateAnswer = PrivilegedHelperState::unavailable;
    memory.helper->installAnswer = std::nullopt;
    CleanerStore store(memory.parts());
    store.memory().refreshHelperState();
    memory.helper->stateAnswer = PrivilegedHelperState::notInstalled;
    LogCapture log;
    ASSERT_TRUE(purgeTo(store));
    EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::failed("installation refused"));
    EXPECT_EQ(store.memory().helperState(), PrivilegedHelperState::unavailable);
    EXPECT_TRUE(memoryLogged(log, "memory", "purge failed: installation refused"));
    EXPECT_EQ(memory.helper->purges.load(), 0);
}

TEST(StoreMemory, AnUnusableHelperMakesThePurgeUnavailable) {
    for (auto after : {PrivilegedHelperState::notInstalled, PrivilegedHelperState::unavailable}) {
        Memory memory;
        memory.helper->stateAnswer = PrivilegedHelperState::notInstalled;
        memory.helper->installAnswer = after;
        CleanerStore store(memory.parts());
        ASSERT_TRUE(purgeTo(store));
        EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::unavailable());
        EXPECT_EQ(store.memory().helperState(), after);
    }
}

TEST(StoreMemory, ApprovalThenPurgeWithOneWaitForTwoCalls) {
    Memory memory;
    memory.helper->stateAnswer = PrivilegedHelperState::notInstalled;
    memory.helper->installAnswer = PrivilegedHelperState::needsApproval;
    CleanerStore store(memory.parts());
    bool first = false;
    store.memory().purgeMemory([&] { first = true; });
    EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::needsApproval());
    EXPECT_TRUE(store.memory().isAwaitingApproval());
    bool second = false;
    store.memory().purgeMemory([&] { second = true; });
    EXPECT_TRUE(second);
    EXPECT_EQ(memory.helper->approvalsOpened.load(), 2);
    ASSERT_TRUE(runUntil([&] { return memory.helper->waits.load() == 1; }));
    memory.helper->answerApproval(true);
    ASSERT_TRUE(runUntil([&] { return first; }));
    EXPECT_EQ(memory.helper->waits.load(), 1);
    EXPECT_FALSE(store.memory().isAwaitingApproval());
    EXPECT_EQ(store.memory().helperState(), PrivilegedHelperState::ready);
    EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::freed({4000}));
}

TEST(StoreMemory, NoApprovalLeavesTheStatusWaitingForIt) {
    Memory memory;
    memory.helper->stateAnswer = PrivilegedHelperState::needsApproval;
    CleanerStore store(memory.parts());
    memory.helper->answerApproval(false);
    ASSERT_TRUE(purgeTo(store));
    EXPECT_EQ(store.memory().purgeStatus(), MemoryPurgeStatus::needsApproval());
    EXPECT_EQ(store.memory().helperState(), PrivilegedHelperState::needsApproval);
    EXPECT_FALSE(store.memory().isAwaitingApproval());
    EXPECT_EQ(memory.helper->purges.load(), 0);
}

TEST(StoreMemory, DestroyingTheStoreDuringTheApprovalWaitEndsIt) {
    Memory memory;
    memory.helper->stateAnswer = PrivilegedHelperState::needsApproval;
    bool called = false;
    {
        CleanerStore store(memory.parts());
        store.memory().purgeMemory([&] { called = true; });
        ASSERT_TRUE(runUntil([&] { return memory.helper->waits.load() == 1; }));
    }
    settle();
    EXPECT_FALSE(called);
}

TEST(StoreMemory, EndingAPidRemovesItsSignalRowsInEveryModule) {
    Memory memory;
    auto parts = memory.parts();
    std::vector<std::int32_t> ended;
    parts.terminate = [&](std::int32_t pid, std::uint64_t) { ended.push_back(pid); };
    CleanerStore store(std::move(parts));
    store.scan().setModulesForTesting({moduleWith("servers", {signalRow("a", 40, 7), signalRow("b", 41, 7)}),
                                       moduleWith("memory", {signalRow("c", 40, 9), item("d", RiskTier::on, 1)})});
    store.selection().setSelectedItemIDsForTesting({"a"});
    store.processes().setProcessError("earlier");
    LogCapture log;
    EXPECT_TRUE(store.processes().endProcess(40, 7));
    EXPECT_EQ(ended, std::vector<std::int32_t>{40});
    EXPECT_EQ(memoryItemIDs(store), (std::vector<std::string>{"servers/b", "memory/d"}));
    EXPECT_EQ(store.selection().selectedItemIDs(), std::unordered_set<std::string>{"a"});
    EXPECT_EQ(store.processes().processError(), std::nullopt);
    EXPECT_TRUE(memoryLogged(log, "memory", "ended process 40"));
}

TEST(StoreMemory, AReplacedProcessIsReportedAndItsRowsStay) {
    Memory memory;
    auto parts = memory.parts();
    parts.terminate = [](std::int32_t pid, std::uint64_t) {
        throw duruzivoza::MemoryCleanerError::processReplaced(pid);
    };
    CleanerStore store(std::move(parts));
    store.scan().setModulesForTesting({moduleWith("servers", {signalRow("a", 40, 7)})});
    LogCapture log;
    EXPECT_FALSE(store.processes().endProcess(40, 7));
    const auto text = duruzivoza::MemoryCleanerError::processReplaced(40).description();
    EXPECT_EQ(store.processes().processError(), text);
    EXPECT_EQ(memoryItemIDs(store), std::vector<std::string>{"servers/a"});
    EXPECT_TRUE(memoryLogged(log, "app", "could not end 40: " + text));
}

TEST(StoreMemory, EndingARowUsesTheTreeOnlyForAgentLeftovers) {
    struct Case {
        std::optional<std::string> group;
        bool tree;
        std::string line;
    };
    const std::vector<Case> cases{
        {std::string("server.agent-leftovers"), true, "ended a (40) with everything it started"},
        {std::string("server.forgotten"), false, "ended a (40)"},
        {std::nullopt, false, "ended a (40)"},
    };
    for (const auto& c : cases) {
        Memory memory;
        CleanerStore store(memory.parts());
        store.scan().setModulesForTesting(
            {moduleWith("servers", {signalRow("a", 40, 7, c.group), signalRow("b", 40, 7)})});
        store.selection().setSelectedItemIDsForTesting({"a", "b"});
        std::vector<std::string> calls;
        LogCapture log;
        store.processes().endProcess(
            "a",
            [&](std::int32_t pid, std::uint64_t start) {
                calls.push_back("one " + std::to_string(pid) + "/" + std::to_string(start));
            },
            [&](std::int32_t pid, std::uint64_t start) {
                calls.push_back("tree " + std::to_string(pid) + "/" + std::to_string(start));
            });
        EXPECT_EQ(calls, std::vector<std::string>{std::string(c.tree ? "tree" : "one") + " 40/7"});
        EXPECT_EQ(memoryItemIDs(store), std::vector<std::string>{"servers/b"});
        EXPECT_EQ(store.selection().selectedItemIDs(), std::unordered_set<std::string>{"b"});
        EXPECT_TRUE(memoryLogged(log, "memory", c.line)) << c.line;
    }
}

TEST(StoreMemory, UnknownIDsAndRowsWithoutASignalChangeNothing) {
    Memory memory;
    CleanerStore store(memory.parts());
    store.scan().setModulesForTesting({moduleWith("servers", {item("file", RiskTier::on, 1)})});
    store.processes().setProcessError("earlier");
    int calls = 0;
    auto count = [&](std::int32_t, std::uint64_t) { ++calls; };
    int changes = 0;
    QObject::connect(&store.scan(), &ScanSession::modulesChanged, [&] { ++changes; });
    store.processes().endProcess(std::string("missing"), count, count);
    store.processes().endProcess(std::string("file"), count, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.processes().processError(), "earlier");
}

TEST(StoreMemory, AHolderWithoutABundleEndsEachProcessAndNeverReopens) {
    Memory memory;
    auto parts = memory.parts();
    std::vector<std::int32_t> ended;
    parts.terminate = [&](std::int32_t pid, std::uint64_t) { ended.push_back(pid); };
    bool quitAsked = false;
    parts.quitApplication = [&](const std::filesystem::path&, bool, std::stop_token) {
        quitAsked = true;
        return ApplicationQuitter::Outcome::quit();
    };
    int starts = 0;
    parts.startProgram = [&](const std::string&) { return ++starts > 0; };
    CleanerStore store(std::move(parts));
    duruzivoza::MemoryHolder holder;
    holder.id = "pid:50";
    holder.name = "tool";
    holder.processes = {duruzivoza::RunningProcess(50, "tool", "/usr/bin/tool", 1, 3, true, false, 1),
                        duruzivoza::RunningProcess(51, "tool", "/usr/bin/tool", 1, 4, true, false, 50)};
    bool done = false;
    store.processes().end(holder, true, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(ended, (std::vector<std::int32_t>{50, 51}));
    EXPECT_FALSE(quitAsked);
    EXPECT_EQ(starts, 0);
}

TEST(StoreMemory, QuitOutcomesAndReopening) {
    struct Case {
        ApplicationQuitter::Outcome outcome;
        bool startWorks;
        std::string mainPath;
        std::optional<std::string> error;
        int starts;
    };
    const std::string main = "/opt/Foo.app/Contents/MacOS/Foo";
    const std::vector<Case> cases{
        {ApplicationQuitter::Outcome::stillRunning("Foo Helper"), true, main,
         duruzivoza::L("uninstall.quit.still_running", std::string("Foo Helper")), 0},
        {ApplicationQuitter::Outcome::notPermitted("agent"), true, main,
         duruzivoza::L("uninstall.quit.not_permitted", std::string("agent")), 0},
        {ApplicationQuitter::Outcome::quit(), true, main, std::nullopt, 1},
        {ApplicationQuitter::Outcome::quit(), false, main,
         duruzivoza::L("memory.holder.reopen_failed", std::string("Foo"), std::string("the program did not start")), 1},
        {ApplicationQuitter::Outcome::quit(), true, "/opt/Foo.app/Contents/Helpers/tool",
         duruzivoza::L("memory.holder.reopen_failed", std::string("Foo"), std::string("no main executable is known")),
         0},
    };
    for (const auto& c : cases) {
        Memory memory;
        auto parts = memory.parts();
        std::vector<std::string> started;
        parts.startProgram = [&](const std::string& program) {
            started.push_back(program);
            return c.startWorks;
        };
        std::filesystem::path asked;
        parts.quitApplication = [&, outcome = c.outcome](const std::filesystem::path& bundle, bool force,
                                                         std::stop_token) {
            asked = bundle;
            EXPECT_FALSE(force);
            return outcome;
        };
        CleanerStore store(std::move(parts));
        store.processes().setProcessError("earlier");
        duruzivoza::MemoryHolder holder;
        holder.id = "/opt/Foo.app";
        holder.name = "Foo";
        holder.bundlePath = "/opt/Foo.app";
        holder.processes = {duruzivoza::RunningProcess(60, "Foo", c.mainPath, 1, 3, true, false, 1)};
        LogCapture log;
        bool done = false;
        store.processes().end(holder, true, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_EQ(asked, "/opt/Foo.app");
        EXPECT_EQ(store.processes().processError(), c.error);
        EXPECT_EQ(static_cast<int>(started.size()), c.starts);
        if (c.starts > 0) {
            EXPECT_EQ(started.front(), c.mainPath);
        }
        if (c.outcome.kind == ApplicationQuitter::Outcome::Kind::quit) {
            EXPECT_TRUE(memoryLogged(log, "memory", "quit Foo to reopen it"));
        }
    }
}

TEST(StoreMemory, HeaviestHoldersReadOnAWorker) {
    Memory memory;
    auto parts = memory.parts();
    parts.ownPID = 70;
    parts.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            duruzivoza::RunningProcess(70, "self", "", 900, 1, true, false, 1),
            duruzivoza::RunningProcess(71, "big", "", 500, 1, true, false, 1),
            duruzivoza::RunningProcess(72, "small", "", 100, 1, true, false, 1),
        };
    };
    CleanerStore store(std::move(parts));
    store.processes().setProcessError("earlier");
    std::optional<std::vector<duruzivoza::MemoryHolder>> got;
    store.processes().heaviestHolders(1,
                                      [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().name, "big");
    EXPECT_EQ(store.processes().processError(), "earlier");
}

// A snapshot carries only a bound of each process's private memory: the
// heaviest holders read it through the reader the store's parts make, and
// without one such a process holds nothing.
TEST(StoreMemory, HeaviestHoldersReadPrivateMemoryThroughTheStoresReader) {
    struct Case {
        const char* name;
        bool givesReader;
        std::vector<std::pair<std::string, std::int64_t>> expected;
    };
    const Case cases[] = {
        {"a reader", true, {{"bound", 4096}, {"read", 300}}},
        {"no reader", false, {{"read", 300}}},
    };
    for (const auto& row : cases) {
        Memory memory;
        auto parts = memory.parts();
        parts.ownPID = 70;
        parts.runningProcesses = [] {
            auto bound = duruzivoza::RunningProcess(71, "bound", "", std::nullopt, 1, true, false, 1);
            bound.footprintBoundBytes = 1'000'000;
            return std::vector<duruzivoza::RunningProcess>{
                bound, duruzivoza::RunningProcess(72, "read", "", 300, 1, true, false, 1)};
        };
        auto made = std::make_shared<int>(0);
        if (row.givesReader) {
            parts.privateMemoryReader = [made] {
                ++*made;
                return [](const duruzivoza::RunningProcess& process) -> std::optional<std::int64_t> {
                    return process.pid == 71 ? std::optional<std::int64_t>(4096) : std::nullopt;
                };
            };
        }
        CleanerStore store(std::move(parts));
        std::optional<std::vector<duruzivoza::MemoryHolder>> got;
        store.processes().heaviestHolders(
            12, [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
        ASSERT_TRUE(runUntil([&] { return got.has_value(); })) << row.name;
        std::vector<std::pair<std::string, std::int64_t>> figures;
        for (const auto& holder : *got) {
            figures.emplace_back(holder.name, holder.footprintBytes());
        }
        EXPECT_EQ(figures, row.expected) << row.name;
        EXPECT_EQ(*made, row.givesReader ? 1 : 0) << row.name;
    }
}

TEST(StoreMemory, NewUserListMarksTheDesktopSessionAndThisProgramsAncestors) {
    Memory memory;
    auto parts = memory.parts();
    parts.ownPID = 70;
    parts.runningProcesses = [] {
        using duruzivoza::RunningProcess;
        return std::vector<RunningProcess>{
            RunningProcess(10, "Xorg", "", 900, 1, false, false, 1),
            RunningProcess(20, "openbox", "", 800, 1, true, false, 1),
            RunningProcess(30, "xterm", "", 700, 1, true, false, 1),
            RunningProcess(40, "bash", "", 600, 1, true, false, 30),
            RunningProcess(70, "self", "", 500, 1, true, false, 40),
            RunningProcess(80, "editor", "", 400, 1, true, false, 1),
        };
    };
    // Every executable its own file: no process joins its parent's holder.
    parts.holderFacts = [] {
        duruzivoza::MemoryHolders::ExecutableFacts facts;
        facts.file = [](const duruzivoza::RunningProcess& process) {
            return std::optional<duruzivoza::FileID>(duruzivoza::FileID{1, static_cast<std::uint64_t>(process.pid)});
        };
        facts.applicationName = [](const duruzivoza::FileID&) { return std::optional<std::string>(); };
        return facts;
    };
    CleanerStore store(std::move(parts));
    std::optional<std::vector<duruzivoza::MemoryHolder>> got;
    store.processes().heaviestHolders(12,
                                      [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    std::map<std::string, std::optional<duruzivoza::DesktopSession::Role>> roles;
    for (const auto& holder : *got) {
        roles[holder.name] = holder.sessionRole;
    }
    using Role = duruzivoza::DesktopSession::Role;
    EXPECT_EQ(roles, (std::map<std::string, std::optional<Role>>{{"Xorg", Role::display},
                                                                 {"openbox", Role::windowManager},
                                                                 {"xterm", Role::ancestor},
                                                                 {"bash", Role::ancestor},
                                                                 {"editor", std::nullopt}}));
}

TEST(StoreMemory, AnUnreadableProcessTableGivesNoHoldersAndAnError) {
    Memory memory;
    auto parts = memory.parts();
    parts.runningProcesses = []() -> std::vector<duruzivoza::RunningProcess> {
        throw std::runtime_error("process table unreadable");
    };
    CleanerStore store(std::move(parts));
    std::optional<std::vector<duruzivoza::MemoryHolder>> got;
    store.processes().heaviestHolders(12,
                                      [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->empty());
    EXPECT_EQ(store.processes().processError(), "process table unreadable");
}

TEST(StoreMemory, ALinuxApplicationHolderIsAskedToQuitFirstAndOnlyThenOfferedToBeEnded) {
    Memory memory;
    auto parts = memory.parts();
    parts.ownPID = 70;
    const std::string entry = "/home/u/.local/share/applications/notes.desktop";
    auto installed = std::make_shared<duruzivoza::LinuxApplications>();
    duruzivoza::LinuxApplication notes;
    notes.entry = entry;
    notes.desktopID = notes.identifier = "notes";
    notes.name = "Notes";
    notes.kind = duruzivoza::LinuxApplicationKind::userLocal;
    notes.location = "/home/u/Applications/Notes";
    installed->applications.push_back(notes);
    parts.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            duruzivoza::RunningProcess(71, "notes", "/home/u/Applications/Notes/notes", 500, 1, true, false, 1),
            duruzivoza::RunningProcess(72, "other", "/usr/bin/other", 100, 1, true, false, 1),
        };
    };
    parts.holderFacts = [installed] {
        duruzivoza::MemoryHolders::ExecutableFacts facts;
        facts.applications = duruzivoza::MemoryHolders::applicationsOf(installed, {});
        return facts;
    };
    // The application's window can be asked; the other program has none.
    auto windowOwners = std::make_shared<std::optional<std::set<std::int32_t>>>(std::set<std::int32_t>{71});
    parts.askableWindowOwners = [windowOwners] { return *windowOwners; };
    auto quits = std::make_shared<std::vector<bool>>();
    parts.quitApplication = [quits](const std::filesystem::path&, bool force, std::stop_token) {
        quits->push_back(force);
        return quits->size() == 1 ? ApplicationQuitter::Outcome::stillRunning("Notes")
                                  : ApplicationQuitter::Outcome::quit();
    };
    CleanerStore store(std::move(parts));
    auto holderOfNotes = [&] {
        std::optional<std::vector<duruzivoza::MemoryHolder>> got;
        store.processes().heaviestHolders(
            5, [&](std::vector<duruzivoza::MemoryHolder> holders) { got = std::move(holders); });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); }));
        for (const auto& holder : *got) {
            if (holder.bundlePath == entry) {
                return holder;
            }
        }
        ADD_FAILURE() << "no holder of the application";
        return duruzivoza::MemoryHolder{};
    };

    // Its window can be asked: quitting asks (not forced), and when it is
    // still there at the end of the wait ending it is offered, saying why.
    auto holder = holderOfNotes();
    EXPECT_TRUE(holder.windowsCanBeAsked);
    bool done = false;
    store.processes().end(holder, false, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(*quits, std::vector<bool>{false});
    EXPECT_EQ(store.processes().processError(), duruzivoza::L("memory.holder.quit.asking", std::string("Notes")));
    // Now the row says End, and pressing it ends the application.
    holder = holderOfNotes();
    EXPECT_FALSE(holder.windowsCanBeAsked);
    done = false;
    store.processes().end(holder, false, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(*quits, (std::vector<bool>{false, true}));
    EXPECT_EQ(store.processes().processError(), std::nullopt);
    // Once gone it is asked again the next time; without a display it is ended.
    EXPECT_TRUE(holderOfNotes().windowsCanBeAsked);
    *windowOwners = std::nullopt;
    EXPECT_FALSE(holderOfNotes().windowsCanBeAsked);
}
