/*
 * Reads a whole file into memory through one descriptor, checking its type and size before the
 * first byte is read.
 */
#include "Support/ResourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace duruzivoza::ResourceFile {

std::optional<std::string> read(const std::filesystem::path& file, std::size_t maxBytes) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // can refuse it.
    int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat facts {};
    // Asks the open descriptor, not the path, so the file checked is the file read. The sign is
    // tested before the cast to an unsigned size.
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0 ||
        static_cast<std::size_t>(facts.st_size) > maxBytes) {
        return std::nullopt;
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(facts.st_size));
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
        // Checked again because the file may grow after fstat.
        if (contents.size() > maxBytes) {
            return std::nullopt;
        }
    }
    return contents;
}

} // namespace duruzivoza::ResourceFile
