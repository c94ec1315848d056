#include "Measurement/PersonalFolderAccess.h"

#include "Measurement/ProtectedFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duruzivoza {

PersonalFolderAccess::PersonalFolderAccess(std::filesystem::path homeDirectory, Read readOperation)
    : home(std::move(homeDirectory)), read(readOperation ? std::move(readOperation) : Read(&listDirectory)) {}

std::vector<std::filesystem::path> PersonalFolderAccess::folders() const {
    return ProtectedFolders::personalFolders(home);
}

void PersonalFolderAccess::request() const {
    for (const auto& folder : folders()) {
        read(folder);
    }
}

void PersonalFolderAccess::listDirectory(const std::filesystem::path& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return;
    }
    while (::readdir(directory) != nullptr) {
    }
    ::closedir(directory);
}

} // namespace duruzivoza
