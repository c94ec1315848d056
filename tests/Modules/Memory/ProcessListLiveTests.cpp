// Reads the real /proc, but only about this test process and the children it
// starts; no other process is signalled.
#include "Services/CodingAgents/CodingAgent.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/RunningPrograms.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

using namespace duruzivoza;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The live probe, asked only about the pids a test owns.
class OwnProcessesProbe : public ProcessProbe {
public:
    explicit OwnProcessesProbe(std::set<std::int32_t> own) : own_(std::move(own)) {}
    bool canSignal(std::int32_t pid) const override {
        return own_.contains(pid) && ProcessProbe::live()->canSignal(pid);
    }
    long clockTicksPerSecond() const override { return ProcessProbe::live()->clockTicksPerSecond(); }
    long pageSize() const override { return ProcessProbe::live()->pageSize(); }
    std::uint32_t userID() const override { return ProcessProbe::live()->userID(); }

private:
    std::set<std::int32_t> own_;
};

// /bin/sleep started with a small environment; killed and reaped at the end.
class SleepingChild {
public:
    SleepingChild() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const char* arguments[] = {"/bin/sleep", "30", nullptr};
            const char* environment[] = {"CLAUDECODE=1", "API_TOKEN=secret", "PATH=/usr/bin:/bin", nullptr};
            ::execve("/bin/sleep", const_cast<char* const*>(arguments), const_cast<char* const*>(environment));
            int error = errno;
            (void)!::write(ready[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The pipe closes on exec: after that the child's /proc entry shows sleep.
        int error = 0;
        if (pid_ > 0 && ::read(ready[0], &error, sizeof error) > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        ::close(ready[0]);
    }
    ~SleepingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

const RunningProcess* liveProcessWithPID(const std::vector<RunningProcess>& processes, std::int32_t pid) {
    auto found = std::find_if(processes.begin(), processes.end(),
                              [pid](const RunningProcess& process) { return process.pid == pid; });
    return found == processes.end() ? nullptr : &*found;
}

} // namespace

TEST(ProcessListLive, ReadsThisProcessAndAChildItStarts) {
    SleepingChild child;
    ASSERT_GT(child.pid(), 0);
    const std::int32_t self = ::getpid();
    ProcessList list("/proc", std::make_shared<OwnProcessesProbe>(std::set<std::int32_t>{self, child.pid()}));

    auto first = list.snapshot();
    auto second = list.snapshot();
    auto identities = list.identities();

    const auto* me = liveProcessWithPID(first, self);
    const auto* sleeper = liveProcessWithPID(first, child.pid());
    ASSERT_NE(me, nullptr);
    ASSERT_NE(sleeper, nullptr);

    auto ownExecutable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(me->path, ownExecutable.string());
    EXPECT_EQ(me->name, ownExecutable.filename().string());
    EXPECT_EQ(me->parentPID, ::getppid());
    EXPECT_EQ(me->responsiblePID, self);
    EXPECT_TRUE(me->canSignal);
    EXPECT_FALSE(me->executableUnreadable);
    // The private memory is read on request, and stays within the bound.
    EXPECT_FALSE(me->footprintBytes.has_value());
    const auto footprint = list.privateMemory(*me);
    ASSERT_TRUE(footprint.has_value());
    EXPECT_GT(*footprint, 0);
    ASSERT_TRUE(me->footprintBoundBytes.has_value());
    EXPECT_LE(*footprint, *me->footprintBoundBytes);
    ASSERT_TRUE(me->startDate.has_value());
    auto now = std::chrono::system_clock::now();
    EXPECT_LE(*me->startDate, now + std::chrono::seconds(2));
    EXPECT_GE(*me->startDate, now - std::chrono::hours(24));

    EXPECT_EQ(sleeper->parentPID, self);
    EXPECT_EQ(sleeper->path, std::filesystem::canonical("/bin/sleep").string());
    EXPECT_EQ(sleeper->name, "sleep");
    EXPECT_TRUE(sleeper->canSignal);
    EXPECT_GE(sleeper->startTime, me->startTime);

    // The identity of a process does not move between reads.
    EXPECT_EQ(liveProcessWithPID(second, self)->startTime, me->startTime);
    EXPECT_EQ(liveProcessWithPID(second, child.pid())->startTime, sleeper->startTime);
    auto identity = std::find_if(identities.begin(), identities.end(),
                                 [&](const ProcessIdentity& entry) { return entry.pid == child.pid(); });
    ASSERT_NE(identity, identities.end());
    EXPECT_EQ(*identity, (ProcessIdentity{child.pid(), self, sleeper->startTime}));

    auto below = ProcessList::descendants(self, first);
    EXPECT_TRUE(std::any_of(below.begin(), below.end(),
                            [&](const RunningProcess& process) { return process.pid == child.pid(); }));

    auto launch = list.launch(child.pid());
    EXPECT_THAT(launch.arguments, ElementsAre("/bin/sleep", "30"));
    EXPECT_THAT(launch.environment, ElementsAre(Pair("CLAUDECODE", "1")));
    EXPECT_EQ(CodingAgent::attributed(launch.environment), CodingAgent(CodingAgent::Kind::claudeCode));

    auto programs = RunningPrograms::processes(std::filesystem::path(sleeper->path).parent_path(), first);
    EXPECT_TRUE(std::any_of(programs.begin(), programs.end(),
                            [&](const RunningProcess& process) { return process.pid == child.pid(); }));
}

TEST(ProcessListLive, AnotherUsersExecutableIsUnreadableAndPassedOverByRunningChecks) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    const pid_t self = ::getpid();
    std::string command;
    std::getline(std::ifstream("/proc/self/comm"), command);
    test::TemporaryFolder folder;

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        ProcessList list("/proc", std::make_shared<OwnProcessesProbe>(std::set<std::int32_t>{}));
        try {
            auto snapshot = list.snapshot();
            const auto* parent = liveProcessWithPID(snapshot, self);
            if (parent == nullptr) {
                ::_exit(11);
            }
            if (!parent->executableUnreadable || !parent->path.empty() || list.resolvePath(self) != "") {
                ::_exit(12);
            }
            if (parent->name != command) {
                ::_exit(13);
            }
            // Kernel threads run no executable: never counted as unreadable.
            for (const auto& record : list.processTable()) {
                const auto* entry = liveProcessWithPID(snapshot, record.pid);
                if ((record.flags & 0x00200000) != 0 && entry != nullptr && entry->executableUnreadable) {
                    ::_exit(17);
                }
            }
            // The root process belongs to another user: running checks pass
            // it over, so its unreadable executable does not make the answer
            // unknown.
            if (!parent->ownedByAnotherUser || !list.isOwnedByAnotherUser(self)) {
                ::_exit(18);
            }
            if (RunningPrograms::status(folder.path(), {*parent}) != RunningStatus::notRunning()) {
                ::_exit(14);
            }
            if (!list.launch(self).environment.empty()) {
                ::_exit(15);
            }
        } catch (...) {
            ::_exit(16);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
