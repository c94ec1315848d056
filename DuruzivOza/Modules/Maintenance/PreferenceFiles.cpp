#include "Modules/Maintenance/PreferenceFiles.h"

#include "Platform/RegularFile.h"

#include <dirent.h>
#include <sys/stat.h>

namespace duruzivoza {

std::vector<std::string> PreferenceFiles::names(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(directory);
    return names;
}

std::optional<PreferenceFiles::Facts> PreferenceFiles::facts(const std::filesystem::path& file) const {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    Facts facts;
    facts.isRegularFile = S_ISREG(status.st_mode);
    auto sinceEpoch = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    facts.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
    return facts;
}

std::optional<std::string> PreferenceFiles::contents(const std::filesystem::path& file) const {
    RegularFile::ReadOptions options;
    options.maxBytes = contentLimit;
    options.oversize = RegularFile::Oversize::fail;
    options.followsLink = false;
    return RegularFile::read(file, options);
}

std::shared_ptr<const PreferenceFiles> PreferenceFiles::live() {
    static const auto instance = std::make_shared<const PreferenceFiles>();
    return instance;
}

} // namespace duruzivoza
