#include "Modules/Uninstaller/InstalledApplications.h"

#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Support/AsciiText.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace duruzivoza {

namespace fs = std::filesystem;

std::optional<std::string> InstalledApplications::makerPrefix(std::string_view identifier) {
    const auto parts = ApplicationBundle::identifierPieces(identifier);
    if (parts.size() < 2) {
        return std::nullopt;
    }
    return asciiLowered(parts[0]) + "." + asciiLowered(parts[1]);
}

std::optional<ApplicationBundle> InstalledApplications::claimant(std::string_view identifier) const {
    for (const auto& application : applications) {
        if (application.claims(identifier)) {
            return application;
        }
    }
    return std::nullopt;
}

std::optional<ApplicationBundle> InstalledApplications::sibling(std::string_view identifierOfMaker) const {
    const auto prefix = makerPrefix(identifierOfMaker);
    if (!prefix) {
        return std::nullopt;
    }
    for (const auto& application : applications) {
        for (const auto& own : application.identifiers()) {
            if (makerPrefix(own) == prefix) {
                return application;
            }
        }
    }
    return std::nullopt;
}

std::vector<ApplicationBundle> InstalledApplications::users(std::string_view group) const {
    std::vector<ApplicationBundle> result;
    for (const auto& application : applications) {
        if (std::find(application.appGroups.begin(), application.appGroups.end(), group) !=
            application.appGroups.end()) {
            result.push_back(application);
        }
    }
    return result;
}

InstalledApplications InstalledApplications::including(const std::vector<ApplicationBundle>& extra) const {
    std::set<std::string> keys;
    for (const auto& application : applications) {
        keys.insert(locationKey(application.url));
    }
    InstalledApplications result = *this;
    for (const auto& application : extra) {
        if (!keys.contains(locationKey(application.url))) {
            result.applications.push_back(application);
        }
    }
    return result;
}

std::optional<ApplicationBundle> InstalledApplications::application(const fs::path& url) const {
    const auto key = locationKey(url);
    for (const auto& application : applications) {
        if (locationKey(application.url) == key) {
            return application;
        }
    }
    return std::nullopt;
}

std::string InstalledApplications::locationKey(const fs::path& url) { return PathIdentity::canonical(url); }

bool InstalledApplications::isInside(std::string_view key, std::string_view folderKey) {
    if (folderKey.empty() || key.size() <= folderKey.size() || !key.starts_with(folderKey)) {
        return false;
    }
    return folderKey.back() == '/' || key[folderKey.size()] == '/';
}

} // namespace duruzivoza
