#include "DeruzevHelper/OwnExecutable.h"
#include "DeruzevHelper/PeerCheck.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "TestSupport/TemporaryFolder.h"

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
