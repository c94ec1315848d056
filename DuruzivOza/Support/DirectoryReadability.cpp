#include "Support/DirectoryReadability.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza::DirectoryReadability {

std::optional<std::int32_t> denialCode(const std::filesystem::path& path) {
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return static_cast<std::int32_t>(errno);
    }
    ::close(descriptor);
    return std::nullopt;
}

} // namespace duruzivoza::DirectoryReadability
