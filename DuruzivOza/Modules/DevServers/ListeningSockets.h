#pragma once

#include "Platform/ProcessSockets.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// The TCP ports processes listen on: the socket inodes of a process's open
// descriptors joined with the listening rows of its network namespace's
// "tcp" and "tcp6" tables. One reader serves one scan: each namespace's
// tables are read once, on first need, and kept for the reader's life.
// Safe to call from several threads.
class ListeningSockets {
public:
    explicit ListeningSockets(ProcessSockets sockets = ProcessSockets());

    // The local ports of the process's listening TCP sockets, in descriptor
    // order, IPv4 and IPv6 alike (a port bound by both shows twice). Empty for
    // a process that has ended, belongs to another user or cannot be read.
    std::vector<std::uint16_t> listeningPorts(std::int32_t pid) const;

    // One call with a fresh live reader.
    static std::vector<std::uint16_t> listeningPortsOf(std::int32_t pid);

private:
    using PortsByInode = std::unordered_map<std::uint64_t, std::uint16_t>;

    PortsByInode listeners(std::int32_t pid) const;
    std::shared_ptr<const PortsByInode> tablesFor(std::int32_t pid) const;

    ProcessSockets sockets_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const PortsByInode>> byNamespace_;
};

} // namespace duruzivoza
