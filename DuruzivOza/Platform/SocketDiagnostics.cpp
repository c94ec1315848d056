#include "Platform/SocketDiagnostics.h"

#include "Platform/UniqueDescriptor.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <net/if.h>
#include <system_error>

namespace duruzivoza {
namespace {

// The kernel's TCP states used here.
constexpr std::uint8_t stateTimeWait = 6;
constexpr std::uint8_t stateCloseWait = 8;
constexpr std::uint8_t stateLastAck = 9;
constexpr std::uint8_t stateListen = 10;
constexpr std::uint8_t stateClosing = 11;
constexpr std::uint32_t everyState = 0xFFF;

// The part of tcp_info that has to be there: up to the last counter read.
constexpr std::size_t tcpInfoNeeded =
    std::max({offsetof(tcp_info, tcpi_bytes_received), offsetof(tcp_info, tcpi_bytes_sent),
              offsetof(tcp_info, tcpi_bytes_retrans)}) +
    sizeof(std::uint64_t);

[[noreturn]] void fail(int errorNumber) { throw std::system_error(errorNumber, std::generic_category()); }

template <typename Record>
Record copyOf(const std::uint8_t* bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

std::uint64_t counter(const std::uint8_t* info, std::size_t offset) {
    std::uint64_t value = 0;
    std::memcpy(&value, info + offset, sizeof value);
    return value;
}

// One SOCK_DIAG_BY_FAMILY message's payload; false when it is to be left out.
bool readSocket(const std::uint8_t* payload, std::size_t length, TcpSocketCounters& socket) {
    if (length < sizeof(inet_diag_msg)) {
        fail(EBADMSG);
    }
    const auto message = copyOf<inet_diag_msg>(payload);
    socket.family = message.idiag_family;
    std::memcpy(socket.localAddress.data(), message.id.idiag_src, 16);
    std::memcpy(socket.remoteAddress.data(), message.id.idiag_dst, 16);
    socket.localPort = ntohs(message.id.idiag_sport);
    socket.remotePort = ntohs(message.id.idiag_dport);
    socket.interfaceIndex = message.id.idiag_if;
    socket.state = message.idiag_state;
    socket.inode = message.idiag_inode;

    bool counted = false;
    std::size_t offset = NLMSG_ALIGN(sizeof(inet_diag_msg));
    while (offset < length) {
        const std::size_t left = length - offset;
        if (left < sizeof(rtattr)) {
            fail(EBADMSG);
        }
        const auto attribute = copyOf<rtattr>(payload + offset);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > left) {
            fail(EBADMSG);
        }
        if (attribute.rta_type == INET_DIAG_INFO) {
            const std::size_t infoLength = attribute.rta_len - RTA_LENGTH(0);
            if (infoLength >= tcpInfoNeeded) {
                const std::uint8_t* info = payload + offset + RTA_LENGTH(0);
                socket.bytesSent = counter(info, offsetof(tcp_info, tcpi_bytes_sent));
                socket.bytesRetransmitted = counter(info, offsetof(tcp_info, tcpi_bytes_retrans));
                socket.bytesReceived = counter(info, offsetof(tcp_info, tcpi_bytes_received));
                counted = true;
            }
        }
        offset += std::min<std::size_t>(RTA_ALIGN(attribute.rta_len), left);
    }
    return counted && socket.inode != 0 && (socket.family == AF_INET || socket.family == AF_INET6);
}

} // namespace

bool TcpSocketCounters::peerFinished() const {
    return state == stateCloseWait || state == stateLastAck || state == stateClosing || state == stateTimeWait;
}

SocketDiagnostics::Answer SocketDiagnostics::parse(std::span<const std::uint8_t> datagram) {
    Answer answer;
    std::size_t offset = 0;
    while (offset < datagram.size()) {
        const std::size_t left = datagram.size() - offset;
        if (left < sizeof(nlmsghdr)) {
            fail(EBADMSG);
        }
        const auto header = copyOf<nlmsghdr>(datagram.data() + offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > left) {
            fail(EBADMSG);
        }
        const std::uint8_t* payload = datagram.data() + offset + NLMSG_HDRLEN;
        const std::size_t payloadLength = header.nlmsg_len - std::min<std::size_t>(NLMSG_HDRLEN, header.nlmsg_len);
        switch (header.nlmsg_type) {
        case NLMSG_DONE:
            answer.done = true;
            return answer;
        case NLMSG_ERROR: {
            if (payloadLength < sizeof(nlmsgerr)) {
                fail(EBADMSG);
            }
            const auto error = copyOf<nlmsgerr>(payload);
            if (error.error != 0) {
                // The kernel sends a negated errno; anything outside errno's
                // range (INT_MIN has no negation) is a garbled answer.
                const long long code = error.error < 0 ? -static_cast<long long>(error.error) : error.error;
                fail(code < 4096 ? static_cast<int>(code) : EBADMSG);
            }
            break;
        }
        case NLMSG_OVERRUN:
            fail(ENOBUFS);
        case SOCK_DIAG_BY_FAMILY: {
            TcpSocketCounters socket;
            if (readSocket(payload, payloadLength, socket)) {
                answer.sockets.push_back(socket);
            }
            break;
        }
        default:
            break;
        }
        offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), left);
    }
    return answer;
}

std::vector<TcpSocketCounters> SocketDiagnostics::tcpSockets(std::stop_token stop) {
    UniqueDescriptor descriptor(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!descriptor.isOpen()) {
        fail(errno);
    }
    std::vector<TcpSocketCounters> sockets;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint32_t sequence = 0;
    for (int family : {AF_INET, AF_INET6}) {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message{};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message.header.nlmsg_seq = ++sequence;
        message.request.sdiag_family = static_cast<std::uint8_t>(family);
        message.request.sdiag_protocol = IPPROTO_TCP;
        message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
        message.request.idiag_states = everyState & ~(1u << stateListen);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(descriptor.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel) < 0) {
            fail(errno);
        }
        while (true) {
            if (stop.stop_requested()) {
                return sockets;
            }
            pollfd readable{descriptor.get(), POLLIN, 0};
            const int ready = ::poll(&readable, 1, 200);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(errno);
            }
            if (ready == 0) {
                continue;
            }
            sockaddr_nl sender{};
            iovec vector{buffer.data(), buffer.size()};
            msghdr header{};
            header.msg_name = &sender;
            header.msg_namelen = sizeof sender;
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            const ssize_t received = ::recvmsg(descriptor.get(), &header, 0);
            if (received < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(errno);
            }
            if ((header.msg_flags & MSG_TRUNC) != 0) {
                fail(EMSGSIZE);
            }
            if (sender.nl_pid != 0) {
                continue; // not from the kernel
            }
            auto answer = parse(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)));
            sockets.insert(sockets.end(), answer.sockets.begin(), answer.sockets.end());
            if (answer.done) {
                break;
            }
        }
    }
    return sockets;
}

std::string SocketDiagnostics::remoteAddressText(const TcpSocketCounters& socket) {
    char text[INET6_ADDRSTRLEN] = {};
    const auto& bytes = socket.remoteAddress;
    if (socket.family == AF_INET) {
        return ::inet_ntop(AF_INET, bytes.data(), text, sizeof text) != nullptr ? text : "";
    }
    static constexpr std::uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes.data(), mappedPrefix, sizeof mappedPrefix) == 0) {
        return ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text) != nullptr ? text : "";
    }
    if (::inet_ntop(AF_INET6, bytes.data(), text, sizeof text) == nullptr) {
        return "";
    }
    std::string result = text;
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80 && socket.interfaceIndex != 0) {
        char name[IF_NAMESIZE] = {};
        result += '%';
        result += ::if_indextoname(socket.interfaceIndex, name) != nullptr ? std::string(name)
                                                                           : std::to_string(socket.interfaceIndex);
    }
    return result;
}

} // namespace duruzivoza
