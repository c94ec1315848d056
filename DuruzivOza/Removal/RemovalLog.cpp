#include "Removal/RemovalLog.h"

#include "Platform/AdvisoryFileLock.h"
#include "Platform/UniqueDescriptor.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLogError.h"
#include "Support/CleanerLog.h"
#include "Support/SystemMessage.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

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

// Day files are opened as themselves: never through a link, never blocking
// on something that is not a file.
constexpr int dayFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

enum class DayFileState {
    missing,
    file, // open, and a regular file
    link, // a symbolic link stands in its place; not followed
};

// Opens a day file (`access` O_RDONLY or O_RDWR) and checks that it is a
// regular file. A day file that may not be opened for writing is opened for
// reading, and `writable` says so. Anything that is neither a file, nor a
// link, nor missing is an error.
DayFileState openDayFile(const std::filesystem::path& path, int access, UniqueDescriptor& file, struct stat& facts,
                         bool& writable) {
    writable = access == O_RDWR;
    file.reset(openRetrying(path.c_str(), access | dayFileFlags));
    if (!file.isOpen() && writable && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        writable = false;
        file.reset(openRetrying(path.c_str(), O_RDONLY | dayFileFlags));
    }
    if (!file.isOpen()) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return DayFileState::missing;
        }
        struct stat entry {};
        if (error == ELOOP && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
            return DayFileState::link;
        }
        throw RemovalLogError(RemovalLogError::Kind::read, path, error);
    }
    if (::fstat(file.get(), &facts) != 0) {
        throw RemovalLogError(RemovalLogError::Kind::read, path, errno);
    }
    if (!S_ISREG(facts.st_mode)) {
        throw RemovalLogError(RemovalLogError::Kind::read, path, S_ISDIR(facts.st_mode) ? EISDIR : EINVAL);
    }
    return DayFileState::file;
}

// Reads an open day file whole into `content`.
void readWhole(const std::filesystem::path& path, int file, const struct stat& facts, std::string& content) {
    // One byte more than the file's size, so the end is seen without growing.
    content.resize(static_cast<std::size_t>(facts.st_size > 0 ? facts.st_size : 0) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == content.size()) {
            content.resize(content.size() + 65536);
        }
        auto count = ::pread(file, content.data() + filled, content.size() - filled, static_cast<off_t>(filled));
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
}

// Reads the whole content of a day file into `content`; false when no file
// is there. A link in the day file's place is not followed: it is an error
// here, like anything else that is not a readable regular file.
bool readDayFile(const std::filesystem::path& path, std::string& content) {
    content.clear();
    UniqueDescriptor file;
    struct stat facts {};
    bool writable = false;
    switch (openDayFile(path, O_RDONLY, file, facts, writable)) {
    case DayFileState::missing:
        return false;
    case DayFileState::link:
        throw RemovalLogError(RemovalLogError::Kind::read, path, ELOOP);
    case DayFileState::file:
        break;
    }
    readWhole(path, file.get(), facts, content);
    return true;
}

// A day file's records; a file that ends inside an unfinished append reads
// as the records before it.
std::vector<RemovalRecord> decodeDayFile(const std::filesystem::path& path, std::string_view content) {
    try {
        return RemovalDayFile::decodeRepairingTornTail(content).records;
    } catch (const RemovalDayFile::DecodingError& error) {
        throw RemovalLogError(RemovalLogError::Kind::decode, path, 0, error.what());
    }
}

// Answers 0 or the errno of the failed write.
int writeAllAt(int file, std::string_view bytes, off_t offset) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto count =
            ::pwrite(file, bytes.data() + written, bytes.size() - written, offset + static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Replaces the day file in one rename: the bytes go to a fresh file in the
// same folder, are flushed to the disk, and the new file takes the day
// file's name; then the folder itself is flushed so the rename survives a
// power loss. A reader sees either the old file or the new one, never part.
// Answers the new file's status as it stands under the day file's name, or
// nothing when it could not be read.
std::optional<struct stat> writeAtomically(const std::filesystem::path& directory, const std::filesystem::path& path,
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
    if (int error = writeAllAt(file.get(), content, 0); error != 0) {
        fail(error);
    }
    if (::fsync(file.get()) != 0) {
        fail(errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(errno);
    }
    // Taken after the rename, which changes the file's status time.
    std::optional<struct stat> written;
    if (struct stat facts{}; ::fstat(file.get(), &facts) == 0) {
        written = facts;
    }
    // The bytes were flushed: a failing close no longer means lost data.
    file.reset();
    UniqueDescriptor folder(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0) {
        // The new file is in place; only its durability across a power loss
        // is in doubt, so the record counts as written.
        CleanerLog::removal().error("removal log folder could not be flushed: %{private}s", {systemMessage(errno)});
    }
    return written;
}

bool sameTime(const struct timespec& first, const struct timespec& second) {
    return first.tv_sec == second.tv_sec && first.tv_nsec == second.tv_nsec;
}

// The day file as this process last left it, under the append lock: which
// file it is (device and inode), its size, status and modification times,
// and its last bytes: the last record's object, the two bytes before it and
// the closing bytes (all that the last in-place append wrote). An
// append that finds the day file exactly so extends it in place; any other
// writer (another copy of the program, an editor, a file put in its place)
// changes at least one of them, and the append then decodes and rewrites the
// file whole. Guarded by the append lock.
struct LastAppend {
    std::filesystem::path path;
    struct stat facts {};
    std::string tail;

    void forget() {
        path.clear();
        tail.clear();
    }

    void remember(const std::filesystem::path& dayFile, const std::optional<struct stat>& written,
                  std::string lastBytes) {
        if (!written) {
            forget();
            return;
        }
        path = dayFile;
        facts = *written;
        tail = std::move(lastBytes);
    }

    // Whether the open day file is still the one this process left, with no
    // second name through which an in-place write would reach another file.
    bool describes(const std::filesystem::path& dayFile, const struct stat& now) const {
        return !tail.empty() && path == dayFile && now.st_dev == facts.st_dev && now.st_ino == facts.st_ino &&
               now.st_size == facts.st_size && now.st_nlink == 1 && sameTime(now.st_ctim, facts.st_ctim) &&
               sameTime(now.st_mtim, facts.st_mtim) && facts.st_size >= static_cast<off_t>(tail.size());
    }

    // Whether the file still ends with the bytes this process wrote last.
    bool endsAsWritten(int file) const {
        std::string bytes(tail.size(), '\0');
        auto offset = facts.st_size - static_cast<off_t>(tail.size());
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            auto count =
                ::pread(file, bytes.data() + filled, bytes.size() - filled, offset + static_cast<off_t>(filled));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            filled += static_cast<std::size_t>(count);
        }
        return bytes == tail;
    }
};

LastAppend& lastAppend() {
    static LastAppend last;
    return last;
}

// Puts back the closing bytes an in-place append replaced and cuts the file
// to its old size, so a failed append leaves the day file as it was. Should
// this fail too, the file ends inside an unfinished append, which reading
// repairs.
void restoreAfterFailedAppend(const std::filesystem::path& path, int file, off_t oldSize) {
    int error = 0;
    if (::ftruncate(file, oldSize) != 0) {
        error = errno;
    } else if (int writeError = writeAllAt(file, RemovalDayFile::closing,
                                           oldSize - static_cast<off_t>(RemovalDayFile::closing.size()));
               writeError != 0) {
        error = writeError;
    } else if (::fdatasync(file) != 0) {
        error = errno;
    }
    if (error != 0) {
        CleanerLog::removal().error("removal log day file %{private}s not restored after a failed append: %{private}s",
                                    {path, systemMessage(error)});
    }
}

} // namespace

RemovalLog::RemovalLog(std::filesystem::path directory, DayFormatter dayFormatter, Clock clock)
    : directory_(std::move(directory)), dayFormatter_(std::move(dayFormatter)), clock_(std::move(clock)) {}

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
    auto& last = lastAppend();
    UniqueDescriptor file;
    struct stat facts {};
    bool writable = false;
    auto state = openDayFile(path, O_RDWR, file, facts, writable);

    if (state == DayFileState::file && writable && last.describes(path, facts) && last.endsAsWritten(file.get())) {
        // The file is as this process left it: the record and the closing
        // bytes go over the old closing bytes, then one flush. Should the
        // write or the flush fail, the old end is put back.
        last.forget();
        auto bytes = RemovalDayFile::appendix(record);
        auto offset = facts.st_size - static_cast<off_t>(RemovalDayFile::closing.size());
        int error = writeAllAt(file.get(), bytes, offset);
        if (error == 0 && ::fdatasync(file.get()) != 0) {
            error = errno;
        }
        if (error != 0) {
            restoreAfterFailedAppend(path, file.get(), facts.st_size);
            throw RemovalLogError(RemovalLogError::Kind::write, path, error);
        }
        std::optional<struct stat> written;
        if (struct stat now{}; ::fstat(file.get(), &now) == 0) {
            written = now;
        }
        last.remember(path, written, std::move(bytes));
        return;
    }

    // Anything else: decode the whole file and write it anew, atomically.
    std::vector<RemovalRecord> records;
    bool setAside = state == DayFileState::link;
    if (state == DayFileState::file) {
        std::string existing;
        readWhole(path, file.get(), facts, existing);
        try {
            auto decoded = RemovalDayFile::decodeRepairingTornTail(existing);
            records = std::move(decoded.records);
            if (decoded.tornTailOffset) {
                CleanerLog::removal().notice(
                    "removal log day file ended inside an unfinished append; %{public}s bytes after its last whole "
                    "record dropped",
                    {std::to_string(existing.size() - *decoded.tornTailOffset)});
            }
        } catch (const RemovalDayFile::DecodingError&) {
            setAside = true;
        }
    }
    file.reset();
    if (setAside) {
        // Set aside: the entry itself moves (a link is moved, never its
        // target), and the day starts afresh.
        auto asidePath = directory_ / (dayText + ".corrupt-" + randomUUID() + std::string(dayFileExtension));
        if (::rename(path.c_str(), asidePath.c_str()) != 0) {
            throw RemovalLogError(RemovalLogError::Kind::setAside, path, errno);
        }
        CleanerLog::removal().error("removal log day file unreadable, kept aside at %{private}s", {asidePath});
    }
    records.push_back(record);
    auto content = RemovalDayFile::encode(records);
    last.forget();
    auto written = writeAtomically(directory_, path, content);
    // The last record with the two bytes before it ("[\n" or ",\n") and after it.
    auto tailSize = RemovalDayFile::recordText(record).size() + 2 * RemovalDayFile::closing.size();
    last.remember(path, written, content.substr(content.size() - tailSize));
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
    // The day files by name, newest first; only as many are read as the
    // limit needs.
    std::vector<std::pair<TimePoint, std::string>> dayFiles;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto name = entries->path().filename().string();
        if (name.size() != dayFileNameLength || !name.ends_with(dayFileExtension)) {
            continue;
        }
        auto date = dayFormatter_.date(std::string_view(name).substr(0, name.size() - dayFileExtension.size()));
        if (!date) {
            CleanerLog::removal().info("removal log ignores %{public}s: not a day file", {name});
            continue;
        }
        dayFiles.emplace_back(*date, std::move(name));
    }
    std::stable_sort(dayFiles.begin(), dayFiles.end(),
                     [](const auto& first, const auto& second) { return first.first > second.first; });

    std::vector<RemovalDay> days;
    std::string content;
    for (const auto& [date, name] : dayFiles) {
        if (days.size() >= limitDays) {
            break;
        }
        auto path = dayFilePath(date);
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
            days.emplace_back(date, std::move(records));
        }
    }
    return days;
}

RemovalTotals RemovalLog::totals(TimePoint now, const Calendar& calendar) const {
    return RemovalTotals(history(allDays), now, calendar);
}

RemovalTotals RemovalLog::totals(const Calendar& calendar) const { return totals(clock_(), calendar); }

} // namespace duruzivoza
