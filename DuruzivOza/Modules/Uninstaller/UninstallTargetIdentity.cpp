#include "Modules/Uninstaller/UninstallTargetIdentity.h"

#include "Modules/Uninstaller/ApplicationBundleReader.h"
#include "Removal/RemovalLog.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/PathIdentity.h"

#include <optional>
#include <system_error>

namespace duruzivoza::UninstallTargetIdentity {

namespace {

// Where the newest logged removal of a place put it in the Trash.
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

} // namespace

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log,
                                         const ExistenceTest& exists) {
    if (exists(application)) {
        return {};
    }
    const auto copy = trashedCopy(application, log);
    if (!copy || !exists(*copy / "Contents/Info.plist")) {
        return {};
    }
    ApplicationBundle bundle;
    bundle.url = *copy;
    bundle.name = copy->filename().replace_extension().string();
    bundle.bundleID = ApplicationBundleReader::bundleIdentifier(*copy);
    bundle.nestedIDs = ApplicationBundleReader::nestedIdentifiers(*copy);
    return bundle.identifiers();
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

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log) {
    return fromTrashedCopy(application, log, [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

} // namespace duruzivoza::UninstallTargetIdentity
