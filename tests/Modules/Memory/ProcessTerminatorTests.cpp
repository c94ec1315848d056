#include "Modules/Memory/MemoryCleanerError.h"
#include "Modules/Memory/ProcessTerminator.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessSignals.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/ProcessListError.h"
#include "TestSupport/FakeProcfs.h"
#include "TestSupport/LogCapture.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>

using namespace duruzivoza;
using namespace std::chrono_literals;

namespace {

constexpr std::int32_t ownPID = 500;
constexpr std::uint32_t ownUser = 1000;

// A process table and a recorder of the signals sent through handles on it.
// Nothing real is signalled.
struct FakeTable {
    struct Entry {
        std::int32_t pid;
        std::int32_t parent;
        std::uint64_t startTime;
        std::uint32_t user = ownUser;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<std::pair<std::int32_t, int>> sent;
    std::vector<std::int32_t> opened;
    // The errno a handle's send answers for a pid.
    std::map<std::int32_t, int> sendErrors;
    // The errno opening a handle answers for a pid.
    std::map<std::int32_t, int> openErrors;
    bool identitiesFail = false;

    std::vector<std::pair<std::int32_t, int>> signals() const {
        std::lock_guard lock(mutex);
        return sent;
    }
    void remove(std::int32_t pid) {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [pid](const Entry& entry) { return entry.pid == pid; });
    }
    void restart(std::int32_t pid, std::uint64_t startTime) {
        std::lock_guard lock(mutex);
        for (auto& entry : entries) {
            if (entry.pid == pid) {
                entry.startTime = startTime;
            }
        }
    }
};

class RecordingSignals final : public ProcessSignals {
public:
    explicit RecordingSignals(std::shared_ptr<FakeTable> table) : table_(std::move(table)) {}

    Opened open(std::int32_t pid) const override {
        std::lock_guard lock(table_->mutex);
        table_->opened.push_back(pid);
        if (auto error = table_->openErrors.find(pid); error != table_->openErrors.end()) {
            return {nullptr, error->second};
        }
        bool present = std::any_of(table_->entries.begin(), table_->entries.end(),
                                   [pid](const FakeTable::Entry& entry) { return entry.pid == pid; });
        if (!present) {
            return {nullptr, ESRCH};
        }
        return {std::make_unique<Handle>(table_, pid), 0};
    }

private:
    class Handle final : public ProcessHandle {
    public:
        Handle(std::shared_ptr<FakeTable> table, std::int32_t pid) : table_(std::move(table)), pid_(pid) {}
        int send(int signal) const override {
            std::lock_guard lock(table_->mutex);
            if (auto error = table_->sendErrors.find(pid_); error != table_->sendErrors.end()) {
                return error->second;
            }
            table_->sent.emplace_back(pid_, signal);
            return 0;
        }

    private:
        std::shared_ptr<FakeTable> table_;
        std::int32_t pid_;
    };

    std::shared_ptr<FakeTable> table_;
};

struct Recorded {
    std::shared_ptr<FakeTable> table = std::make_shared<FakeTable>();
    std::promise<void> forced;
    std::future<void> forcedFuture = forced.get_future();
    // Runs while the forcing waits out its grace.
    std::function<void()> duringGrace;
    std::chrono::nanoseconds graceAsked{};

    ProcessTerminator terminator() {
        ProcessTerminator::Seams seams;
        seams.processSignals = std::make_shared<RecordingSignals>(table);
        seams.readIdentities = [table = table] {
            std::lock_guard lock(table->mutex);
            if (table->identitiesFail) {
                throw ProcessListError::sysctlFailed(EACCES);
            }
            std::vector<ProcessIdentity> identities;
            for (const auto& entry : table->entries) {
                identities.push_back({entry.pid, entry.parent, entry.startTime});
            }
            return identities;
        };
        seams.readFacts = [table = table](std::int32_t pid) -> std::optional<ProcessTerminator::Facts> {
            std::lock_guard lock(table->mutex);
            for (const auto& entry : table->entries) {
                if (entry.pid == pid) {
                    return ProcessTerminator::Facts{entry.startTime, entry.user};
                }
            }
            return std::nullopt;
        };
        seams.ownPID = ownPID;
        seams.ownUserID = ownUser;
        seams.sleep = [this](std::chrono::nanoseconds grace) {
            graceAsked = grace;
            if (duringGrace) {
                duringGrace();
            }
        };
        seams.forcingEnded = [this] { forced.set_value(); };
        return ProcessTerminator(std::move(seams));
    }

    bool waitForForcing() { return forcedFuture.wait_for(30s) == std::future_status::ready; }
};

std::optional<MemoryCleanerError> errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const MemoryCleanerError& error) {
        return error;
    }
    return std::nullopt;
}

bool logged(const test::LogCapture& log, std::string_view message) {
    auto entries = log.entries();
    return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
        return entry.category == "memory" && entry.level == LogLevel::error && entry.message == message;
    });
}

} // namespace

TEST(ProcessTerminator, SignalsOnlyTheProcessThatWasShown) {
    struct Case {
        const char* title;
        std::int32_t pid;
        std::uint64_t startTime;
        std::optional<MemoryCleanerError> error;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"the same process", 10, 700, std::nullopt, true},
        {"a start time one tick off", 10, 701, MemoryCleanerError::processReplaced(10), true},
        {"a pid not in the table", 11, 700, MemoryCleanerError::processReplaced(11), true},
        {"pid 0", 0, 0, MemoryCleanerError::processReplaced(0), false},
        {"a negative pid", -5, 0, MemoryCleanerError::processReplaced(-5), false},
        {"pid 1", 1, 1, MemoryCleanerError::signalFailed(1, EPERM), false},
        {"the own process", ownPID, 900, MemoryCleanerError::signalFailed(ownPID, EPERM), false},
        {"another user's process", 20, 720, MemoryCleanerError::signalFailed(20, EPERM), true},
        {"a process that exits after the check", 30, 730, MemoryCleanerError::processReplaced(30), true},
        {"a refused signal", 31, 731, MemoryCleanerError::signalFailed(31, EPERM), true},
        {"a handle that cannot be opened", 32, 732, MemoryCleanerError::signalFailed(32, EMFILE), true},
    };
    for (int signal : {SIGTERM, SIGKILL}) {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(std::string(testCase.title) + (signal == SIGTERM ? " (terminate)" : " (force)"));
            Recorded recorded;
            recorded.table->entries = {{1, 0, 1},    {10, 1, 700}, {ownPID, 1, 900}, {20, 1, 720, 0},
                                       {30, 1, 730}, {31, 1, 731}, {32, 1, 732}};
            recorded.table->sendErrors = {{30, ESRCH}, {31, EPERM}};
            recorded.table->openErrors = {{32, EMFILE}};
            auto terminator = recorded.terminator();
            auto error = errorOf([&] {
                if (signal == SIGTERM) {
                    terminator.terminate(testCase.pid, testCase.startTime);
                } else {
                    terminator.forceTerminate(testCase.pid, testCase.startTime);
                }
            });
            EXPECT_EQ(error, testCase.error);
            if (testCase.error) {
                EXPECT_TRUE(recorded.table->signals().empty());
            } else {
                EXPECT_EQ(recorded.table->signals(),
                          (std::vector<std::pair<std::int32_t, int>>{{testCase.pid, signal}}));
            }
            EXPECT_EQ(!recorded.table->opened.empty(), testCase.opens);
        }
    }
}

TEST(ProcessTerminator, TreeEndsDescendantsAndForcesOnlyTheSurvivors) {
    test::LogCapture log;
    Recorded recorded;
    // 100 ─┬─ 101 ── 103
    //      ├─ 102
    //      ├─ own process ── 105
    //      ├─ 106 (another user)
    //      └─ 107 (the signal fails)
    recorded.table->entries = {{100, 1, 1000},     {101, 100, 1001},    {102, 100, 1002},    {103, 101, 1003},
                               {ownPID, 100, 900}, {105, ownPID, 1005}, {106, 100, 1006, 0}, {107, 100, 1007}};
    recorded.table->sendErrors = {{107, EIO}};
    recorded.duringGrace = [&] {
        // 102 exits, 103's pid is reused, 101 ignores the request.
        recorded.table->remove(102);
        recorded.table->restart(103, 5000);
    };
    auto terminator = recorded.terminator();
    terminator.terminateTree(100, 1000, 250ms);
    ASSERT_TRUE(recorded.waitForForcing());

    EXPECT_EQ(recorded.graceAsked, 250ms);
    // Depth first, later siblings first; the own process is left out, its
    // child is not.
    const std::vector<std::pair<std::int32_t, int>> expected = {{100, SIGTERM}, {105, SIGTERM}, {102, SIGTERM},
                                                                {101, SIGTERM}, {103, SIGTERM}, {100, SIGKILL},
                                                                {105, SIGKILL}, {101, SIGKILL}};
    EXPECT_EQ(recorded.table->signals(), expected);
    EXPECT_TRUE(logged(log, "could not end 106: errno " + std::to_string(EPERM)));
    EXPECT_TRUE(logged(log, "could not end 107: errno " + std::to_string(EIO)));
    EXPECT_TRUE(logged(log, "could not force 107: errno " + std::to_string(EIO)));
}

TEST(ProcessTerminator, TreeWithoutChildrenEndsTheRootAlone) {
    Recorded recorded;
    recorded.table->entries = {{100, 1, 1000}, {101, 1, 1001}};
    auto terminator = recorded.terminator();
    terminator.terminateTree(100, 1000, 5s);
    ASSERT_TRUE(recorded.waitForForcing());
    EXPECT_EQ(recorded.table->signals(), (std::vector<std::pair<std::int32_t, int>>{{100, SIGTERM}, {100, SIGKILL}}));
}

TEST(ProcessTerminator, TreeRootMustBeTheProcessThatWasShown) {
    Recorded recorded;
    recorded.table->entries = {{100, 1, 1000}, {101, 100, 1001}, {ownPID, 1, 900}};
    auto terminator = recorded.terminator();
    EXPECT_EQ(errorOf([&] { terminator.terminateTree(100, 999, 1s); }), MemoryCleanerError::processReplaced(100));
    EXPECT_EQ(errorOf([&] { terminator.terminateTree(77, 1000, 1s); }), MemoryCleanerError::processReplaced(77));
    EXPECT_EQ(errorOf([&] { terminator.terminateTree(ownPID, 900, 1s); }),
              MemoryCleanerError::signalFailed(ownPID, EPERM));
    recorded.table->entries.push_back({1, 0, 1});
    EXPECT_EQ(errorOf([&] { terminator.terminateTree(1, 1, 1s); }), MemoryCleanerError::signalFailed(1, EPERM));
    EXPECT_TRUE(recorded.table->signals().empty());

    recorded.table->identitiesFail = true;
    EXPECT_THROW(terminator.terminateTree(100, 1000, 1s), ProcessListError);
    EXPECT_TRUE(recorded.table->signals().empty());
}

TEST(ProcessTerminator, ForcingStopsWhenTheTableCannotBeRead) {
    test::LogCapture log;
    Recorded recorded;
    recorded.table->entries = {{100, 1, 1000}};
    recorded.duringGrace = [&] {
        std::lock_guard lock(recorded.table->mutex);
        recorded.table->identitiesFail = true;
    };
    auto terminator = recorded.terminator();
    terminator.terminateTree(100, 1000, 1s);
    ASSERT_TRUE(recorded.waitForForcing());
    EXPECT_EQ(recorded.table->signals(), (std::vector<std::pair<std::int32_t, int>>{{100, SIGTERM}}));
    auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.message.starts_with("could not check what is left to force: ");
    }));
}

// A terminator is made over its signals and the table it checks each pid
// in; without either it is not made at all, so nothing falls back to the
// running system.
TEST(ProcessTerminator, WithoutSignalsOrATableItIsNotMade) {
    Recorded recorded;
    auto given = [&] {
        ProcessTerminator::Seams seams;
        seams.processSignals = std::make_shared<RecordingSignals>(recorded.table);
        seams.readIdentities = [] { return std::vector<ProcessIdentity>{}; };
        seams.readFacts = [](std::int32_t) { return std::optional<ProcessTerminator::Facts>(); };
        return seams;
    };
    struct Case {
        const char* name;
        std::function<void(ProcessTerminator::Seams&)> change;
        bool made;
    };
    const Case cases[] = {
        {"every reading given", [](ProcessTerminator::Seams&) {}, true},
        {"no signals", [](ProcessTerminator::Seams& seams) { seams.processSignals = nullptr; }, false},
        {"no identities and no table", [](ProcessTerminator::Seams& seams) { seams.readIdentities = nullptr; }, false},
        {"no facts and no table", [](ProcessTerminator::Seams& seams) { seams.readFacts = nullptr; }, false},
        {"the table instead of both readings",
         [](ProcessTerminator::Seams& seams) {
             seams.readIdentities = nullptr;
             seams.readFacts = nullptr;
             seams.processes = ProcessList("/nonexistent/proc-for-test", std::make_shared<test::FakeProcessProbe>());
         },
         true},
    };
    for (const auto& row : cases) {
        auto seams = given();
        row.change(seams);
        if (row.made) {
            EXPECT_NO_THROW(ProcessTerminator(std::move(seams))) << row.name;
        } else {
            EXPECT_THROW(ProcessTerminator(std::move(seams)), std::invalid_argument) << row.name;
        }
    }
}

// Real child processes of this test only.
namespace {

// The running system's process table and signals.
ProcessList liveTable() { return ProcessList("/proc", ProcessProbe::live()); }

ProcessTerminator::Seams liveSeams() {
    ProcessTerminator::Seams seams;
    seams.processSignals = ProcessSignals::live();
    seams.processes = liveTable();
    return seams;
}

ProcessTerminator liveTerminator() { return ProcessTerminator(liveSeams()); }

// A forked child that waits for signals; killed and reaped when still there.
class Child {
public:
    // `prepare` runs in the child before it reports ready; a false answer
    // makes it exit at once with status 2.
    explicit Child(const std::function<bool()>& prepare = [] { return true; }) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            char answer = prepare() ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            if (answer == 'n') {
                ::_exit(2);
            }
            while (true) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y') {
            ready_ = true;
        }
        ::close(ready[0]);
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool ready() const { return ready_; }
    std::uint64_t startTime() const { return liveTable().identity(pid_).value().startTime; }
    bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The signal that ended the child; waits for it.
    int endingSignal() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
};

int endingSignalOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

TEST(ProcessTerminatorLive, TerminateEndsAChild) {
    Child child;
    ASSERT_TRUE(child.ready());
    liveTerminator().terminate(child.pid(), child.startTime());
    EXPECT_EQ(child.endingSignal(), SIGTERM);
}

TEST(ProcessTerminatorLive, AStartTimeOneTickOffLeavesTheChildAlone) {
    Child child;
    ASSERT_TRUE(child.ready());
    const auto start = child.startTime();
    EXPECT_EQ(errorOf([&] { liveTerminator().terminate(child.pid(), start + 1); }),
              MemoryCleanerError::processReplaced(child.pid()));
    EXPECT_EQ(errorOf([&] { liveTerminator().forceTerminate(child.pid(), start - 1); }),
              MemoryCleanerError::processReplaced(child.pid()));
    EXPECT_TRUE(child.running());
    liveTerminator().forceTerminate(child.pid(), start);
    EXPECT_EQ(child.endingSignal(), SIGKILL);
}

TEST(ProcessTerminatorLive, AnotherUsersChildIsRefused) {
    Child child([] { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; });
    if (!child.ready()) {
        GTEST_SKIP() << "this test needs to run as root to start a process of another user";
    }
    if (::getuid() == 65534) {
        GTEST_SKIP();
    }
    EXPECT_EQ(errorOf([&] { liveTerminator().terminate(child.pid(), child.startTime()); }),
              MemoryCleanerError::signalFailed(child.pid(), EPERM));
    EXPECT_TRUE(child.running());
}

TEST(ProcessTerminatorLive, TreeEndsGrandchildrenAndForcesTheOneIgnoringTheRequest) {
    // Orphaned grandchildren come to this process, so it can reap them and
    // see what ended them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pids[2];
    ASSERT_EQ(::pipe2(pids, O_CLOEXEC), 0);
    Child parent([&] {
        auto grandchild = [&](bool ignoresRequest) {
            pid_t pid = ::fork();
            if (pid == 0) {
                if (ignoresRequest) {
                    ::signal(SIGTERM, SIG_IGN);
                }
                pid_t self = ::getpid();
                (void)!::write(pids[1], &self, sizeof self);
                while (true) {
                    ::pause();
                }
            }
            return pid > 0;
        };
        return grandchild(false) && grandchild(true);
    });
    ::close(pids[1]);
    ASSERT_TRUE(parent.ready());
    pid_t plain = -1;
    pid_t ignorer = -1;
    // Each grandchild reports once it is ready (the ignorer after ignoring).
    std::vector<pid_t> reported;
    pid_t pid = 0;
    while (reported.size() < 2 && ::read(pids[0], &pid, sizeof pid) == sizeof pid) {
        reported.push_back(pid);
    }
    ::close(pids[0]);
    // Whatever is left when the test fails is ended here.
    struct Leftovers {
        std::vector<pid_t>& pids;
        ~Leftovers() {
            for (auto left : pids) {
                ::kill(left, SIGKILL);
                ::waitpid(left, nullptr, 0);
            }
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } leftovers{reported};
    ASSERT_EQ(reported.size(), 2u);
    for (auto candidate : reported) {
        auto status = liveTable().identity(candidate);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->parentPID, parent.pid());
    }
    // The first grandchild forked is the plain one, but reports may come in
    // either order; ask the kernel which one ignores SIGTERM.
    auto ignoresTerm = [](pid_t candidate) {
        auto text = std::filesystem::path("/proc") / std::to_string(candidate) / "status";
        std::ifstream file(text);
        std::string line;
        while (std::getline(file, line)) {
            if (line.starts_with("SigIgn:")) {
                auto mask = std::stoull(line.substr(7), nullptr, 16);
                return (mask & (1ULL << (SIGTERM - 1))) != 0;
            }
        }
        return false;
    };
    plain = ignoresTerm(reported[0]) ? reported[1] : reported[0];
    ignorer = plain == reported[0] ? reported[1] : reported[0];
    ASSERT_TRUE(ignoresTerm(ignorer));

    std::promise<void> forced;
    auto forcedFuture = forced.get_future();
    auto seams = liveSeams();
    seams.forcingEnded = [&forced] { forced.set_value(); };
    ProcessTerminator terminator(std::move(seams));
    terminator.terminateTree(parent.pid(), parent.startTime(), 100ms);
    EXPECT_EQ(parent.endingSignal(), SIGTERM);
    EXPECT_EQ(endingSignalOf(plain), SIGTERM);
    ASSERT_EQ(forcedFuture.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(endingSignalOf(ignorer), SIGKILL);
    reported.clear();
}
