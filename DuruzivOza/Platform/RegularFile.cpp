#include "Platform/RegularFile.h"

#include "Platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace duruzivoza::RegularFile {

std::optional<std::string> read(const std::filesystem::path& file, const ReadOptions& options) {
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (options.followsLink ? 0 : O_NOFOLLOW);
    UniqueDescriptor opened(::open(file.c_str(), flags));
    if (!opened.isOpen()) {
        return std::nullopt;
    }
    int descriptor = opened.get();

    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0) {
        return std::nullopt;
    }
    auto declaredSize = static_cast<std::size_t>(facts.st_size);
    if (declaredSize > options.maxBytes && options.oversize == Oversize::fail) {
        return std::nullopt;
    }
    std::string contents;
    contents.reserve(std::min(declaredSize, options.maxBytes));
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > options.maxBytes) {
            if (options.oversize == Oversize::fail) {
                return std::nullopt;
            }
            contents.resize(options.maxBytes);
            break;
        }
    }
    return contents;
}

} // namespace duruzivoza::RegularFile
