#include "Access/AccessProbe.h"

#include "Support/PathIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

namespace duruzivoza {

bool AccessProbe::ownedAndPermitted(const AccessFacts& facts, std::uint16_t required) const {
    return facts.userID == currentUserID && (facts.mode & required) == required;
}

AccessObstacle::Kind AccessProbe::closingFolderKind(const std::filesystem::path& url) const {
    // The item cannot even be looked at: a folder above it does not let us
    // search it. The deepest folder that can be looked at is that folder.
    // Another owner's folder, or our own without its search bit, is closed by
    // its permissions; our own searchable folder that still refuses is kept
    // shut by something above the permissions.
    auto folder = url.parent_path();
    for (auto above = folder; !folder.empty(); folder = above) {
        const auto inspection = fileSystem.inspect(folder);
        if (const auto* facts = std::get_if<AccessFacts>(&inspection)) {
            if ((facts->flags & restrictedFileFlag) != 0 || ownedAndPermitted(*facts, S_IXUSR)) {
                return AccessObstacle::Kind::systemProtected;
            }
            return AccessObstacle::Kind::ownership;
        }
        above = folder.parent_path();
        if (above == folder) {
            break;
        }
    }
    return AccessObstacle::Kind::systemProtected;
}

std::optional<AccessObstacle> AccessProbe::classify(const UnreadablePath& path) const {
    auto obstacle = [&](AccessObstacle::Kind kind, std::optional<std::int32_t> errnoValue) {
        return AccessObstacle{path.url, path.root, kind, errnoValue};
    };

    auto inspection = fileSystem.inspect(path.url);
    if (const auto* failure = std::get_if<AccessFailure>(&inspection)) {
        switch (failure->errnoValue) {
        case ENOENT:
        case ENOTDIR:
            return std::nullopt; // gone
        case EPERM:
        case EACCES:
            return obstacle(closingFolderKind(path.url), failure->errnoValue);
        default:
            return obstacle(AccessObstacle::Kind::unknown, failure->errnoValue);
        }
    }
    const auto& facts = std::get<AccessFacts>(inspection);
    if ((facts.flags & restrictedFileFlag) != 0) {
        return obstacle(AccessObstacle::Kind::systemProtected, path.errnoValue);
    }

    auto denial = fileSystem.read(path.url, facts.isDirectory);
    if (!denial) {
        return std::nullopt; // readable now
    }
    if (*denial == EACCES || *denial == EPERM) {
        // Our own item with the owner bits we need, yet closed: something
        // above the permissions (a privacy control) keeps it shut.
        const auto required = static_cast<std::uint16_t>(S_IRUSR | (facts.isDirectory ? S_IXUSR : 0));
        return obstacle(ownedAndPermitted(facts, required) ? AccessObstacle::Kind::privacyControl
                                                           : AccessObstacle::Kind::ownership,
                        *denial);
    }
    return obstacle(AccessObstacle::Kind::unknown, *denial);
}

AccessReport AccessProbe::report(const std::vector<UnreadablePath>& paths, std::int64_t unreadableFileCount,
                                 FullDiskAccessStatus fullDiskAccess, CodeSignatureStatus codeSignature) const {
    AccessReport report;
    report.fullDiskAccess = fullDiskAccess;
    report.codeSignature = codeSignature;
    report.unreadableFileCount = unreadableFileCount;
    report.isTruncated = static_cast<std::int64_t>(paths.size()) < unreadableFileCount;

    std::set<std::string> seen;
    for (const auto& path : paths) {
        if (!seen.insert(PathIdentity::canonical(path.url)).second) {
            continue;
        }
        if (auto obstacle = classify(path)) {
            report.obstacles.push_back(std::move(*obstacle));
        }
    }
    return report;
}

} // namespace duruzivoza
