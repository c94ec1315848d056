#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/HelperServer.h"
#include "DeruzevHelper/OwnExecutable.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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

// The helper's loop on a private socket in this process, with a purge that
// only counts. The test process is the application: the peer check is given
// this test program as the application executable.
class RunningServer {
public:
    explicit RunningServer(std::filesystem::path application = ownExecutable())
        : delegate_([] { return ListenerDelegate::TimePoint{}; }) {
        socketPath_ = folder_ / "helper.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        PurgeCalls calls;
        calls.sync = [] {};
        calls.openForWriting = [this](const std::filesystem::path&) {
            ++purges_;
            return PurgeCalls::Result{-1, EROFS};
        };
        calls.write = [](int, const char*, std::size_t) { return PurgeCalls::Result{1, 0}; };
        calls.close = [](int) {};
        server_ = std::make_unique<HelperServer>(listener_, PeerCheck(std::move(application)), HelperService(calls),
                                                 delegate_);
        thread_ = std::thread([this] { exitStatus_ = server_->run(); });
    }
    ~RunningServer() {
        server_->requestStop();
        thread_.join();
        server_.reset();
        ::close(listener_);
    }

    // Connects, sends `request`, closes the sending side when asked, and
    // reads until the helper closes (or five seconds pass).
    struct Exchange {
        std::string received;
        bool closedByHelper = false;
    };
    Exchange exchange(const std::string& request, bool closeSending = true) const {
        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval wait{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (!request.empty()) {
            EXPECT_EQ(::send(socket, request.data(), request.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(request.size()));
        }
        if (closeSending) {
            ::shutdown(socket, SHUT_WR);
        }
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
        ::close(socket);
        return result;
    }

    int purges() const { return purges_; }

private:
    TemporaryFolder folder_;
    std::filesystem::path socketPath_;
    int listener_ = -1;
    ListenerDelegate delegate_;
    std::unique_ptr<HelperServer> server_;
    std::thread thread_;
    std::atomic<int> exitStatus_{-1};
    std::atomic<int> purges_{0};
};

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
        RunningServer server(other);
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
