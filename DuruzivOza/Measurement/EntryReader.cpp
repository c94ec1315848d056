#include "Measurement/EntryReader.h"

#include <fcntl.h>

#include <cerrno>

namespace duruzivoza {

int EntryReader::statAt(int directory, const char* name, struct stat& status) const {
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    return -errno;
}

int EntryReader::openDirectoryAt(int directory, const char* name) const {
    int descriptor;
    do {
        descriptor = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor >= 0 ? descriptor : -errno;
}

const EntryReader& EntryReader::live() { return *shared(); }

std::shared_ptr<const EntryReader> EntryReader::shared() {
    static const auto reader = std::make_shared<const EntryReader>();
    return reader;
}

} // namespace duruzivoza
