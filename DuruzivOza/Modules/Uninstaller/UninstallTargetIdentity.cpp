#include "Modules/Uninstaller/UninstallTargetIdentity.h"

#include "Removal/RemovalLog.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/PathIdentity.h"

#include <optional>
#include <system_error>

namespace duruzivoza::UninstallTargetIdentity {

std::optional<std::filesystem::path> trashedCopy(const std::filesystem::path& place, const RemovalLog& log) {
    const std::string target = PathIdentity::location(place);
    std::optional<RemovalRecord> newest;
    for (const auto& day : log.history(searchedDays)) {
        for (const auto& record : day.records) {
            if (PathIdentity::location(record.path) != target) {
                continue;
            }
            if (!newest || record.timestamp > newest->timestamp) {
                newest = record;
            }
        }
    }
    if (!newest || !newest->trashedURL) {
        return std::nullopt;
    }
    auto copy = *newest->trashedURL;
    if (!copy.has_filename()) {
        copy = copy.parent_path(); // a folder's Trash location ends with a slash
    }
    return copy;
}

std::vector<std::string> fromTrashedEntry(const std::filesystem::path& entry, const RemovalLog& log,
                                          const XdgLocations& locations, const ExistenceTest& exists) {
    if (exists(entry)) {
        return {};
    }
    const auto copy = trashedCopy(entry, log);
    if (!copy || !exists(*copy)) {
        return {};
    }
    const auto read = ApplicationDesktopEntry::read(*copy);
    if (!read) {
        return {};
    }
    // Read under its own place and desktop id, not the Trash's name for it.
    auto application = LinuxApplications::read(*read, entry, entry.stem().string(), locations, DebianPackageDatabase());
    if (!application) {
        return {};
    }
    return application->remembered();
}

} // namespace duruzivoza::UninstallTargetIdentity
