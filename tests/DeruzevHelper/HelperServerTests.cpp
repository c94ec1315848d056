#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/HelperServer.h"
#include "DeruzevHelper/Occurrences.h"
#include "DeruzevHelper/OwnExecutable.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

using namespace deruzev;
using namespace deruzev::helper;
namespace wire = deruzev::PrivilegedHelping;
using deruzev::test::occurrences;
using deruzev::test::ownExecutable;
using deruzev::test::ownExecutableIsRootOnly;
using duruzivoza::test::TemporaryFolder;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

std::string framed(const std::string& payload) { return *wire::frame(payload); }

const std::string purgeRequest = *wire::encode(wire::Request{1, std::string(wire::purgeMemoryCall)});

// A small file's text, read with plain system calls.
std::string smallFile(const std::string& path) {
    std::string text;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return text;
    }
    char buffer[1024];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

// A pidfd's process, read from /proc/self/fdinfo; 0 when unreadable.
pid_t pidOfPidfd(int pidfd) {
    auto text = smallFile("/proc/self/fdinfo/" + std::to_string(pidfd));
    auto at = text.find("\nPid:");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::strtol(text.c_str() + at + 5, nullptr, 10));
}

// The start time of this process (field 22 of /proc/self/stat).
std::uint64_t ownStartTicks() {
    auto text = smallFile("/proc/self/stat");
    const char* at = text.c_str() + text.rfind(')') + 1;
    // After the name: state is field 3, so the start time is the 20th field.
    for (int field = 3; field < 22; ++field) {
        at = std::strchr(at + 1, ' ');
    }
    return std::strtoull(at + 1, nullptr, 10);
}

// An authority that answers as the test says (authorised unless told
// otherwise) and remembers whom it was asked about. A silent one keeps its
// answers until the test lets them go.
class FakeAuthority : public Authority {
public:
    struct Seen {
        Subject subject;
        pid_t pidfdProcess = 0; // the process the borrowed pidfd named during the call
        std::chrono::milliseconds timeLeft{0};
    };

    void check(const Subject& subject, std::chrono::milliseconds timeLeft, Done done) override {
        Verdict verdict{Answer::authorised, ""};
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({subject, pidOfPidfd(subject.pidfd), timeLeft});
            if (silent_) {
                held_.push_back(std::move(done));
                return;
            }
            if (!answers_.empty()) {
                verdict = answers_.front();
                answers_.pop_front();
            }
        }
        done(std::move(verdict));
    }

    void answerNext(Verdict verdict) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(verdict));
    }
    void beSilent() {
        std::lock_guard lock(mutex_);
        silent_ = true;
    }
    // Answers every check it kept: authorised, late.
    void answerHeld() {
        std::vector<Done> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& done : held) {
            done({Answer::authorised, ""});
        }
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Verdict> answers_;
    std::vector<Seen> seen_;
    bool silent_ = false;
    std::vector<Done> held_;
};

// Limits for tests: no minimum interval between purges unless a test sets one.
HelperServer::Limits testLimits() {
    HelperServer::Limits limits;
    limits.minimumInterval = std::chrono::milliseconds(0);
    return limits;
}

struct ServerOptions {
    std::filesystem::path application = ownExecutable();
    HelperServer::Limits limits = testLimits();
    // How long each purge takes.
    std::chrono::milliseconds purgeTakes{0};
    // The steady clock; otherwise one that never moves (no timeout, no idle exit).
    bool realClock = false;
    int backlog = 16;
};

// The helper's loop on a private socket in this process, with a purge that
// only counts. The test process is the application: the peer check is given
// this test program as the application executable.
class RunningServer {
public:
    explicit RunningServer(ServerOptions options = {})
        : delegate_(options.realClock ? ListenerDelegate::Clock([] { return std::chrono::steady_clock::now(); })
                                      : ListenerDelegate::Clock([] { return ListenerDelegate::TimePoint{}; })) {
        socketPath_ = folder_ / "helper.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, options.backlog), 0);
        // Other users reach it too, as they reach the installed socket.
        ::chmod(folder_.path().c_str(), 0755);
        ::chmod(socketPath_.c_str(), 0666);
        PurgeCalls calls;
        calls.sync = [] {};
        calls.openForWriting = [this, takes = options.purgeTakes](const std::filesystem::path&) {
            int running = ++running_;
            int most = mostAtOnce_.load();
            while (running > most && !mostAtOnce_.compare_exchange_weak(most, running)) {
            }
            std::this_thread::sleep_for(takes);
            ++purges_;
            --running_;
            return PurgeCalls::Result{-1, EROFS};
        };
        calls.write = [](int, const char*, std::size_t) { return PurgeCalls::Result{1, 0}; };
        calls.close = [](int) {};
        server_ = std::make_unique<HelperServer>(listener_, PeerCheck(std::move(options.application)),
                                                 HelperService(calls), authority_, delegate_, options.limits);
        thread_ = std::thread([this] { exitStatus_ = server_->run(); });
    }
    ~RunningServer() {
        server_->requestStop();
        thread_.join();
        server_.reset();
        ::close(listener_);
    }

    // A connected socket (blocking, five-second receive timeout).
    int connect() const {
        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval wait{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return socket;
    }

    // Connects, sends `request`, closes the sending side when asked, and
    // reads until the helper closes (or five seconds pass).
    struct Exchange {
        std::string received;
        bool closedByHelper = false;
    };
    Exchange exchange(const std::string& request, bool closeSending = true) const {
        int socket = connect();
        if (!request.empty()) {
            const auto sent = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
            // A refused peer may be closed before its request is written.
            if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
                ::close(socket);
                return {{}, true};
            }
            EXPECT_EQ(sent, static_cast<ssize_t>(request.size()));
        }
        if (closeSending) {
            ::shutdown(socket, SHUT_WR);
        }
        auto result = readUntilClosed(socket);
        ::close(socket);
        return result;
    }

    static Exchange readUntilClosed(int socket) {
        Exchange result;
        char buffer[512];
        for (;;) {
            ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
            // A helper that closes without reading what was sent resets the
            // connection instead of ending the stream.
            if (count == 0 || (count < 0 && errno == ECONNRESET)) {
                result.closedByHelper = true;
                break;
            }
            if (count < 0) {
                break;
            }
            result.received.append(buffer, static_cast<std::size_t>(count));
        }
        return result;
    }

    int purges() const { return purges_; }
    int mostPurgesAtOnce() const { return mostAtOnce_; }
    FakeAuthority& authority() { return authority_; }
    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    TemporaryFolder folder_;
    std::filesystem::path socketPath_;
    int listener_ = -1;
    ListenerDelegate delegate_;
    FakeAuthority authority_;
    std::unique_ptr<HelperServer> server_;
    std::thread thread_;
    std::atomic<int> exitStatus_{-1};
    std::atomic<int> purges_{0};
    std::atomic<int> running_{0};
    std::atomic<int> mostAtOnce_{0};
};

// Sends one request on a connected socket and reads one whole reply frame.
std::string askOnce(int socket) {
    EXPECT_EQ(::send(socket, purgeRequest.data(), purgeRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(purgeRequest.size()));
    std::string received;
    char buffer[64];
    while (!std::holds_alternative<wire::Frame>(wire::nextFrame(received))) {
        ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return received;
}

// The helper's log lines while it lives.
class HelperLines {
public:
    HelperLines() {
        HelperLog::setSinkForTesting([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            text_ += line;
        });
    }
    ~HelperLines() { HelperLog::setSinkForTesting({}); }
    HelperLines(const HelperLines&) = delete;
    HelperLines& operator=(const HelperLines&) = delete;

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// In a forked child: closes every descriptor above standard error but the two given.
void keepOnly(int one, int other) {
    int low = std::min(one, other);
    int high = std::max(one, other);
    ::close_range(3, static_cast<unsigned>(low - 1), 0);
    ::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    ::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

// A process of another user forked from this test program, so that the peer
// check takes it for the application: it connects, sends `sent`, and reports
// on a pipe what it received, once the helper closed the connection
// ("closed <bytes>"), or once it is let go or has `replyBytes` bytes ("open
// <bytes>"). Root only.
class OtherUserPeer {
public:
    OtherUserPeer(const std::filesystem::path& socket, uid_t uid, const std::string& sent = "",
                  std::size_t replyBytes = 0) {
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on. The helper's
            // connections live in this process too: a copy kept here would
            // hide their closing from their peers.
            keepOnly(report[1], release[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
                ::_exit(126);
            }
            int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::_exit(1);
            }
            (void)::write(report[1], "+", 1);
            if (!sent.empty()) {
                (void)::send(connection, sent.data(), sent.size(), MSG_NOSIGNAL);
            }
            char got[512];
            std::size_t filled = 0;
            bool closed = false;
            pollfd watched[2] = {{connection, POLLIN, 0}, {release[0], POLLIN, 0}};
            while (!closed && (replyBytes == 0 || filled < replyBytes)) {
                if (::poll(watched, 2, -1) < 0) {
                    continue;
                }
                if (watched[1].revents != 0) {
                    break;
                }
                ssize_t count = ::recv(connection, got + filled, sizeof got - filled, 0);
                closed = count <= 0;
                filled += closed ? 0 : static_cast<std::size_t>(count);
            }
            (void)::write(report[1], closed ? "closed " : "open ", closed ? 7 : 5);
            (void)::write(report[1], got, filled);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        report_ = report[0];
        release_ = release[1];
        char ready = 0;
        connected_ = ::read(report_, &ready, 1) == 1 && ready == '+';
    }
    ~OtherUserPeer() {
        letGo();
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) {
            ::close(report_);
        }
    }
    OtherUserPeer(const OtherUserPeer&) = delete;
    OtherUserPeer& operator=(const OtherUserPeer&) = delete;

    bool connected() const { return connected_; }
    pid_t pid() const { return pid_; }
    void letGo() {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
    }
    // What it reported within `wait`; empty while its connection is open.
    std::string report(std::chrono::milliseconds wait) {
        pollfd readable{report_, POLLIN, 0};
        std::string text;
        if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) {
            return text;
        }
        char buffer[512];
        ssize_t count = 0;
        while ((count = ::read(report_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    int release_ = -1;
    bool connected_ = false;
};

// Whether these tests can play another user: root, with a test program the
// peer check takes for the application.
bool canPlayAnotherUser() { return ::geteuid() == 0 && ownExecutableIsRootOnly(); }

constexpr uid_t otherUser = 1000;

// How long one request of this process takes to be answered, and the answer.
struct Timed {
    std::string reply;
    std::chrono::steady_clock::duration took;
};
Timed timedAsk(const RunningServer& server) {
    auto started = std::chrono::steady_clock::now();
    int socket = server.connect();
    auto reply = askOnce(socket);
    auto took = std::chrono::steady_clock::now() - started;
    ::close(socket);
    return {reply, took};
}
} // namespace

TEST(HelperServer, AnswersEachRequestAndEveryMalformedOneOnce) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    RunningServer server;
    const std::string call(wire::purgeMemoryCall);
    const auto statusReply = wire::encode(wire::Reply::status(EROFS));
    auto errorReply = [](wire::WireError error) { return wire::encode(wire::Reply::error(error)); };
    struct Case {
        const char* name;
        std::string sent;
        std::string expected;
        int purges;
    };
    const std::vector<Case> cases = {
        {"a purge", purgeRequest, statusReply, 1},
        {"two purges in a row", purgeRequest + purgeRequest, statusReply + statusReply, 2},
        {"oversized frame", bytes({0, 0, 1, 1}) + std::string(257, 'x'), errorReply(wire::WireError::malformed), 0},
        {"huge length alone", bytes({0xFF, 0xFF, 0xFF, 0xFF}), errorReply(wire::WireError::malformed), 0},
        {"empty payload", framed(""), errorReply(wire::WireError::malformed), 0},
        {"version 2", framed(bytes({2, 21}) + call), errorReply(wire::WireError::unsupportedVersion), 0},
        {"unknown call", framed(bytes({1, 4}) + "quit"), errorReply(wire::WireError::unknownCall), 0},
        {"trailing bytes", framed(bytes({1, 21}) + call + "!"), errorReply(wire::WireError::malformed), 0},
        {"a purge, then garbage", purgeRequest + framed(bytes({1})),
         statusReply + errorReply(wire::WireError::malformed), 1},
        {"stops mid-header", bytes({0, 0}), "", 0},
        {"stops mid-message", purgeRequest.substr(0, 10), "", 0},
        {"nothing at all", "", "", 0},
    };
    int purges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = server.exchange(c.sent);
        EXPECT_TRUE(result.closedByHelper);
        EXPECT_EQ(result.received, c.expected);
        purges += c.purges;
        EXPECT_EQ(server.purges(), purges);
    }
    // Nothing it was sent ended the helper.
    EXPECT_EQ(server.exchange(purgeRequest).received, statusReply);
}

TEST(HelperServer, ClosesARefusedPeerUnreadAndUnanswered) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    HelperLog::setSinkForTesting([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    {
        TemporaryFolder folder;
        auto other = folder.write("bin/Deruzev", "another program");
        ::chmod(other.parent_path().c_str(), 0755);
        ::chmod(other.c_str(), 0755);
        RunningServer server(ServerOptions{other});
        auto result = server.exchange(purgeRequest, false);
        EXPECT_TRUE(result.closedByHelper);
        EXPECT_EQ(result.received, "");
        EXPECT_EQ(server.purges(), 0);
    }
    HelperLog::setSinkForTesting({});
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(" notice [helper] refused a connection from pid " + std::to_string(::getpid()) + " uid " +
                            std::to_string(::geteuid()) + ": peer is not the application"),
              std::string::npos)
        << lines[0];
}

TEST(HelperHardening, EveryRequestIsAuthorisedWithThePeerProcessAsItsSubject) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    HelperLog::setSinkForTesting([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    {
        ServerOptions options;
        options.limits.refusalMemory = std::chrono::milliseconds(0);
        RunningServer server(options);
        // Each request is asked about, and the authority's answer of the
        // moment counts. A refused request closes its connection.
        server.authority().answerNext({Authority::Answer::authorised, ""});
        server.authority().answerNext({Authority::Answer::notAuthorised, "not authorised"});
        server.authority().answerNext({Authority::Answer::unavailable, "the system bus is unreachable: gone"});
        server.authority().answerNext({Authority::Answer::authorised, ""});
        const auto purged = wire::encode(wire::Reply::status(EROFS));
        int socket = server.connect();
        EXPECT_EQ(askOnce(socket), purged);
        EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(wire::notAuthorisedStatus)));
        EXPECT_TRUE(RunningServer::readUntilClosed(socket).closedByHelper);
        ::close(socket);
        socket = server.connect();
        EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(wire::authorityUnavailableStatus)));
        EXPECT_TRUE(RunningServer::readUntilClosed(socket).closedByHelper);
        ::close(socket);
        socket = server.connect();
        EXPECT_EQ(askOnce(socket), purged);
        ::close(socket);
        EXPECT_EQ(server.purges(), 2);

        auto seen = server.authority().seen();
        ASSERT_EQ(seen.size(), 4U);
        for (const auto& one : seen) {
            EXPECT_EQ(one.subject.pid, ::getpid());
            EXPECT_EQ(one.subject.uid, ::geteuid());
            EXPECT_EQ(one.subject.startTicks, ownStartTicks());
            EXPECT_EQ(one.pidfdProcess, ::getpid()) << "the subject's pidfd names the peer";
            EXPECT_EQ(one.timeLeft, options.limits.authorisationDeadline);
        }
    }
    HelperLog::setSinkForTesting({});
    std::string all;
    for (const auto& line : lines) {
        all += line;
    }
    auto who = "pid " + std::to_string(::getpid()) + " uid " + std::to_string(::geteuid());
    EXPECT_NE(all.find("refused a purge for " + who + ": not authorised"), std::string::npos) << all;
    EXPECT_NE(all.find("refused a purge for " + who + ": the system bus is unreachable: gone"), std::string::npos)
        << all;
}

TEST(HelperHardening, ThreeHundredConnectionsShareOnePurge) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    // Both ends of each connection and a pidfd per peer live in this process.
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_cur < 2048) {
        descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, 2048);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    constexpr int count = 300;
    ServerOptions options;
    options.limits.maximumConnections = count;
    options.limits.connectionsPerUser = count;
    options.limits.readTimeout = std::chrono::seconds(30);
    options.limits.minimumInterval = std::chrono::seconds(60);
    options.purgeTakes = std::chrono::milliseconds(300);
    options.realClock = true;
    options.backlog = 512;
    RunningServer server(options);

    // All of them connect and ask at once.
    std::vector<pollfd> waiting;
    for (int i = 0; i < count; ++i) {
        int socket = server.connect();
        ASSERT_GE(socket, 0);
        ASSERT_EQ(::send(socket, purgeRequest.data(), purgeRequest.size(), MSG_NOSIGNAL | MSG_DONTWAIT),
                  static_cast<ssize_t>(purgeRequest.size()));
        waiting.push_back({socket, POLLIN, 0});
    }
    // The purge's status, or, for a request authorised after it ended, too soon.
    const auto purged = wire::encode(wire::Reply::status(EROFS));
    const auto tooSoon = wire::encode(wire::Reply::status(wire::tooSoonStatus));
    int answered = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GE(::poll(waiting.data(), waiting.size(), 1000), 0);
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            char buffer[64];
            ssize_t got = ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            auto reply = std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            EXPECT_TRUE(reply == purged || reply == tooSoon);
            answered += got > 0 ? 1 : 0;
            ::close(it->fd);
            it = waiting.erase(it);
        }
    }
    for (auto& left : waiting) {
        ::close(left.fd);
    }
    EXPECT_EQ(answered, count);
    EXPECT_EQ(server.purges(), 1) << "requests in flight share the running purge; later ones are too soon";
    EXPECT_EQ(server.mostPurgesAtOnce(), 1);
    // Each request is authorised: by a check of its own, or by the one under
    // way for its process when it came.
    EXPECT_GE(server.authority().seen().size(), 1U);
    EXPECT_LE(server.authority().seen().size(), static_cast<std::size_t>(count));
}

TEST(HelperHardening, APeerThatSendsNoWholeRequestIsClosedAfterTheReadTimeout) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    ServerOptions options;
    options.limits.readTimeout = std::chrono::milliseconds(300);
    options.realClock = true;
    RunningServer server(options);
    struct Case {
        const char* name;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"nothing", ""},
        {"half a header", purgeRequest.substr(0, 2)},
        {"all but the last byte", purgeRequest.substr(0, purgeRequest.size() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = std::chrono::steady_clock::now();
        auto result = server.exchange(c.sent, false);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(result.closedByHelper);
        EXPECT_EQ(result.received, "");
        EXPECT_GE(took, std::chrono::milliseconds(250));
        EXPECT_LT(took, std::chrono::seconds(4));
    }
    // A peer that was answered has the same time for its next request.
    int socket = server.connect();
    EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(EROFS)));
    auto rest = RunningServer::readUntilClosed(socket);
    EXPECT_TRUE(rest.closedByHelper);
    ::close(socket);
}

TEST(HelperAnswers, AUsersShareIsSmallAndAnotherUserStillGetsAPlace) {
    if (!canPlayAnotherUser()) {
        GTEST_SKIP() << "needs root and a test program that belongs to root alone";
    }
    const auto purged = wire::encode(wire::Reply::status(EROFS));
    const auto placeGoesTo = [](pid_t pid) {
        return "closed a connection from pid " + std::to_string(pid) + " uid 1000: its place went to another user";
    };
    struct Case {
        const char* name;
        std::size_t places;
        std::size_t share;
        // Of the other user's silent connections, in the order they came:
        // whether each is closed at once, or when this process's user asks.
        std::vector<bool> closedAtOnce;
        std::vector<bool> closedForTheAsker;
    };
    const std::vector<Case> cases = {
        // Beyond its share a connection is closed at once; the rest keep theirs.
        {"share of two", 64, 2, {false, false, true}, {false, false, false}},
        // Every place taken by one user: the asker takes that user's oldest.
        {"all places taken", 3, 3, {false, false, false}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperLines lines;
        ServerOptions options;
        options.limits.maximumConnections = c.places;
        options.limits.connectionsPerUser = c.share;
        RunningServer server(options);
        std::vector<std::unique_ptr<OtherUserPeer>> others;
        for (bool closed : c.closedAtOnce) {
            others.push_back(std::make_unique<OtherUserPeer>(server.socketPath(), otherUser));
            ASSERT_TRUE(others.back()->connected());
            // Admitted in the order they came.
            EXPECT_EQ(others.back()->report(std::chrono::milliseconds(closed ? 5000 : 200)), closed ? "closed " : "");
        }
        auto asked = timedAsk(server);
        EXPECT_EQ(asked.reply, purged);
        EXPECT_LT(asked.took, std::chrono::seconds(1));
        for (std::size_t i = 0; i < others.size(); ++i) {
            if (c.closedAtOnce[i]) {
                continue;
            }
            bool closed = c.closedForTheAsker[i];
            EXPECT_EQ(others[i]->report(std::chrono::milliseconds(closed ? 5000 : 100)), closed ? "closed " : "") << i;
            if (closed) {
                EXPECT_NE(lines.text().find(placeGoesTo(others[i]->pid())), std::string::npos) << lines.text();
            }
        }
        if (c.closedAtOnce.back()) {
            EXPECT_NE(lines.text().find("refused a connection from pid " + std::to_string(others.back()->pid()) +
                                        " uid 1000: its user has 2 connections open already"),
                      std::string::npos)
                << lines.text();
        }
    }
}

TEST(HelperAnswers, ARefusalClosesItsConnectionAndIsRememberedForThatProcessOnly) {
    if (!canPlayAnotherUser()) {
        GTEST_SKIP() << "needs root and a test program that belongs to root alone";
    }
    struct Case {
        const char* name;
        Authority::Verdict verdict;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {"not authorised", {Authority::Answer::notAuthorised, "not authorised"}, wire::notAuthorisedStatus},
        {"no answer",
         {Authority::Answer::unavailable, "the authority did not answer: timed out"},
         wire::authorityUnavailableStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperLines lines;
        ServerOptions options;
        options.realClock = true;
        options.limits.refusalMemory = std::chrono::milliseconds(500);
        RunningServer server(options);
        server.authority().answerNext(c.verdict);
        const auto refused = wire::encode(wire::Reply::status(c.status));
        const auto firstAsked = std::chrono::steady_clock::now();
        for (int attempt = 0; attempt < 2; ++attempt) {
            int socket = server.connect();
            EXPECT_EQ(askOnce(socket), refused) << attempt;
            EXPECT_TRUE(RunningServer::readUntilClosed(socket).closedByHelper) << attempt;
            ::close(socket);
        }
        EXPECT_EQ(server.authority().seen().size(), 1U) << "the second time was answered from memory";
        EXPECT_NE(lines.text().find(": " + c.verdict.detail + " (remembered)"), std::string::npos) << lines.text();

        // Another process is asked about on its own.
        const auto purged = wire::encode(wire::Reply::status(EROFS));
        OtherUserPeer other(server.socketPath(), otherUser, purgeRequest, purged.size());
        ASSERT_TRUE(other.connected());
        EXPECT_EQ(other.report(std::chrono::seconds(5)), "open " + purged);
        EXPECT_EQ(server.authority().seen().size(), 2U);

        // And this one again once the memory has passed.
        std::this_thread::sleep_until(firstAsked + std::chrono::milliseconds(700));
        EXPECT_EQ(timedAsk(server).reply, purged);
        EXPECT_EQ(server.authority().seen().size(), 3U);
    }
}

TEST(HelperAnswers, ChecksRunTogetherAndEachEndsByItsOwnDeadline) {
    if (!canPlayAnotherUser()) {
        GTEST_SKIP() << "needs root and a test program that belongs to root alone";
    }
    HelperLines lines;
    ServerOptions options;
    options.realClock = true;
    options.limits.authorisationDeadline = std::chrono::milliseconds(400);
    RunningServer server(options);
    server.authority().beSilent();

    // Requests of three processes at once, to an authority that never
    // answers: each is answered at its own deadline, not one after the other.
    // This process asks twice: its second request waits for the same check.
    const auto unavailable = wire::encode(wire::Reply::status(wire::authorityUnavailableStatus));
    auto sent = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<OtherUserPeer>> others;
    for (int i = 0; i < 2; ++i) {
        others.push_back(std::make_unique<OtherUserPeer>(server.socketPath(), otherUser, purgeRequest));
        ASSERT_TRUE(others.back()->connected());
    }
    std::vector<int> sockets;
    for (int i = 0; i < 2; ++i) {
        sockets.push_back(server.connect());
        ASSERT_EQ(::send(sockets.back(), purgeRequest.data(), purgeRequest.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(purgeRequest.size()));
    }
    auto inTime = [&] {
        auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_GE(took, std::chrono::milliseconds(350));
        EXPECT_LT(took, std::chrono::milliseconds(1100)) << "the deadlines added up";
    };
    for (int socket : sockets) {
        auto result = RunningServer::readUntilClosed(socket);
        inTime();
        EXPECT_EQ(result.received, unavailable);
        EXPECT_TRUE(result.closedByHelper);
        ::close(socket);
    }
    for (auto& other : others) {
        EXPECT_EQ(other->report(std::chrono::seconds(2)), "closed " + unavailable);
        inTime();
    }
    auto seen = server.authority().seen();
    ASSERT_EQ(seen.size(), 3U) << "one check for each process";
    std::set<pid_t> asked;
    for (const auto& one : seen) {
        EXPECT_EQ(one.timeLeft, std::chrono::milliseconds(400));
        asked.insert(one.subject.pid);
    }
    EXPECT_EQ(asked, (std::set<pid_t>{::getpid(), others[0]->pid(), others[1]->pid()}));
    EXPECT_EQ(occurrences(lines.text(), ": the authority did not answer within 400 ms"), 4U) << lines.text();

    // Answers that come after the deadline find no one: no purge.
    server.authority().answerHeld();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.purges(), 0);
}

TEST(HelperAnswers, ARequestSoonAfterAPurgeIsToldItIsTooSoon) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    ServerOptions options;
    options.limits.minimumInterval = std::chrono::seconds(60);
    RunningServer server(options);
    int socket = server.connect();
    EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(EROFS)));
    // The connection stays for the next request, which is answered but not purged for.
    EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(wire::tooSoonStatus)));
    EXPECT_EQ(askOnce(socket), wire::encode(wire::Reply::status(wire::tooSoonStatus)));
    ::close(socket);
    EXPECT_EQ(server.purges(), 1);
}

TEST(HelperAnswers, AConnectAndCloseFloodDoesNotKeepRequestsFromBeingRead) {
    if (!canPlayAnotherUser()) {
        GTEST_SKIP() << "needs root and a test program that belongs to root alone";
    }
    ServerOptions options;
    options.realClock = true;
    options.backlog = 128;
    RunningServer server(options);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server.socketPath().c_str(), sizeof address.sun_path - 1);
    // Another user connects and hangs up as fast as it can, from six processes.
    std::vector<pid_t> flooders;
    for (int i = 0; i < 6; ++i) {
        pid_t flooder = ::fork();
        if (flooder == 0) {
            ::close_range(3, ~0U, 0);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(otherUser, otherUser, otherUser) != 0 ||
                ::setresuid(otherUser, otherUser, otherUser) != 0) {
                ::_exit(126);
            }
            for (;;) {
                int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                (void)::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);
                ::close(connection);
            }
        }
        flooders.push_back(flooder);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto asked = timedAsk(server);
        EXPECT_EQ(asked.reply, wire::encode(wire::Reply::status(EROFS)));
        EXPECT_LT(asked.took, std::chrono::seconds(1));
    }
    for (pid_t flooder : flooders) {
        ::kill(flooder, SIGKILL);
        ::waitpid(flooder, nullptr, 0);
    }
}

TEST(HelperAnswers, LinesAboutOneUsersRefusedPeersAreLimitedAndTheRestCounted) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    HelperLines lines;
    {
        TemporaryFolder folder;
        auto other = folder.write("bin/Deruzev", "another program");
        ::chmod(other.parent_path().c_str(), 0755);
        ::chmod(other.c_str(), 0755);
        ServerOptions options{other};
        options.realClock = true;
        options.limits.logLinesPerUser = 2;
        // Long enough for ten refusals on a loaded machine to fall in one window.
        options.limits.logWindow = std::chrono::milliseconds(3000);
        RunningServer server(options);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(server.exchange(purgeRequest, false).closedByHelper);
        }
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
        // The count is written when the window ends, without another peer.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500) - (std::chrono::steady_clock::now() - start));
    }
    auto text = lines.text();
    EXPECT_EQ(occurrences(text, "refused a connection from pid"), 2U) << text;
    EXPECT_EQ(occurrences(text, "lines left out about uid " + std::to_string(::geteuid()) + " in 3000 ms: 8"), 1U)
        << text;
}
