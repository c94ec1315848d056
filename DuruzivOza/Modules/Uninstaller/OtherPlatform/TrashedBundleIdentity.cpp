#include "Modules/Uninstaller/OtherPlatform/TrashedBundleIdentity.h"

#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"

#include <system_error>

namespace duruzivoza::TrashedBundleIdentity {

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log,
                                         const UninstallTargetIdentity::ExistenceTest& exists) {
    if (exists(application)) {
        return {};
    }
    const auto copy = UninstallTargetIdentity::trashedCopy(application, log);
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

std::vector<std::string> fromTrashedCopy(const std::filesystem::path& application, const RemovalLog& log) {
    return fromTrashedCopy(application, log, [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

} // namespace duruzivoza::TrashedBundleIdentity
