#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/HelperServer.h"
#include "DeruzevHelper/OwnExecutable.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace deruzev;
using namespace deruzev::helper;
namespace wire = deruzev::PrivilegedHelping;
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
// otherwise) and remembers whom it was asked about.
class FakeAuthority : public Authority {
public:
    struct Seen {
        Subject subject;
        pid_t pidfdProcess = 0; // the process the borrowed pidfd named during the call
    };

    Verdict check(const Subject& subject) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({subject, pidOfPidfd(subject.pidfd)});
        if (answers_.empty()) {
            return {Answer::authorised, ""};
        }
        auto verdict = answers_.front();
        answers_.pop_front();
        return verdict;
    }

    void answerNext(Verdict verdict) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(verdict));
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Verdict> answers_;
    std::vector<Seen> seen_;
};

struct ServerOptions {
    std::filesystem::path application = ownExecutable();
    HelperServer::Limits limits{64, std::chrono::seconds(5), std::chrono::milliseconds(0)};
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
            EXPECT_EQ(::send(socket, request.data(), request.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(request.size()));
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
        RunningServer server;
        // One connection, three requests: the authority is asked each time,
        // and its answer of the moment counts.
        server.authority().answerNext({Authority::Answer::authorised, ""});
        server.authority().answerNext({Authority::Answer::notAuthorised, "not authorised"});
        server.authority().answerNext({Authority::Answer::unavailable, "the system bus is unreachable: gone"});
        server.authority().answerNext({Authority::Answer::authorised, ""});
        int socket = server.connect();
        const auto purged = wire::encode(wire::Reply::status(EROFS));
        const auto refused = wire::encode(wire::Reply::status(HelperServer::refusedStatus));
        EXPECT_EQ(askOnce(socket), purged);
        EXPECT_EQ(askOnce(socket), refused);
        EXPECT_EQ(askOnce(socket), refused);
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
    ServerOptions options;
    options.limits = {16, std::chrono::seconds(30), std::chrono::seconds(60)};
    options.purgeTakes = std::chrono::milliseconds(300);
    options.realClock = true;
    options.backlog = 512;
    RunningServer server(options);

    // All of them connect and ask at once; the helper takes sixteen at a time.
    constexpr int count = 300;
    std::vector<pollfd> waiting;
    for (int i = 0; i < count; ++i) {
        int socket = server.connect();
        ASSERT_GE(socket, 0);
        ASSERT_EQ(::send(socket, purgeRequest.data(), purgeRequest.size(), MSG_NOSIGNAL | MSG_DONTWAIT),
                  static_cast<ssize_t>(purgeRequest.size()));
        waiting.push_back({socket, POLLIN, 0});
    }
    const auto expected = wire::encode(wire::Reply::status(EROFS));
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
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), expected);
            answered += got > 0 ? 1 : 0;
            ::close(it->fd);
            it = waiting.erase(it);
        }
    }
    for (auto& left : waiting) {
        ::close(left.fd);
    }
    EXPECT_EQ(answered, count);
    EXPECT_EQ(server.purges(), 1) << "requests in flight share the running purge; later ones its status";
    EXPECT_EQ(server.mostPurgesAtOnce(), 1);
    EXPECT_EQ(server.authority().seen().size(), static_cast<std::size_t>(count)) << "each request is authorised";
}

TEST(HelperHardening, ConnectionsBeyondTheCapWaitTheirTurn) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    ServerOptions options;
    options.limits = {2, std::chrono::seconds(30), std::chrono::milliseconds(0)};
    RunningServer server(options);
    int first = server.connect();
    int second = server.connect();
    int third = server.connect();
    ASSERT_EQ(::send(third, purgeRequest.data(), purgeRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(purgeRequest.size()));
    pollfd answer{third, POLLIN, 0};
    EXPECT_EQ(::poll(&answer, 1, 300), 0) << "the third peer was served while two connections were open";
    EXPECT_EQ(server.purges(), 0);
    ::close(first);
    EXPECT_EQ(::poll(&answer, 1, 5000), 1);
    char buffer[64];
    ssize_t got = ::recv(third, buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              wire::encode(wire::Reply::status(EROFS)));
    ::close(second);
    ::close(third);
}

TEST(HelperHardening, APeerThatSendsNoWholeRequestIsClosedAfterTheReadTimeout) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    ServerOptions options;
    options.limits = {64, std::chrono::milliseconds(300), std::chrono::milliseconds(0)};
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
