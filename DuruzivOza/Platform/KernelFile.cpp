#include "Platform/KernelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza {

KernelFile::KernelFile(std::filesystem::path path, std::size_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

int KernelFile::open(const std::filesystem::path& path, UniqueDescriptor& descriptor) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    descriptor.reset(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        int error = errno;
        descriptor.reset();
        return error;
    }
    if (!S_ISREG(status.st_mode)) {
        descriptor.reset();
        return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }
    return 0;
}

int KernelFile::readAll(int descriptor, std::size_t maxBytes, std::string& text) {
    // Kernel files report a size of 0 or 4096: read until the end.
    text.clear();
    std::size_t filled = 0;
    while (filled < maxBytes) {
        std::size_t chunk = std::min<std::size_t>(maxBytes - filled, 4096);
        text.resize(filled + chunk);
        ssize_t got = ::pread(descriptor, text.data() + filled, chunk, static_cast<off_t>(filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            text.clear();
            return error;
        }
        filled += static_cast<std::size_t>(got);
        if (got == 0) {
            break;
        }
    }
    text.resize(filled);
    return 0;
}

KernelFile::Reading KernelFile::read() {
    std::lock_guard lock(mutex_);
    if (!descriptor_.isOpen()) {
        if (int error = open(path_, descriptor_); error != 0) {
            return {{}, error};
        }
    }
    if (int error = readAll(descriptor_.get(), maxBytes_, buffer_); error != 0) {
        descriptor_.reset();
        return {{}, error};
    }
    return {buffer_, 0};
}

KernelFile::Reading KernelFile::readOnce(const std::filesystem::path& path, std::size_t maxBytes) {
    UniqueDescriptor descriptor;
    if (int error = open(path, descriptor); error != 0) {
        return {{}, error};
    }
    Reading reading;
    reading.error = readAll(descriptor.get(), maxBytes, reading.text);
    return reading;
}

} // namespace duruzivoza
