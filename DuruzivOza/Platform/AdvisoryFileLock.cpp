#include "Platform/AdvisoryFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace duruzivoza {

AdvisoryFileLock::AdvisoryFileLock(const std::filesystem::path& lockFile) : AdvisoryFileLock(lockFile, Waiting::wait) {}

AdvisoryFileLock::AdvisoryFileLock(const std::filesystem::path& lockFile, Waiting waiting) {
    do {
        descriptor_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "open lock file");
    }
    int result = 0;
    do {
        result = ::flock(descriptor_, waiting == Waiting::wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK && waiting == Waiting::dontWait) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    if (result != 0) {
        int error = errno;
        ::close(descriptor_);
        throw std::system_error(error, std::generic_category(), "flock");
    }
}

AdvisoryFileLock::~AdvisoryFileLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

} // namespace duruzivoza
