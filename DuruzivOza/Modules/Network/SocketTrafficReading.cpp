/*
 * Builds the traffic list from the kernel's socket counters instead of a tool's text. read fetches
 * the sockets, then the process table, then the map from socket inode to pid, and finally the
 * names of the processes found to hold a socket. assemble joins these by inode and pid and adds up
 * the flows that flowOf makes from the counters. assemble and flowOf are static and use only their
 * arguments, so they work without a live system.
 */
#include "Modules/Network/SocketTrafficReading.h"

#include "Modules/Network/TrafficMonitorError.h"
#include "Platform/ProcessSockets.h"
#include "Services/Processes/ProcessList.h"
#include "Support/ExecutablePath.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <system_error>

namespace duruzivoza {
namespace {

std::int64_t clamped(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(value);
}

// Stops at the maximum instead of overflowing. b must not be negative, or the subtraction itself
// would overflow; the values from flowOf fulfil this, being clamped from unsigned numbers.
std::int64_t sum(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

} // namespace

SocketTrafficReading::SocketTrafficReading(std::filesystem::path procRoot, SocketSource sockets)
    : procRoot_(std::move(procRoot)), sockets_(std::move(sockets)) {}

TrafficFlow SocketTrafficReading::flowOf(const TcpSocketCounters& socket) {
    TrafficFlow flow;
    flow.localPort = socket.localPort;
    flow.remoteAddress = SocketDiagnostics::remoteAddressText(socket);
    flow.remotePort = socket.remotePort;
    // The counters are unsigned, so a plain subtraction could wrap to a huge number: 1000 sent
    // with 200 retransmitted gives 800, and 200 with 300 gives 0.
    const std::uint64_t sent =
        socket.bytesSent > socket.bytesRetransmitted ? socket.bytesSent - socket.bytesRetransmitted : 0;
    std::uint64_t received = socket.bytesReceived;
    // A FIN takes up one sequence number and is counted like a byte, so 501 received after the
    // peer closed means 500 bytes of data.
    if (socket.peerFinished() && received > 0) {
        --received;
    }
    flow.bytesIn = clamped(received);
    flow.bytesOut = clamped(sent);
    return flow;
}

std::vector<ProcessTraffic>
SocketTrafficReading::assemble(const std::vector<TcpSocketCounters>& sockets,
                               const std::unordered_map<std::uint64_t, std::int32_t>& owners,
                               const std::map<std::int32_t, std::string>& names) {
    std::map<std::int32_t, ProcessTraffic> byPid;
    for (const auto& socket : sockets) {
        auto owner = owners.find(socket.inode);
        if (owner == owners.end()) {
            continue;
        }
        auto& process = byPid[owner->second];
        // A pid of 0 marks an entry that operator[] has just created. This relies on owners
        // holding no pid 0, which read ensures by passing on positive pids only. A process without
        // a known name keeps an empty one.
        if (process.pid == 0) {
            process.pid = owner->second;
            if (auto name = names.find(owner->second); name != names.end()) {
                process.shortName = name->second;
            }
        }
        auto flow = flowOf(socket);
        process.bytesIn = sum(process.bytesIn, flow.bytesIn);
        process.bytesOut = sum(process.bytesOut, flow.bytesOut);
        process.flows.push_back(std::move(flow));
    }
    std::vector<ProcessTraffic> result;
    result.reserve(byPid.size());
    // The map is ordered by key, which gives the ascending pids.
    for (auto& [pid, process] : byPid) {
        result.push_back(std::move(process));
    }
    return result;
}

std::vector<ProcessTraffic> SocketTrafficReading::read(std::stop_token stop) const {
    std::vector<TcpSocketCounters> sockets;
    try {
        sockets = sockets_(stop);
    } catch (const std::system_error& error) {
        throw TrafficReadingError::readingFailed(error.code().value());
    }
    // Without sockets the walk through the processes is pointless; a requested stop likewise gives
    // an empty result and no error.
    if (sockets.empty() || stop.stop_requested()) {
        return {};
    }
    std::vector<ProcessRecord> table;
    try {
        table = ProcessList::processTable(procRoot_);
    } catch (const ProcessListError& error) {
        throw TrafficReadingError::readingFailed(error.errorNumber());
    }
    std::vector<std::int32_t> pids;
    pids.reserve(table.size());
    for (const auto& record : table) {
        if (record.pid > 0) {
            pids.push_back(record.pid);
        }
    }
    // Pid ascending, so a socket several processes share goes to the lowest.
    std::sort(pids.begin(), pids.end());
    const auto owners = ProcessSockets(procRoot_).owners(pids, stop);
    // Names are looked up only for processes that hold one of the sockets, which spares resolving
    // a path for every process in the table.
    std::set<std::int32_t> holders;
    for (const auto& socket : sockets) {
        if (auto owner = owners.find(socket.inode); owner != owners.end()) {
            holders.insert(owner->second);
        }
    }
    std::map<std::int32_t, std::string> names;
    for (const auto& record : table) {
        if (!holders.contains(record.pid)) {
            continue;
        }
        std::string name(ExecutablePath::lastComponent(ProcessList::resolvePath(procRoot_, record.pid)));
        // When no executable name can be had, the command from the process table stands in.
        names[record.pid] = name.empty() ? record.command : name;
    }
    return assemble(sockets, owners, names);
}

} // namespace duruzivoza
