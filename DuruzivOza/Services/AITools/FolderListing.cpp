#include "Services/AITools/FolderListing.h"

#include "Support/SystemMessage.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace duruzivoza {

std::string FolderListing::errorDescription() const { return systemMessage(errnoValue); }

FolderListing FolderListing::of(const std::filesystem::path& folder, bool includesHidden, bool followsLink) {
    FolderListing listing;
    if (!followsLink) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            listing.errnoValue = ENOTDIR;
            return listing;
        }
    }
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    for (; !error && iterator != std::filesystem::directory_iterator(); iterator.increment(error)) {
        const auto& entry = iterator->path();
        if (!includesHidden && entry.filename().native().starts_with('.')) {
            continue;
        }
        listing.entries.push_back(entry);
    }
    if (error) {
        listing.entries.clear();
        listing.errnoValue = error.value() != 0 ? error.value() : EIO;
    }
    return listing;
}

bool somethingExists(const std::filesystem::path& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool isRealFolder(const std::filesystem::path& path) {
    struct stat status {};
    return !path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace duruzivoza
