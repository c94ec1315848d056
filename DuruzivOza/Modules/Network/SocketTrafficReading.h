#pragma once

#include "Modules/Network/TrafficReading.h"
#include "Platform/SocketDiagnostics.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace duruzivoza {

// The live reading: the kernel's TCP socket counters of this network
// namespace, each socket given to the process holding it (through
// /proc/<pid>/fd). Only processes this user may read are seen: without root,
// the user's own. UDP carries no byte counters and is not counted. A socket
// several processes hold goes to the lowest pid. Failures throw
// TrafficReadingError with the error number.
class SocketTrafficReading final : public TrafficReading {
public:
    using SocketSource = std::function<std::vector<TcpSocketCounters>(std::stop_token)>;

    explicit SocketTrafficReading(std::filesystem::path procRoot = "/proc",
                                  SocketSource sockets = SocketDiagnostics::tcpSockets);

    std::vector<ProcessTraffic> read(std::stop_token stop) const override;
    std::string_view failureLogLine() const override { return "traffic reading failed: %{public}s"; }

    // The bytes of one socket: out is what was sent less retransmissions, in
    // what was received less the peer's FIN once it came.
    static TrafficFlow flowOf(const TcpSocketCounters& socket);

    // The processes holding the sockets, pid ascending, each with its flows
    // (in the order the sockets came) and their sums; sockets no process
    // holds are left out.
    static std::vector<ProcessTraffic> assemble(const std::vector<TcpSocketCounters>& sockets,
                                                const std::unordered_map<std::uint64_t, std::int32_t>& owners,
                                                const std::map<std::int32_t, std::string>& names);

private:
    std::filesystem::path procRoot_;
    SocketSource sockets_;
};

} // namespace duruzivoza
