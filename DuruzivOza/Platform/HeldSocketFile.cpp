#include "Platform/HeldSocketFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace duruzivoza {

std::shared_ptr<const HeldSocketFile> HeldSocketFile::open(const std::string& path, int& errnoValue) {
    errnoValue = 0;
    if (path.empty() || path.find('\0') != std::string::npos) {
        errnoValue = EINVAL;
        return nullptr;
    }
    UniqueDescriptor descriptor(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        errnoValue = errno;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        errnoValue = errno;
        return nullptr;
    }
    if (!S_ISSOCK(status.st_mode)) {
        errnoValue = ENOTSOCK;
        return nullptr;
    }
    return std::shared_ptr<const HeldSocketFile>(new HeldSocketFile(path, std::move(descriptor),
                                                                    static_cast<std::uint64_t>(status.st_dev),
                                                                    static_cast<std::uint64_t>(status.st_ino)));
}

HeldSocketFile::HeldSocketFile(std::string path, UniqueDescriptor descriptor, std::uint64_t device, std::uint64_t inode)
    : path_(std::move(path)), descriptor_(std::move(descriptor)), device_(device), inode_(inode) {
    std::string held = "/proc/self/fd/" + std::to_string(descriptor_.get());
    // The link must lead to the very file held; without the descriptor
    // folder the path itself is all there is.
    struct stat status {};
    const bool reachable = ::stat(held.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_dev) == device_ &&
                           static_cast<std::uint64_t>(status.st_ino) == inode_;
    connectPath_ = reachable ? std::move(held) : path_;
}

} // namespace duruzivoza
