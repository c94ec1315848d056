#include "Removal/RemovalLog.h"

#include "Platform/UniqueDescriptor.h"

#include "Platform/AdvisoryFileLock.h"
#include "Platform/UserFolders.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLogError.h"
#include "Support/CleanerLog.h"
#include "Support/SystemMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <system_error>

namespace duruzivoza {

namespace {

constexpr std::string_view dayFileExtension = ".json";
constexpr std::size_t dayFileNameLength = 15; // "yyyy-MM-dd.json"

// A fresh random (version 4) UUID in its upper-case hyphenated form.
std::string randomUUID() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t index = 0; index < bytes.size(); index += 4) {
        auto value = device();
        for (std::size_t part = 0; part < 4; ++part) {
            bytes[index + part] = static_cast<unsigned char>(value >> (8 * part));
        }
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += fmt::format("{:02X}", static_cast<unsigned>(bytes[index]));
    }
    return text;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int descriptor = -1;
    do {
        descriptor = ::open(path, flags, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Reads the whole content of a day file into `content` (whose storage is
// reused); false when no file is there. Anything that is not a readable
// regular file is an error.
bool readDayFile(const std::filesystem::path& path, std::string& content) {
    content.clear();
    UniqueDescriptor file(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return false;
        }
        throw RemovalLogError(RemovalLogError::Kind::read, path, error);
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) {
        throw RemovalLogError(RemovalLogError::Kind::read, path, errno);
    }
    if (!S_ISREG(facts.st_mode)) {
        throw RemovalLogError(RemovalLogError::Kind::read, path, S_ISDIR(facts.st_mode) ? EISDIR : EINVAL);
    }
    // One byte more than the file's size, so the end is seen without growing.
    content.resize(static_cast<std::size_t>(facts.st_size > 0 ? facts.st_size : 0) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == content.size()) {
            content.resize(content.size() + 65536);
        }
        auto count = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RemovalLogError(RemovalLogError::Kind::read, path, errno);
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    content.resize(filled);
    return true;
}

std::vector<RemovalRecord> decodeDayFile(const std::filesystem::path& path, std::string_view content) {
    try {
        return RemovalDayFile::decode(content);
    } catch (const RemovalDayFile::DecodingError& error) {
        throw RemovalLogError(RemovalLogError::Kind::decode, path, 0, error.what());
    }
}

// Replaces the day file in one rename: the bytes go to a fresh file in the
// same folder, are flushed to the disk, and the new file takes the day
// file's name; then the folder itself is flushed so the rename survives a
// power loss. A reader sees either the old file or the new one, never part.
void writeAtomically(const std::filesystem::path& directory, const std::filesystem::path& path,
                     std::string_view content) {
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = directory / ("." + path.filename().string() + ".tmp-" + randomUUID());
        descriptor = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        throw RemovalLogError(RemovalLogError::Kind::write, path, errno);
    }
    UniqueDescriptor file(descriptor);
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        throw RemovalLogError(RemovalLogError::Kind::write, path, error);
    };
    std::size_t written = 0;
    while (written < content.size()) {
        auto count = ::write(file.get(), content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(file.get()) != 0) {
        fail(errno);
    }
    if (int error = file.close(); error != 0) {
        fail(error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(errno);
    }
    UniqueDescriptor folder(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) {
        // The new file is in place; only its durability across a power loss
        // is in doubt, so the record counts as written.
        CleanerLog::removal().error("removal log folder could not be flushed: %{private}s",
                                    {systemMessage(errno)});
    }
}

// What this process last wrote to a day file. Each append reads the day file
// whole; when it still holds exactly these bytes, the new content is these
// bytes extended by the new record instead of a decode and a full encode of
// the whole list: byte for byte the same result, at the cost of a comparison.
// The buffers keep their storage from one append to the next. Guarded by the
// append lock.
struct LastWrite {
    std::filesystem::path path;
    std::string content;
    std::string readBuffer;
};

LastWrite& lastWrite() {
    static LastWrite write;
    return write;
}

} // namespace

RemovalLog::RemovalLog(std::filesystem::path directory)
    : RemovalLog(std::move(directory), DayFormatter::shared(), [] { return std::chrono::system_clock::now(); }) {}

RemovalLog::RemovalLog(std::filesystem::path directory, DayFormatter dayFormatter, Clock clock)
    : directory_(std::move(directory)), dayFormatter_(std::move(dayFormatter)), clock_(std::move(clock)) {}

const std::shared_ptr<RemovalLog>& RemovalLog::default_() {
    static const std::shared_ptr<RemovalLog> log =
        std::make_shared<RemovalLog>(UserFolders::dataHome() / relativePath);
    return log;
}

std::mutex& RemovalLog::appendLock() {
    static std::mutex lock;
    return lock;
}

std::filesystem::path RemovalLog::dayFilePath(TimePoint moment) const {
    return directory_ / (dayFormatter_.string(moment) + std::string(dayFileExtension));
}

void RemovalLog::append(const RemovalRecord& record) {
    std::lock_guard processLock(appendLock());

    std::error_code folderError;
    std::filesystem::create_directories(directory_, folderError);
    if (folderError) {
        throw RemovalLogError(RemovalLogError::Kind::createFolder, directory_, folderError.value());
    }
    std::optional<AdvisoryFileLock> folderLock;
    try {
        folderLock.emplace(directory_ / lockFileName);
    } catch (const std::system_error& error) {
        throw RemovalLogError(RemovalLogError::Kind::lock, directory_, error.code().value());
    }

    auto dayText = dayFormatter_.string(record.timestamp);
    auto path = directory_ / (dayText + std::string(dayFileExtension));
    auto& last = lastWrite();
    auto& existing = last.readBuffer;
    bool exists = readDayFile(path, existing);
    std::string content;
    if (!exists) {
        content = RemovalDayFile::encode({record});
    } else if (last.path == path && existing == last.content) {
        content = RemovalDayFile::appending(std::move(last.content), record);
    } else {
        std::vector<RemovalRecord> records;
        try {
            records = RemovalDayFile::decode(existing);
        } catch (const RemovalDayFile::DecodingError&) {
            auto asidePath = directory_ / (dayText + ".corrupt-" + randomUUID() + std::string(dayFileExtension));
            if (::rename(path.c_str(), asidePath.c_str()) != 0) {
                throw RemovalLogError(RemovalLogError::Kind::setAside, path, errno);
            }
            CleanerLog::removal().error("removal log day file unreadable, kept aside at %{private}s", {asidePath});
        }
        records.push_back(record);
        content = RemovalDayFile::encode(records);
    }

    // Forget the last write first: should this one fail halfway, the next
    // append decodes the file afresh.
    last.path.clear();
    last.content.clear();
    writeAtomically(directory_, path, content);
    last.path = path;
    last.content = std::move(content);
}

std::vector<RemovalRecord> RemovalLog::records(TimePoint date) const {
    auto path = dayFilePath(date);
    std::string content;
    if (!readDayFile(path, content)) {
        return {};
    }
    return decodeDayFile(path, content);
}

std::vector<RemovalDay> RemovalLog::history(std::size_t limitDays) const {
    std::vector<RemovalDay> days;
    std::string content;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto name = entries->path().filename().string();
        if (name.size() != dayFileNameLength || !name.ends_with(dayFileExtension)) {
            continue;
        }
        auto date = dayFormatter_.date(std::string_view(name).substr(0, name.size() - dayFileExtension.size()));
        if (!date) {
            continue;
        }
        auto path = dayFilePath(*date);
        std::vector<RemovalRecord> records;
        try {
            if (!readDayFile(path, content)) {
                continue;
            }
            records = decodeDayFile(path, content);
        } catch (const RemovalLogError& failure) {
            CleanerLog::removal().error("removal log day %{public}s unreadable: %{private}s",
                                        {name, failure.description()});
            continue;
        }
        if (!records.empty()) {
            days.emplace_back(*date, std::move(records));
        }
    }
    std::stable_sort(days.begin(), days.end(),
                     [](const RemovalDay& first, const RemovalDay& second) { return first.date > second.date; });
    if (days.size() > limitDays) {
        days.resize(limitDays);
    }
    return days;
}

RemovalTotals RemovalLog::totals(TimePoint now, const Calendar& calendar) const {
    return RemovalTotals(history(allDays), now, calendar);
}

RemovalTotals RemovalLog::totals(const Calendar& calendar) const { return totals(clock_(), calendar); }

} // namespace duruzivoza
