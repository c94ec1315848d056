#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// One TCP socket of this network namespace with its byte counters, as the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG) report it.
struct TcpSocketCounters {
    // AF_INET or AF_INET6.
    int family = 0;
    // Addresses in network order; an IPv4 address fills the first four bytes.
    std::array<std::uint8_t, 16> localAddress{};
    std::array<std::uint8_t, 16> remoteAddress{};
    std::uint16_t localPort = 0;
    std::uint16_t remotePort = 0;
    // The interface a link-local address belongs to; 0 for none.
    std::uint32_t interfaceIndex = 0;
    // The kernel's TCP state (1 established ... 11 closing).
    std::uint8_t state = 0;
    std::uint64_t inode = 0;
    // Payload bytes handed to the network, retransmissions included.
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesRetransmitted = 0;
    // Sequence space received in order: the payload, and 1 for the peer's FIN.
    std::uint64_t bytesReceived = 0;

    // The peer's FIN has come (it counts in bytesReceived).
    bool peerFinished() const;

    friend bool operator==(const TcpSocketCounters&, const TcpSocketCounters&) = default;
};

namespace SocketDiagnostics {

// One datagram of the kernel's answer to a dump request.
struct Answer {
    // The sockets it described; sockets without an inode (closed, waiting
    // out TIME_WAIT) and sockets whose tcp_info is too short are left out.
    std::vector<TcpSocketCounters> sockets;
    // The answer's last datagram (NLMSG_DONE) has come.
    bool done = false;
};

// Reads one datagram of an answer. Every length is checked: a message or an
// attribute that runs past its container throws std::system_error (EBADMSG);
// NLMSG_ERROR throws the kernel's error number.
Answer parse(std::span<const std::uint8_t> datagram);

// Every TCP socket of this network namespace that is not listening, IPv4
// then IPv6. Throws std::system_error with the error number; ends early
// (with what it has) when `stop` fires.
std::vector<TcpSocketCounters> tcpSockets(std::stop_token stop = {});

// The remote address as text: an IPv4-mapped address as plain IPv4, a
// link-local IPv6 address with "%" and its interface's name (or number).
std::string remoteAddressText(const TcpSocketCounters& socket);

} // namespace SocketDiagnostics
} // namespace duruzivoza
