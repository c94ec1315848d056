#include "Platform/SocketDiagnostics.h"

#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <system_error>

namespace duruzivoza {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& bytes, const void* data, std::size_t size) {
    const std::size_t at = bytes.size();
    bytes.resize(at + size);
    if (size > 0) {
        std::memcpy(bytes.data() + at, data, size);
    }
}

void pad(Bytes& bytes) { bytes.resize(NLMSG_ALIGN(bytes.size()), 0); }

// One netlink message; `lengthChange` falsifies its length field.
Bytes message(std::uint16_t type, const Bytes& payload, int lengthChange = 0) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(static_cast<int>(NLMSG_HDRLEN + payload.size()) + lengthChange);
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    Bytes bytes;
    append(bytes, &header, sizeof header);
    pad(bytes);
    append(bytes, payload.data(), payload.size());
    pad(bytes);
    return bytes;
}

struct SocketSpec {
    std::uint64_t inode = 4242;
    std::uint8_t state = 1;
    std::uint16_t remotePort = 443;
    std::size_t infoLength = sizeof(tcp_info);
    std::uint64_t sent = 1000;
    std::uint64_t retransmitted = 100;
    std::uint64_t received = 300;
    int attributeLengthChange = 0;
};

Bytes socketPayload(const SocketSpec& spec) {
    inet_diag_msg diag{};
    diag.idiag_family = AF_INET;
    diag.idiag_state = spec.state;
    diag.idiag_inode = static_cast<std::uint32_t>(spec.inode);
    diag.id.idiag_sport = htons(50000);
    diag.id.idiag_dport = htons(spec.remotePort);
    const std::uint8_t remote[4] = {203, 0, 113, 7};
    std::memcpy(diag.id.idiag_dst, remote, 4);
    Bytes bytes;
    append(bytes, &diag, sizeof diag);
    pad(bytes);
    tcp_info info{};
    info.tcpi_bytes_sent = spec.sent;
    info.tcpi_bytes_retrans = spec.retransmitted;
    info.tcpi_bytes_received = spec.received;
    rtattr attribute{};
    attribute.rta_type = INET_DIAG_INFO;
    attribute.rta_len =
        static_cast<unsigned short>(static_cast<int>(RTA_LENGTH(spec.infoLength)) + spec.attributeLengthChange);
    append(bytes, &attribute, sizeof attribute);
    append(bytes, &info, spec.infoLength);
    return bytes;
}

Bytes errorPayload(int error) {
    nlmsgerr payload{};
    payload.error = error;
    Bytes bytes;
    append(bytes, &payload, sizeof payload);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

int errorOf(const Bytes& datagram) {
    try {
        SocketDiagnostics::parse(datagram);
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

TEST(SocketDiagnosticsTest, ReadsAMultiPartAnswer) {
    auto first = SocketDiagnostics::parse(join({message(SOCK_DIAG_BY_FAMILY, socketPayload({})),
                                                message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 4243}))}));
    ASSERT_EQ(first.sockets.size(), 2u);
    EXPECT_FALSE(first.done);
    const auto& socket = first.sockets[0];
    EXPECT_EQ(socket.family, AF_INET);
    EXPECT_EQ(socket.inode, 4242u);
    EXPECT_EQ(socket.localPort, 50000);
    EXPECT_EQ(socket.remotePort, 443);
    EXPECT_EQ(socket.bytesSent, 1000u);
    EXPECT_EQ(socket.bytesRetransmitted, 100u);
    EXPECT_EQ(socket.bytesReceived, 300u);
    EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "203.0.113.7");
    EXPECT_EQ(first.sockets[1].inode, 4243u);

    auto last = SocketDiagnostics::parse(
        join({message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 9})), message(NLMSG_DONE, {0, 0, 0, 0}),
              message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 10}))}));
    EXPECT_TRUE(last.done);
    ASSERT_EQ(last.sockets.size(), 1u);
    EXPECT_EQ(last.sockets[0].inode, 9u);
}

TEST(SocketDiagnosticsTest, LeavesOutSocketsWithoutInodeOrFullCounters) {
    auto answer = SocketDiagnostics::parse(join({
        message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 0})),
        message(SOCK_DIAG_BY_FAMILY,
                socketPayload({.inode = 7, .infoLength = offsetof(tcp_info, tcpi_bytes_received)})),
        message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 8, .infoLength = 8})),
        message(SOCK_DIAG_BY_FAMILY, socketPayload({.inode = 11})),
    }));
    ASSERT_EQ(answer.sockets.size(), 1u);
    EXPECT_EQ(answer.sockets[0].inode, 11u);
}

TEST(SocketDiagnosticsTest, FailsOnKernelErrorsAndBrokenLengths) {
    EXPECT_EQ(errorOf(message(NLMSG_ERROR, errorPayload(-EACCES))), EACCES);
    EXPECT_EQ(
        errorOf(join({message(SOCK_DIAG_BY_FAMILY, socketPayload({})), message(NLMSG_ERROR, errorPayload(-ENOENT))})),
        ENOENT);
    EXPECT_EQ(errorOf(message(NLMSG_ERROR, errorPayload(0))), 0);
    EXPECT_EQ(errorOf(message(NLMSG_ERROR, {1, 2})), EBADMSG);
    // Error codes outside errno's range, INT_MIN among them, are garbled answers.
    struct Code {
        int sent;
        int read;
    };
    for (auto [sent, read] : {Code{INT_MIN, EBADMSG}, Code{-INT_MAX, EBADMSG}, Code{-4096, EBADMSG}, Code{-4095, 4095},
                              Code{EPERM, EPERM}, Code{INT_MAX, EBADMSG}}) {
        EXPECT_EQ(errorOf(message(NLMSG_ERROR, errorPayload(sent))), read) << sent;
    }
    EXPECT_EQ(errorOf(message(SOCK_DIAG_BY_FAMILY, socketPayload({.attributeLengthChange = 8}))), EBADMSG);
    EXPECT_EQ(
        errorOf(message(SOCK_DIAG_BY_FAMILY,
                        socketPayload({.attributeLengthChange = -static_cast<int>(RTA_LENGTH(sizeof(tcp_info))) + 2}))),
        EBADMSG);
    EXPECT_EQ(errorOf(message(SOCK_DIAG_BY_FAMILY, socketPayload({}), 64)), EBADMSG);
    EXPECT_EQ(errorOf(message(SOCK_DIAG_BY_FAMILY, socketPayload({}), -static_cast<int>(NLMSG_HDRLEN) - 1)), EBADMSG);
    EXPECT_EQ(errorOf(message(SOCK_DIAG_BY_FAMILY, {1, 2, 3, 4})), EBADMSG);
    EXPECT_EQ(errorOf(Bytes{1, 2, 3}), EBADMSG);
    // Every cut of a valid datagram either fails cleanly or reads what is whole.
    const auto whole = join({message(SOCK_DIAG_BY_FAMILY, socketPayload({})), message(NLMSG_DONE, {0, 0, 0, 0})});
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const int error = errorOf(part);
        EXPECT_TRUE(error == 0 || error == EBADMSG) << cut;
    }
}

TEST(SocketDiagnosticsTest, RemoteAddressTexts) {
    TcpSocketCounters socket;
    socket.family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:8.8.8.200", socket.remoteAddress.data()), 1);
    EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "8.8.8.200");
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::200e", socket.remoteAddress.data()), 1);
    EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "2001:db8::200e");
    ASSERT_EQ(::inet_pton(AF_INET6, "fe80::1", socket.remoteAddress.data()), 1);
    socket.interfaceIndex = 1; // loopback is always the first interface
    EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "fe80::1%lo");
    socket.interfaceIndex = 0x7FFFFFF0;
    EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "fe80::1%2147483632");
}

TEST(SocketDiagnosticsTest, SeesALoopbackConnectionOfThisProcess) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    const char text[] = "hello";
    ASSERT_EQ(::send(client, text, 5, MSG_NOSIGNAL), 5);
    char buffer[5];
    ASSERT_EQ(::recv(server, buffer, 5, MSG_WAITALL), 5);

    struct stat facts {};
    ASSERT_EQ(::fstat(client, &facts), 0);
    const auto sockets = SocketDiagnostics::tcpSockets();
    bool found = false;
    for (const auto& socket : sockets) {
        EXPECT_NE(socket.inode, 0u);
        if (socket.inode == facts.st_ino) {
            found = true;
            EXPECT_EQ(socket.remotePort, ntohs(address.sin_port));
            EXPECT_EQ(SocketDiagnostics::remoteAddressText(socket), "127.0.0.1");
            EXPECT_EQ(socket.bytesSent - socket.bytesRetransmitted, 5u);
        }
    }
    EXPECT_TRUE(found);
    ::close(server);
    ::close(client);
    ::close(listener);
}

} // namespace
} // namespace duruzivoza
