#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// One row of a kernel TCP table (/proc/<pid>/net/tcp or tcp6).
struct TcpTableRow {
    // The local address as the kernel writes it (hexadecimal, its byte order).
    std::string localAddress;
    std::uint16_t localPort = 0;
    // The kernel's TCP state (0x0A: listening).
    std::uint8_t state = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const TcpTableRow&, const TcpTableRow&) = default;
};

namespace TcpTable {

inline constexpr std::uint8_t listening = 0x0A;

// The rows of a TCP table's text; the heading and lines that do not parse are
// left out.
std::vector<TcpTableRow> parse(std::string_view text);

} // namespace TcpTable

// Which sockets processes hold open: the socket inodes behind the entries of
// /proc/<pid>/fd, and each process's network namespace, whose tables name
// those inodes. Only processes of one user are read (normally the current
// user's); another user's process holds nothing here.
class ProcessSockets {
public:
    explicit ProcessSockets(std::filesystem::path procRoot = "/proc", std::optional<uid_t> owner = std::nullopt);

    const std::filesystem::path& procRoot() const { return procRoot_; }

    // Whether the process exists and belongs to the user this reader reads for.
    bool isReadable(std::int32_t pid) const;
    // The inodes of the process's open sockets, in descriptor order; empty
    // when it cannot be read.
    std::vector<std::uint64_t> socketInodes(std::int32_t pid) const;
    // The process that holds each socket inode, over the given processes (the
    // first in the given order wins for a socket two of them share). When
    // `stop` fires, checked between processes, it answers what it has.
    std::unordered_map<std::uint64_t, std::int32_t> owners(const std::vector<std::int32_t>& pids,
                                                           std::stop_token stop = {}) const;
    // The identity of the process's network namespace ("net:[4026531840]");
    // absent when it cannot be read.
    std::optional<std::string> networkNamespace(std::int32_t pid) const;
    // The rows of one of the process's TCP tables ("tcp" or "tcp6"); empty
    // when it cannot be read.
    std::vector<TcpTableRow> tcpTable(std::int32_t pid, std::string_view name) const;

private:
    std::filesystem::path procRoot_;
    uid_t owner_;
};

} // namespace duruzivoza
