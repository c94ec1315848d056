#include "Modules/Uninstaller/InstalledApplications.h"

#include "Modules/Uninstaller/ApplicationBundleReader.h"
#include "Services/AITools/FolderListing.h"
#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::vector<fs::path> bundles(const fs::path& folder, int depth, std::vector<fs::path>& refused) {
    if (!somethingExists(folder)) {
        return {};
    }
    auto listing = FolderListing::of(folder, /*includesHidden=*/false);
    if (!listing.succeeded()) {
        refused.push_back(folder);
        return {};
    }
    std::stable_sort(listing.entries.begin(), listing.entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<fs::path> result;
    for (const auto& entry : listing.entries) {
        if (entry.extension() == ".app" && entry.filename() != ".app") {
            result.push_back(entry);
            continue;
        }
        if (depth > 0) {
            continue;
        }
        struct stat facts {};
        if (::lstat(entry.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
            auto inner = bundles(entry, depth + 1, refused);
            result.insert(result.end(), inner.begin(), inner.end());
        }
    }
    return result;
}

} // namespace

InstalledApplications InstalledApplications::scan(const std::vector<fs::path>& directories, bool readsSignatures,
                                                  const std::function<void(const fs::path&)>& reporting,
                                                  const CodeSigning& codeSigning) {
    InstalledApplications result;
    std::set<std::string> taken;
    for (const auto& directory : directories) {
        for (const auto& url : bundles(directory, 0, result.refusedDirectories)) {
            if (!taken.insert(locationKey(url)).second) {
                continue;
            }
            if (reporting) {
                reporting(url);
            }
            result.applications.push_back(ApplicationBundleReader::read(url, readsSignatures, codeSigning));
        }
    }
    return result;
}

std::optional<std::string> InstalledApplications::makerPrefix(std::string_view identifier) {
    const auto parts = ApplicationBundle::identifierPieces(identifier);
    if (parts.size() < 2) {
        return std::nullopt;
    }
    return lowered(parts[0]) + "." + lowered(parts[1]);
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
