#include "Modules/Uninstaller/OtherPlatform/BundleFolders.h"

#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"
#include "Services/AITools/FolderListing.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace duruzivoza::BundleFolders {

namespace fs = std::filesystem;

namespace {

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

InstalledApplications scan(const std::vector<fs::path>& directories, bool readsSignatures,
                           const std::function<void(const fs::path&)>& reporting, const CodeSigning& codeSigning) {
    InstalledApplications result;
    std::set<std::string> taken;
    for (const auto& directory : directories) {
        for (const auto& url : bundles(directory, 0, result.refusedDirectories)) {
            if (!taken.insert(InstalledApplications::locationKey(url)).second) {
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

void install(BundleUninstallerSeams& seams, std::shared_ptr<const CodeSigning> signing) {
    seams.codeSigning = std::move(signing);
    seams.bundles.scan = [](const std::vector<fs::path>& directories, bool readsSignatures,
                            const std::function<void(const fs::path&)>& reporting, const CodeSigning& codeSigning) {
        return scan(directories, readsSignatures, reporting, codeSigning);
    };
    seams.bundles.read = [](const fs::path& bundle, bool readsSignatures, const CodeSigning& codeSigning) {
        return ApplicationBundleReader::read(bundle, readsSignatures, codeSigning);
    };
}

} // namespace duruzivoza::BundleFolders
