#include "Store/Report/ReportFile.h"

#include "Platform/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <cerrno>
#include <system_error>
#include <utility>

namespace deruzev::ReportFile {
namespace {

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) {
            ::close(value_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : value_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return value_; }
    int release() { return std::exchange(value_, -1); }

private:
    int value_;
};

// The folder, opened without following a link, checked to be the user's own.
Descriptor openFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(errno);
    }
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) {
        const int error = errno;
        // A link at the folder's place is named as such, whatever open said.
        struct stat link {};
        fail(::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? ELOOP : error);
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        fail(errno);
    }
    if (info.st_uid != ::geteuid()) {
        fail(EPERM);
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(descriptor.get(), 0700) != 0) {
        fail(errno);
    }
    return descriptor;
}

void writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        auto written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::filesystem::path directory() { return duruzivoza::UserFolders::stateHome() / "deruzev" / "reports"; }

std::string name(std::chrono::system_clock::time_point now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    auto stamp = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    return "Deruzev-report-" + stamp.toStdString() + ".txt";
}

std::filesystem::path write(const std::filesystem::path& folder, std::string_view text,
                            std::chrono::system_clock::time_point now) {
    auto directoryDescriptor = openFolder(folder);
    const auto target = name(now);
    std::string temporary;
    int file = -1;
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
        temporary = "." + target + "." + std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
        file = ::openat(directoryDescriptor.get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST) {
            fail(errno);
        }
    }
    if (file < 0) {
        fail(EEXIST);
    }
    Descriptor written(file);
    try {
        writeAll(written.get(), text);
        if (::fsync(written.get()) != 0) {
            fail(errno);
        }
        if (::close(written.release()) != 0) {
            fail(errno);
        }
        if (::renameat(directoryDescriptor.get(), temporary.c_str(), directoryDescriptor.get(), target.c_str()) != 0) {
            fail(errno);
        }
    } catch (...) {
        ::unlinkat(directoryDescriptor.get(), temporary.c_str(), 0);
        throw;
    }
    return folder / target;
}

} // namespace deruzev::ReportFile
