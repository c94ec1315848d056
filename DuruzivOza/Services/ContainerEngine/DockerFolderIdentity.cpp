#include "Services/ContainerEngine/DockerFolderIdentity.h"

#include <fcntl.h>

#include <string>

namespace duruzivoza::DockerFolderIdentity {

std::optional<ScanIdentity> examine(const FileSystemCalls& files, std::string_view path) {
    const std::string text(path);
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    EntryStatus status;
    if (files.statAt(AT_FDCWD, text.c_str(), status) != 0 || !status.isDirectory()) {
        return std::nullopt;
    }
    ScanIdentity identity;
    identity.path = text;
    identity.device = status.device;
    identity.inode = status.inode;
    identity.kind = ScanIdentity::Kind::folder;
    identity.birthTime = status.birthTime;
    identity.changeTime = status.changeTime;
    return identity;
}

} // namespace duruzivoza::DockerFolderIdentity
