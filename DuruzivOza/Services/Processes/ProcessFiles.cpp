/*
 * Lists the numeric entries of a procfs folder and reads single files or links below them, all
 * through one folder descriptor that the constructor opens. A failed open does not throw: its
 * errno is kept and reported again by each later call. Reads and link lookups share one path array
 * and one buffer, so either kind of call overwrites the view the other returned.
 */
#include "Services/Processes/ProcessFiles.h"

#include "Support/AsciiText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace duruzivoza {

ProcessFiles::ProcessFiles(const std::filesystem::path& procRoot) {
    folder_.reset(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.isOpen()) {
        openError_ = errno;
    }
    buffer_.resize(bufferBytes);
}

ProcessFiles::Listing ProcessFiles::pids() const {
    Listing listing;
    if (!folder_.isOpen()) {
        listing.error = openError_;
        return listing;
    }
    // The listing needs a descriptor of its own: closedir() closes it.
    int descriptor = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        listing.error = errno;
        ::close(descriptor);
        return listing;
    }
    while (true) {
        // readdir() returns null both at the end and on failure; only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        const char* name = entry->d_name;
        const std::size_t length = std::strlen(name);
        // Only the canonical spelling: no sign, no leading zero but "0" itself.
        if (length == 0 || !isAsciiDigit(name[0]) || (name[0] == '0' && length > 1)) {
            continue;
        }
        std::int32_t pid = 0;
        auto [end, error] = std::from_chars(name, name + length, pid);
        // Drops names with a tail, such as "12ab", and numbers beyond 32 bits.
        if (error == std::errc() && end == name + length) {
            listing.pids.push_back(pid);
        }
    }
    ::closedir(folder);
    // A listing that broke off midway is emptied, so a partial table cannot pass for a whole one.
    if (listing.error != 0) {
        listing.pids.clear();
        return listing;
    }
    std::sort(listing.pids.begin(), listing.pids.end());
    return listing;
}

const char* ProcessFiles::relative(std::int32_t pid, const char* name) {
    char* end = std::to_chars(relative_, relative_ + 16, pid).ptr;
    *end++ = '/';
    // The last 1 is for the closing NUL: pid 1234 and its slash take 5 of the 64 bytes, leaving 58
    // for the name.
    const std::size_t room = sizeof relative_ - static_cast<std::size_t>(end - relative_) - 1;
    const std::size_t length = std::min(std::strlen(name), room);
    std::memcpy(end, name, length);
    end[length] = '\0';
    return relative_;
}

std::optional<std::string_view> ProcessFiles::read(std::int32_t pid, const char* name) {
    if (!folder_.isOpen()) {
        errno = openError_;
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    UniqueDescriptor file(
        ::openat(folder_.get(), relative(pid, name), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen()) {
        return std::nullopt;
    }
    ssize_t got = 0;
    do {
        got = ::pread(file.get(), buffer_.data(), buffer_.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
}

std::optional<std::string_view> ProcessFiles::readLink(std::int32_t pid, const char* name) {
    if (!folder_.isOpen()) {
        errno = openError_;
        return std::nullopt;
    }
    ssize_t length = ::readlinkat(folder_.get(), relative(pid, name), buffer_.data(), buffer_.size());
    if (length < 0) {
        return std::nullopt;
    }
    // readlinkat() cuts a long target without an error, so a full buffer may hold only part of it:
    // 8191 bytes are accepted, 8192 are not.
    if (static_cast<std::size_t>(length) >= buffer_.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string_view(buffer_.data(), static_cast<std::size_t>(length));
}

} // namespace duruzivoza
