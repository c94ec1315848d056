#include "Modules/DevServers/ListeningSockets.h"

namespace duruzivoza {

ListeningSockets::ListeningSockets(ProcessSockets sockets) : sockets_(std::move(sockets)) {}

ListeningSockets::PortsByInode ListeningSockets::listeners(std::int32_t pid) const {
    PortsByInode ports;
    for (const char* table : {"tcp", "tcp6"}) {
        for (const auto& row : sockets_.tcpTable(pid, table)) {
            if (row.state == TcpTable::listening) {
                ports.emplace(row.inode, row.localPort);
            }
        }
    }
    return ports;
}

std::shared_ptr<const ListeningSockets::PortsByInode> ListeningSockets::tablesFor(std::int32_t pid) const {
    auto space = sockets_.networkNamespace(pid);
    if (!space) {
        // Without the namespace's name the tables cannot be shared.
        return std::make_shared<const PortsByInode>(listeners(pid));
    }
    {
        std::lock_guard lock(mutex_);
        if (auto found = byNamespace_.find(*space); found != byNamespace_.end()) {
            return found->second;
        }
    }
    auto tables = std::make_shared<const PortsByInode>(listeners(pid));
    std::lock_guard lock(mutex_);
    return byNamespace_.emplace(*space, std::move(tables)).first->second;
}

std::vector<std::uint16_t> ListeningSockets::listeningPorts(std::int32_t pid) const {
    auto inodes = sockets_.socketInodes(pid);
    if (inodes.empty()) {
        return {};
    }
    auto tables = tablesFor(pid);
    std::vector<std::uint16_t> ports;
    for (auto inode : inodes) {
        if (auto found = tables->find(inode); found != tables->end()) {
            ports.push_back(found->second);
        }
    }
    return ports;
}

std::vector<std::uint16_t> ListeningSockets::listeningPortsOf(std::int32_t pid) {
    return ListeningSockets().listeningPorts(pid);
}

} // namespace duruzivoza
