#include "DeruzevHelper/OwnExecutable.h"
#include "DeruzevHelper/PeerCheck.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace deruzev;
using namespace deruzev::helper;
using deruzev::test::ownExecutable;
using deruzev::test::ownExecutableIsRootOnly;
using duruzivoza::test::TemporaryFolder;

namespace {

// A connected pair: the test process is the peer at both ends.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

} // namespace

TEST(PeerCheck, AcceptsRootAndRegularUsersOnly) {
    struct Case {
        uid_t uid;
        bool allowed;
    };
    for (auto c : std::vector<Case>{
             {0, true}, {1, false}, {999, false}, {1000, true}, {60000, true}, {65534, false}, {65535, true}}) {
        EXPECT_EQ(PeerCheck::userAllowed(c.uid), c.allowed) << c.uid;
    }
}

TEST(PeerCheck, AcceptsTheApplicationItself) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    SocketPair pair;
    PeerCheck check(ownExecutable());
    EXPECT_EQ(check.refusal(pair.ends[0], PeerCheck::bootTicksNow()), std::nullopt);
    auto peer = PeerCheck::peerOf(pair.ends[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::geteuid());
}

TEST(PeerCheck, RefusesAnythingElse) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    TemporaryFolder folder;
    auto other = folder.write("bin/Deruzev", "another program");
    ::chmod(other.parent_path().c_str(), 0755);
    ::chmod(other.c_str(), 0755);
    SocketPair pair;
    auto now = PeerCheck::bootTicksNow();

    EXPECT_EQ(PeerCheck(other).refusal(pair.ends[0], now), "peer is not the application");
    EXPECT_EQ(PeerCheck(folder / "bin/missing").refusal(pair.ends[0], now),
              "application executable missing or not root's alone");
    // The process started before the boot clock's first tick cannot be the peer.
    EXPECT_EQ(PeerCheck(ownExecutable()).refusal(pair.ends[0], 0), "peer process started after the connection");
    // A process table that does not know the peer.
    EXPECT_EQ(PeerCheck(ownExecutable(), folder.path()).refusal(pair.ends[0], now), "peer process unreadable");

    // The very application file, but in a folder others may write: anyone
    // could have put it there.
    auto shared = folder.folder("shared");
    ::chmod(shared.c_str(), 0777);
    std::error_code linkError;
    std::filesystem::create_hard_link(ownExecutable(), shared / "Deruzev", linkError);
    if (!linkError) {
        EXPECT_EQ(PeerCheck(shared / "Deruzev").refusal(pair.ends[0], now),
                  "application executable missing or not root's alone");
    }
}

TEST(PeerCheck, ASocketWithoutPeerIsRefused) {
    int unconnected = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(unconnected, 0);
    EXPECT_EQ(PeerCheck(ownExecutable()).refusal(unconnected, PeerCheck::bootTicksNow()), "no peer process");
    ::close(unconnected);
}

TEST(PeerCheck, OpensThePidfdByNumberOnlyWhereTheKernelLacksTheSocketOption) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    struct Case {
        int socketError; // what asking the socket for the peer's pidfd fails with
        bool byNumber;   // whether the pidfd is then opened by pid
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {ENOPROTOOPT, true, std::nullopt},          {ESRCH, false, "peer process gone"},
        {EINVAL, false, "peer process unreadable"}, {ENODATA, false, "peer process unreadable"},
        {EMFILE, false, "peer process unreadable"},
    };
    SocketPair pair;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socketError);
        int openedByNumber = 0;
        PeerCheck::PidfdCalls calls;
        calls.socketPidfd = [&c](int) { return -c.socketError; };
        calls.openByPid = [&openedByNumber](pid_t pid) {
            ++openedByNumber;
            return PeerCheck::PidfdCalls::live().openByPid(pid);
        };
        PeerCheck check(ownExecutable(), "/proc", calls);
        EXPECT_EQ(check.refusal(pair.ends[0], PeerCheck::bootTicksNow()), c.refusal);
        EXPECT_EQ(openedByNumber, c.byNumber ? 1 : 0);
    }
}

TEST(PeerCheck, AnAcceptedPeerComesWithItsPidfdAndStartTime) {
    if (!ownExecutableIsRootOnly()) {
        GTEST_SKIP() << "the test program must belong to root and be writable by no one else";
    }
    SocketPair pair;
    auto outcome = PeerCheck(ownExecutable()).check(pair.ends[0], PeerCheck::bootTicksNow());
    ASSERT_TRUE(std::holds_alternative<PeerCheck::Accepted>(outcome));
    auto accepted = std::get<PeerCheck::Accepted>(outcome);
    EXPECT_EQ(accepted.peer.pid, ::getpid());
    EXPECT_GT(accepted.startTicks, 0U);
    EXPECT_LE(accepted.startTicks, PeerCheck::bootTicksNow());
    ASSERT_GE(accepted.pidfd, 0);
    EXPECT_EQ(::fcntl(accepted.pidfd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(accepted.pidfd);
}
