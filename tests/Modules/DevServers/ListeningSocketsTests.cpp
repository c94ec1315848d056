#include "Modules/DevServers/ListeningSockets.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// A listening TCP socket of this process, closed when the object goes.
class Listener {
public:
    // Binds the loopback address of the family to `port` (0: any free port).
    Listener(int family, std::uint16_t port) {
        descriptor_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor_ < 0) {
            return;
        }
        int yes = 1;
        ::setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        int bound = -1;
        if (family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            ::setsockopt(descriptor_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_loopback;
            bound = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (bound != 0 || ::listen(descriptor_, 4) != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~Listener() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool isListening() const { return descriptor_ >= 0; }
    std::uint16_t port() const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length);
        return address.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                                            : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }

private:
    int descriptor_ = -1;
};

TEST(ListeningSocketsTests, ListsBothHalvesOfALoopbackListener) {
    Listener ipv4(AF_INET, 0);
    ASSERT_TRUE(ipv4.isListening());
    const auto port = ipv4.port();
    Listener ipv6(AF_INET6, port);
    auto ports = ListeningSockets().listeningPorts(::getpid());
    auto count = std::count(ports.begin(), ports.end(), port);
    if (!ipv6.isListening()) {
        GTEST_LOG_(INFO) << "no IPv6 loopback here: only the IPv4 half is checked";
        EXPECT_EQ(count, 1);
    } else {
        EXPECT_EQ(count, 2);
    }
    EXPECT_EQ(ListeningSockets::listeningPortsOf(::getpid()), ports);
}

TEST(ListeningSocketsTests, AnotherUsersProcessGivesNothing) {
    Listener listener(AF_INET, 0);
    ASSERT_TRUE(listener.isListening());
    const auto self = ::getpid();
    ASSERT_FALSE(ListeningSockets().listeningPorts(self).empty());
    auto seen = test::runAsNobody([self] {
        auto ports = ListeningSockets().listeningPorts(self);
        return std::to_string(ports.size());
    });
    if (!seen) {
        GTEST_SKIP() << "cannot act as another user here";
    }
    EXPECT_EQ(*seen, "0");
}

TEST(ListeningSocketsTests, AVanishedPidGivesNothing) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(ListeningSockets().listeningPorts(child).empty());
    EXPECT_TRUE(ListeningSockets().listeningPorts(-1).empty());
}

// A fake procfs: each namespace's tables are read once per reader.
TEST(ListeningSocketsTests, ReadsEachNamespacesTablesOnce) {
    test::TemporaryFolder folder;
    const std::string heading =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    auto writeProcess = [&](int pid, const std::string& space, std::vector<std::pair<int, std::string>> descriptors) {
        auto root = folder.folder(std::to_string(pid));
        fs::create_directories(root / "fd");
        fs::create_directories(root / "ns");
        fs::create_directories(root / "net");
        for (const auto& [number, target] : descriptors) {
            fs::create_symlink(target, root / "fd" / std::to_string(number));
        }
        fs::create_symlink(space, root / "ns" / "net");
    };
    auto writeTables = [&](int pid, const std::string& tcp, const std::string& tcp6) {
        std::ofstream(folder / std::to_string(pid) / "net" / "tcp") << heading << tcp;
        std::ofstream(folder / std::to_string(pid) / "net" / "tcp6") << heading << tcp6;
    };
    const std::string listen3000 = "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  "
                                   "      0 111 1 0 100 0 0 10 0\n";
    const std::string established = "   1: 0100007F:1F90 0100007F:C000 01 00000000:00000000 00:00000000 00000000  1000 "
                                    "       0 222 1 0 20 4 30 10 -1\n";
    const std::string listen6 =
        "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1000        0 333 1 0 100 0 0 10 0\n";
    const std::string listen5173 = "   2: 00000000:1435 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000  "
                                   "      0 444 1 0 100 0 0 10 0\n";

    writeProcess(10, "net:[1]", {{5, "socket:[333]"}, {3, "socket:[111]"}, {4, "socket:[222]"}, {6, "/dev/null"}});
    writeProcess(11, "net:[1]", {{3, "socket:[444]"}});
    writeProcess(12, "net:[2]", {{3, "socket:[444]"}});
    writeTables(10, listen3000 + established, listen6);
    writeTables(11, listen3000 + established, listen6);
    writeTables(12, listen5173, "");

    ListeningSockets sockets{ProcessSockets(folder.path())};
    // Descriptor order: 3 (IPv4 3000), 4 (established), 5 (IPv6 3000).
    EXPECT_EQ(sockets.listeningPorts(10), (std::vector<std::uint16_t>{3000, 3000}));
    // 11 shares 10's namespace, whose tables were read already: a row added
    // since is not seen by this reader, but is by a fresh one.
    writeTables(11, listen3000 + listen5173, listen6);
    EXPECT_TRUE(sockets.listeningPorts(11).empty());
    EXPECT_EQ(ListeningSockets(ProcessSockets(folder.path())).listeningPorts(11), std::vector<std::uint16_t>{5173});
    EXPECT_EQ(sockets.listeningPorts(12), std::vector<std::uint16_t>{5173});
    // A process of another user is not read.
    EXPECT_TRUE(ListeningSockets(ProcessSockets(folder.path(), ::geteuid() + 1)).listeningPorts(10).empty());
}

} // namespace
} // namespace duruzivoza
