#include "Modules/Uninstaller/UninstallTargetIdentity.h"

#include "Modules/Uninstaller/ApplicationBundleReader.h"
#include "Removal/RemovalLog.h"
#include "Support/PathIdentity.h"

#include <optional>
#include <system_error>

namespace duruzivoza::UninstallTargetIdentity {

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log,
                                         const ExistenceTest& exists) {
    if (exists(application)) {
        return {};
    }
    const std::string target = PathIdentity::location(application);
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
        return {};
    }
    auto copy = *newest->trashedURL;
    if (!copy.has_filename()) {
        copy = copy.parent_path(); // a folder's Trash location ends with a slash
    }
    if (!exists(copy / "Contents/Info.plist")) {
        return {};
    }
    ApplicationBundle bundle;
    bundle.url = copy;
    bundle.name = copy.filename().replace_extension().string();
    bundle.bundleID = ApplicationBundleReader::bundleIdentifier(copy);
    bundle.nestedIDs = ApplicationBundleReader::nestedIdentifiers(copy);
    return bundle.identifiers();
}

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log) {
    return fromTrashedCopy(application, log, [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

} // namespace duruzivoza::UninstallTargetIdentity
