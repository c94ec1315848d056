#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Services/Commands/CommandError.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

using namespace duruzivoza;
using namespace std::chrono_literals;
namespace wire = deruzev::PrivilegedHelping;

namespace {

// File facts by path; everything else is missing.
struct FakeFiles {
    std::map<std::filesystem::path, std::pair<mode_t, uid_t>> entries;

    void add(const std::filesystem::path& path, mode_t mode, uid_t owner = 0) { entries[path] = {mode, owner}; }
    std::function<int(const std::filesystem::path&, struct stat&)> seam() {
        return [this](const std::filesystem::path& path, struct stat& facts) {
            auto found = entries.find(path);
            if (found == entries.end()) {
                errno = ENOENT;
                return -1;
            }
            facts = {};
            facts.st_mode = found->second.first;
            facts.st_uid = found->second.second;
            return 0;
        };
    }
};

class FakeRunner final : public CommandRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };
    std::function<CommandOutput()> answer = [] { return CommandOutput{}; };

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token) const override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({executable.string(), arguments});
        }
        changed_.notify_all();
        return answer();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool waitForCalls(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
};

// A socket layer that answers from a script; nothing touches the system.
class FakeSockets final : public UnixStreamSockets {
public:
    int connectError = 0;
    std::optional<PeerCredentials> peer = PeerCredentials{1, 0, 0};
    // Each receive takes the next piece; an empty script waits (EAGAIN), a
    // piece "<eof>" ends the stream.
    mutable std::deque<std::string> pieces;
    std::function<void()> onWait;

    mutable std::vector<std::string> connected;
    mutable std::string sent;
    mutable int opened = 0;
    mutable int closed = 0;

    Outcome connect(const std::string& path, std::chrono::microseconds) const override {
        connected.push_back(path);
        if (connectError != 0) {
            return {-1, connectError};
        }
        ++opened;
        return {7, 0};
    }
    Outcome send(int, const char* bytes, std::size_t length, std::chrono::microseconds) const override {
        // Two bytes at a time, to exercise the sending loop.
        auto count = std::min<std::size_t>(length, 2);
        sent.append(bytes, count);
        return {static_cast<std::ptrdiff_t>(count), 0};
    }
    Outcome receive(int, char* buffer, std::size_t capacity, std::chrono::microseconds) const override {
        if (pieces.empty()) {
            if (onWait) {
                onWait();
            }
            return {-1, EAGAIN};
        }
        auto piece = pieces.front();
        pieces.pop_front();
        if (piece == "<eof>") {
            return {0, 0};
        }
        if (piece == "<reset>") {
            return {-1, ECONNRESET};
        }
        auto count = std::min(capacity, piece.size());
        std::copy_n(piece.data(), count, buffer);
        return {static_cast<std::ptrdiff_t>(count), 0};
    }
    void close(int) const override { ++closed; }
    std::optional<PeerCredentials> peerCredentials(int, int* errnoValue) const override {
        if (!peer && errnoValue != nullptr) {
            *errnoValue = ENOTCONN;
        }
        return peer;
    }
};

const std::string socketUnit = "com.zelbrantovik.deruzev.helper.socket";
const std::string requestBytes = *wire::encode(wire::Request{1, "purgeMemoryWithReply:"});

// A machine below "/root" with a system manager, the socket up and root's,
// and the application installed in "/opt/deruzev".
struct Machine {
    FakeFiles files;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::shared_ptr<FakeSockets> sockets = std::make_shared<FakeSockets>();
    std::optional<std::string> team = "/opt/deruzev";
    int sleeps = 0;
    std::function<bool()> sleepAnswer = [] { return true; };
    std::chrono::steady_clock::time_point now{};

    Machine() {
        files.add("/root/run/systemd/system", S_IFDIR | 0755);
        files.add("/root/run/deruzev", S_IFDIR | 0755);
        files.add("/root/run/deruzev/helper.sock", S_IFSOCK | 0666);
    }
    void withoutSocket() { files.entries.erase("/root/run/deruzev/helper.sock"); }
    void withUnitFiles() {
        files.add("/opt/deruzev/lib/systemd/system/" + socketUnit, S_IFREG | 0644);
        files.add("/opt/deruzev/lib/systemd/system/com.zelbrantovik.deruzev.helper.service", S_IFREG | 0644);
    }
    void withEnabledUnit() { files.add("/root/etc/systemd/system/sockets.target.wants/" + socketUnit, S_IFLNK | 0777); }

    PrivilegedHelper helper() {
        PrivilegedHelper::Setup setup;
        setup.systemRoot = "/root";
        setup.installPrefixReader = [this] { return team; };
        setup.runner = runner;
        setup.sockets = sockets;
        setup.fileStatus = files.seam();
        setup.sleep = [this](std::chrono::milliseconds interval, std::stop_token) {
            EXPECT_EQ(interval, 2s);
            ++sleeps;
            return sleepAnswer();
        };
        setup.clock = [this] { return now; };
        return PrivilegedHelper(setup);
    }
};

std::string statusReply(std::int32_t status) { return wire::encode(wire::Reply::status(status)); }

PrivilegedHelperError purgeError(PrivilegedHelper helper, std::stop_token stop = {}) {
    try {
        auto status = helper.purgeMemory(stop);
        ADD_FAILURE() << "answered " << status;
    } catch (const PrivilegedHelperError& error) {
        return error;
    }
    return PrivilegedHelperError::noReply();
}

} // namespace

TEST(PrivilegedHelperState, FirstMatchWins) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        PrivilegedHelperState expected;
    };
    const std::vector<Case> cases = {
        {"socket up", [](Machine&) {}, PrivilegedHelperState::ready},
        {"no system manager, socket up", [](Machine& m) { m.files.entries.erase("/root/run/systemd/system"); },
         PrivilegedHelperState::unavailable},
        {"system manager path is a file", [](Machine& m) { m.files.add("/root/run/systemd/system", S_IFREG | 0644); },
         PrivilegedHelperState::unavailable},
        {"enabled, socket not up yet",
         [](Machine& m) {
             m.withoutSocket();
             m.withEnabledUnit();
             m.withUnitFiles();
         },
         PrivilegedHelperState::needsApproval},
        {"socket not root's, enabled",
         [](Machine& m) {
             m.files.add("/root/run/deruzev/helper.sock", S_IFSOCK | 0666, 1000);
             m.withEnabledUnit();
         },
         PrivilegedHelperState::needsApproval},
        {"socket folder writable by others, enabled",
         [](Machine& m) {
             m.files.add("/root/run/deruzev", S_IFDIR | 0777);
             m.withEnabledUnit();
         },
         PrivilegedHelperState::needsApproval},
        {"a file in the socket's place",
         [](Machine& m) { m.files.add("/root/run/deruzev/helper.sock", S_IFREG | 0644); },
         PrivilegedHelperState::unavailable},
        {"installed, not enabled",
         [](Machine& m) {
             m.withoutSocket();
             m.withUnitFiles();
         },
         PrivilegedHelperState::notInstalled},
        {"only the socket unit installed",
         [](Machine& m) {
             m.withoutSocket();
             m.withUnitFiles();
             m.files.entries.erase("/opt/deruzev/lib/systemd/system/com.zelbrantovik.deruzev.helper.service");
         },
         PrivilegedHelperState::unavailable},
        {"untrusted application, unit files present",
         [](Machine& m) {
             m.withoutSocket();
             m.withUnitFiles();
             m.team.reset();
         },
         PrivilegedHelperState::unavailable},
        {"nothing", [](Machine& m) { m.withoutSocket(); }, PrivilegedHelperState::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        c.arrange(machine);
        EXPECT_EQ(name(machine.helper().state()), name(c.expected));
    }
}

TEST(PrivilegedHelperInstall, EnablesTheSocketThroughPolkit) {
    Machine machine;
    EXPECT_EQ(machine.helper().install(), PrivilegedHelperState::ready);
    ASSERT_EQ(machine.runner->calls().size(), 1U);
    EXPECT_EQ(machine.runner->calls()[0],
              (FakeRunner::Call{"/usr/bin/pkexec", {"/usr/bin/systemctl", "enable", "--now", socketUnit}}));
}

TEST(PrivilegedHelperInstall, AnInstalledApplicationNamesItsOwnPolkitProgram) {
    const std::string program = "/opt/deruzev/libexec/deruzev/deruzev-enable-helper";
    auto install = [](Machine& machine) {
        machine.files.add("/opt/deruzev/libexec", S_IFDIR | 0755);
        machine.files.add("/opt/deruzev/libexec/deruzev", S_IFDIR | 0755);
        machine.files.add("/opt/deruzev/libexec/deruzev/deruzev-enable-helper", S_IFREG | 0755);
    };
    {
        Machine machine;
        install(machine);
        EXPECT_EQ(machine.helper().install(), PrivilegedHelperState::ready);
        machine.helper().openApproval();
        ASSERT_TRUE(machine.runner->waitForCalls(2));
        EXPECT_EQ(machine.runner->calls()[0], (FakeRunner::Call{"/usr/bin/pkexec", {program, "enable"}}));
        EXPECT_EQ(machine.runner->calls()[1], (FakeRunner::Call{"/usr/bin/pkexec", {program, "start"}}));
    }
    {
        Machine machine;
        install(machine);
        machine.files.add("/opt/deruzev/libexec/deruzev/deruzev-enable-helper", S_IFREG | 0755, 1000);
        machine.helper().install();
        ASSERT_EQ(machine.runner->calls().size(), 1U);
        EXPECT_EQ(machine.runner->calls()[0].arguments.front(), "/usr/bin/systemctl")
            << "a program someone else could change is not run as root";
    }
    {
        Machine machine;
        install(machine);
        machine.team.reset();
        machine.helper().install();
        ASSERT_EQ(machine.runner->calls().size(), 1U);
        EXPECT_EQ(machine.runner->calls()[0].arguments.front(), "/usr/bin/systemctl") << "no trustworthy installation";
    }
}

TEST(PrivilegedHelperInstall, AFailureWhileApprovalIsPendingIsNeedsApproval) {
    Machine machine;
    machine.withoutSocket();
    machine.withEnabledUnit();
    machine.runner->answer = [] { return CommandOutput{"", "Error executing command as another user", 126, {}}; };
    EXPECT_EQ(machine.helper().install(), PrivilegedHelperState::needsApproval);
}

TEST(PrivilegedHelperInstall, OtherFailuresAreThrownUnchanged) {
    Machine machine;
    machine.withoutSocket();
    machine.withUnitFiles();
    machine.runner->answer = [] { return CommandOutput{"", "Not authorized", 127, {}}; };
    try {
        machine.helper().install();
        ADD_FAILURE() << "no error";
    } catch (const CommandError& error) {
        EXPECT_EQ(error, CommandError::failed("/usr/bin/pkexec", 127, "Not authorized"));
    }
    machine.runner->answer = []() -> CommandOutput {
        throw CommandError::launchFailed("/usr/bin/pkexec", "No such file or directory");
    };
    try {
        machine.helper().install();
        ADD_FAILURE() << "no error";
    } catch (const CommandError& error) {
        EXPECT_TRUE(error.isLaunchFailure());
    }
}

TEST(PrivilegedHelperApproval, OpenApprovalStartsTheSocketInTheBackground) {
    Machine machine;
    machine.helper().openApproval();
    ASSERT_TRUE(machine.runner->waitForCalls(1));
    EXPECT_EQ(machine.runner->calls()[0],
              (FakeRunner::Call{"/usr/bin/pkexec", {"/usr/bin/systemctl", "start", socketUnit}}));
}

TEST(PrivilegedHelperApproval, WaitsUntilReadyForAtMost150Sleeps) {
    {
        Machine machine;
        machine.withoutSocket();
        EXPECT_FALSE(machine.helper().waitForApproval({}));
        EXPECT_EQ(machine.sleeps, 150);
    }
    {
        Machine machine;
        machine.withoutSocket();
        machine.sleepAnswer = [&machine] {
            if (machine.sleeps == 3) {
                machine.files.add("/root/run/deruzev/helper.sock", S_IFSOCK | 0666);
            }
            return true;
        };
        EXPECT_TRUE(machine.helper().waitForApproval({}));
        EXPECT_EQ(machine.sleeps, 3);
    }
    {
        // A cancelled sleep answers false at once, without another look.
        Machine machine;
        machine.withoutSocket();
        machine.sleepAnswer = [&machine] {
            machine.files.add("/root/run/deruzev/helper.sock", S_IFSOCK | 0666);
            return false;
        };
        EXPECT_FALSE(machine.helper().waitForApproval({}));
        EXPECT_EQ(machine.sleeps, 1);
    }
}

TEST(PrivilegedHelperApproval, TheLiveSleepEndsWhenStopped) {
    PrivilegedHelper::Setup setup;
    setup.systemRoot = "/nonexistent-root";
    setup.approvalInterval = 1h;
    setup.runner = std::make_shared<FakeRunner>();
    setup.sockets = std::make_shared<FakeSockets>();
    PrivilegedHelper helper(setup);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(helper.waitForApproval(stop.get_token()));
}

// The client opens no socket and runs no program of its own choosing:
// without its sockets or its runner it is not made at all.
TEST(PrivilegedHelperApproval, AClientWithoutSocketsOrRunnerIsRefused) {
    PrivilegedHelper::Setup setup;
    setup.systemRoot = "/nonexistent-root";
    EXPECT_THROW(PrivilegedHelper{setup}, std::invalid_argument);
    setup.runner = std::make_shared<FakeRunner>();
    EXPECT_THROW(PrivilegedHelper{setup}, std::invalid_argument) << "without sockets";
    setup.runner = nullptr;
    setup.sockets = std::make_shared<FakeSockets>();
    EXPECT_THROW(PrivilegedHelper{setup}, std::invalid_argument) << "without a runner";
}

TEST(PrivilegedHelperPurge, SendsTheOneRequestAndAnswersTheStatus) {
    for (std::int32_t status : {0, -1, EROFS}) {
        Machine machine;
        // The reply arrives in pieces.
        auto reply = statusReply(status);
        machine.sockets->pieces = {reply.substr(0, 3), reply.substr(3, 4), reply.substr(7)};
        EXPECT_EQ(machine.helper().purgeMemory({}), status);
        EXPECT_EQ(machine.sockets->connected, std::vector<std::string>{"/root/run/deruzev/helper.sock"});
        EXPECT_EQ(machine.sockets->sent, requestBytes);
        EXPECT_EQ(machine.sockets->closed, 1);
    }
}

TEST(PrivilegedHelperPurge, TalksOnlyToATrustworthyServer) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> arrange;
        int expectedErrno;
        bool connects;
    };
    const std::vector<Case> cases = {
        {"socket owned by a user",
         [](Machine& m) { m.files.add("/root/run/deruzev/helper.sock", S_IFSOCK | 0666, 1000); }, EPERM, false},
        {"socket folder owned by a user", [](Machine& m) { m.files.add("/root/run/deruzev", S_IFDIR | 0755, 1000); },
         EPERM, false},
        {"socket folder writable by its group", [](Machine& m) { m.files.add("/root/run/deruzev", S_IFDIR | 0775); },
         EPERM, false},
        {"no socket", [](Machine& m) { m.withoutSocket(); }, EPERM, false},
        {"a regular file instead", [](Machine& m) { m.files.add("/root/run/deruzev/helper.sock", S_IFREG | 0644); },
         EPERM, false},
        {"server says another user",
         [](Machine& m) {
             m.sockets->peer = UnixStreamSockets::PeerCredentials{42, 1000, 1000};
         },
         EPERM, true},
        {"server credentials unknown", [](Machine& m) { m.sockets->peer.reset(); }, ENOTCONN, true},
        {"refused", [](Machine& m) { m.sockets->connectError = ECONNREFUSED; }, ECONNREFUSED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        c.arrange(machine);
        machine.sockets->pieces = {statusReply(0)};
        auto error = purgeError(machine.helper());
        EXPECT_EQ(error, PrivilegedHelperError::connection(c.expectedErrno));
        EXPECT_EQ(machine.sockets->connected.empty(), !c.connects);
        EXPECT_EQ(machine.sockets->sent, "") << "nothing is sent";
        EXPECT_EQ(machine.sockets->closed, machine.sockets->opened);
    }
}

TEST(PrivilegedHelperPurge, AnUntrustedApplicationMakesNoConnection) {
    Machine machine;
    machine.team.reset();
    EXPECT_EQ(purgeError(machine.helper()), PrivilegedHelperError::unsignedApp());
    EXPECT_TRUE(machine.sockets->connected.empty());
    EXPECT_EQ(PrivilegedHelperError::unsignedApp().description(), L("memory.helper.unsigned"));
}

TEST(PrivilegedHelperPurge, WhatEndsTheCallWithoutAStatus) {
    struct Case {
        const char* name;
        std::deque<std::string> pieces;
        PrivilegedHelperError expected;
    };
    const std::vector<Case> cases = {
        {"end of stream before the reply", {"<eof>"}, PrivilegedHelperError::connection(ECONNRESET)},
        {"end of stream mid-reply",
         {statusReply(0).substr(0, 5), "<eof>"},
         PrivilegedHelperError::connection(ECONNRESET)},
        {"reset (the helper refused this program)", {"<reset>"}, PrivilegedHelperError::connection(ECONNRESET)},
        {"an error reply",
         {wire::encode(wire::Reply::error(wire::WireError::unknownCall))},
         PrivilegedHelperError::noReply()},
        {"a reply of another version",
         {*wire::frame(std::string("\x02\x00\x00\x00\x00\x00", 6))},
         PrivilegedHelperError::noReply()},
        {"not a reply", {*wire::frame("hello")}, PrivilegedHelperError::noReply()},
        {"an oversized frame", {std::string("\x00\x01\x00\x00", 4)}, PrivilegedHelperError::noReply()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.sockets->pieces = c.pieces;
        EXPECT_EQ(purgeError(machine.helper()), c.expected);
        EXPECT_EQ(machine.sockets->closed, 1);
    }
}

TEST(PrivilegedHelperPurge, GivesUpAfterTheDeadline) {
    Machine machine;
    // Each wait for the reply moves the clock on by 30 seconds.
    machine.sockets->onWait = [&machine] { machine.now += 30s; };
    auto error = purgeError(machine.helper());
    EXPECT_EQ(error, PrivilegedHelperError::connection(ETIMEDOUT));
    EXPECT_EQ(machine.now, std::chrono::steady_clock::time_point{} + 120s);
    EXPECT_EQ(machine.sockets->closed, 1);
    EXPECT_EQ(error.description(), L("memory.helper.no_answer", systemMessage(ETIMEDOUT)));
}

TEST(PrivilegedHelperPurge, StopsWhenAsked) {
    Machine machine;
    std::stop_source stop;
    machine.sockets->onWait = [&stop] { stop.request_stop(); };
    EXPECT_EQ(purgeError(machine.helper(), stop.get_token()), PrivilegedHelperError::connection(ECANCELED));
    EXPECT_EQ(machine.sockets->closed, 1);
}

TEST(PrivilegedHelperPurge, ErrorTexts) {
    EXPECT_EQ(PrivilegedHelperError::noReply().description(), "The memory helper did not answer the request.");
    EXPECT_EQ(PrivilegedHelperError::connection(EACCES).description(),
              "The memory helper could not be reached: " + systemMessage(EACCES));
}

TEST(PrivilegedHelperPurge, HelperAnswersAHelperThatIsMissingOrSilentIsSaidPlainly) {
    const std::string notRunning = "The memory helper is not installed or not running, so memory was not freed.";
    const auto noAnswer = [](int errnoValue) {
        return "The memory helper did not answer (" + systemMessage(errnoValue) +
               "), so memory may not have been freed.";
    };
    struct Case {
        int errnoValue;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {ENOENT, notRunning},               // no socket
        {ECONNREFUSED, notRunning},         // no one listening on it
        {ETIMEDOUT, noAnswer(ETIMEDOUT)},   // no reply in time
        {ECONNRESET, noAnswer(ECONNRESET)}, // closed without a reply
        {EPIPE, noAnswer(EPIPE)},           // closed before the request was taken
        {EPERM, "The memory helper could not be reached: " + systemMessage(EPERM)}, // not the system's socket
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(PrivilegedHelperError::connection(c.errnoValue).description(), c.expected);
    }
}
