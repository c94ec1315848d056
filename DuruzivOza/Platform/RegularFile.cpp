#include "Platform/RegularFile.h"

#include "Platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace duruzivoza::RegularFile {

std::optional<std::string> read(const std::filesystem::path& file, const ReadOptions& options) {
    return readTellingError(file, options).contents;
}

Reading readTellingError(const std::filesystem::path& file, const ReadOptions& options) {
    auto failure = [](std::optional<int> number) { return Reading{std::nullopt, number}; };
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (options.followsLink ? 0 : O_NOFOLLOW);
    UniqueDescriptor opened(::open(file.c_str(), flags));
    if (!opened.isOpen()) {
        return failure(errno);
    }
    int descriptor = opened.get();

    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0) {
        return failure(errno);
    }
    if (S_ISDIR(facts.st_mode)) {
        return failure(EISDIR);
    }
    if (!S_ISREG(facts.st_mode) || facts.st_size < 0) {
        return failure(std::nullopt);
    }
    auto declaredSize = static_cast<std::size_t>(facts.st_size);
    if (declaredSize > options.maxBytes && options.oversize == Oversize::fail) {
        return failure(EFBIG);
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
            return failure(errno);
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
        if (contents.size() > options.maxBytes) {
            if (options.oversize == Oversize::fail) {
                return failure(EFBIG);
            }
            contents.resize(options.maxBytes);
            break;
        }
    }
    return Reading{std::move(contents), std::nullopt};
}

} // namespace duruzivoza::RegularFile
