#include "Platform/ProcessSockets.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

TEST(TcpTableTests, ParsesRowsAndSkipsTheRest) {
    auto rows = TcpTable::parse(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0 100 0 0 10 "
        "0\n"
        "   1: garbage\n"
        "   2: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 112 1\n"
        "   3: 0100ZZ7F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 113 1\n"
        "   4: 100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 114 1\n"
        "   5: -100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 115 1\n"
        "   6: :0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 116 1\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (TcpTableRow{"0100007F", 3000, TcpTable::listening, 111}));
    EXPECT_TRUE(TcpTable::parse("").empty());
}

TEST(ProcessSocketsTests, SocketInodesInDescriptorOrderAndTheirOwners) {
    test::TemporaryFolder folder;
    auto link = [&](int pid, int descriptor, const std::string& target) {
        fs::create_directories(folder / std::to_string(pid) / "fd");
        fs::create_symlink(target, folder / std::to_string(pid) / "fd" / std::to_string(descriptor));
    };
    link(7, 12, "socket:[900]");
    link(7, 2, "socket:[901]");
    link(7, 3, "pipe:[5]");
    link(7, 4, "socket:[x]");
    link(8, 0, "socket:[900]");
    link(8, 1, "socket:[902]");

    ProcessSockets sockets(folder.path());
    EXPECT_EQ(sockets.socketInodes(7), (std::vector<std::uint64_t>{901, 900}));
    EXPECT_TRUE(sockets.socketInodes(9).empty());
    auto owners = sockets.owners({7, 8, 9});
    EXPECT_EQ(owners, (std::unordered_map<std::uint64_t, std::int32_t>{{900, 7}, {901, 7}, {902, 8}}));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(sockets.owners({7, 8}, stopped.get_token()).empty());
    EXPECT_FALSE(sockets.networkNamespace(7));
    EXPECT_TRUE(ProcessSockets(folder.path(), ::geteuid() + 1).socketInodes(7).empty());
}

} // namespace
} // namespace duruzivoza
