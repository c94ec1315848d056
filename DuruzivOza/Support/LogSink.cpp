/*
 * Writes log entries as lines to a file, mirrors them to standard error and passes them to
 * observers. The process shares one state: its mutex guards the file, the folder and the mirror
 * flag, and a second, recursive mutex guards the observers. write() opens the file on demand,
 * rotates it by size, and calls the observers after the first lock is released, so that an
 * observer may use the sink itself. The helpers ending in "Locked" expect the caller to hold the
 * first mutex.
 */
#include "Support/LogSink.h"

#include "Platform/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

namespace duruzivoza {
namespace {

struct SinkState {
    std::mutex mutex;
    // Empty until first needed or set by setDirectory.
    std::optional<std::filesystem::path> directory;
    // -1 while no file is open; the next write opens one.
    int descriptor = -1;
    // Size of the open file, including what it held before it was opened.
    std::size_t bytesWritten = 0;
    bool mirrors = true;
    int nextObserverId = 1;
    // Held while observers run, so removing one waits for its call to end; an
    // observer may itself log (the same thread takes it again).
    std::recursive_mutex observerMutex;
    std::map<int, LogSink::Observer> observers;
};

SinkState& sinkState() {
    static SinkState shared;
    return shared;
}

// Set while this thread works out the log's folder under the sink's lock:
// a folder refusal noted meanwhile waits for the next line.
thread_local bool findingFolder = false;

std::filesystem::path directoryLocked(SinkState& s) {
    if (!s.directory) {
        findingFolder = true;
        s.directory = UserFolders::stateHome() / "deruzev";
        findingFolder = false;
    }
    return *s.directory;
}

// write(2) may take part of the data or be interrupted, hence the loop. Another error drops the
// rest of the line.
void writeAll(int descriptor, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void closeLocked(SinkState& s) {
    if (s.descriptor >= 0) {
        ::close(s.descriptor);
        s.descriptor = -1;
    }
}

bool openLocked(SinkState& s) {
    if (s.descriptor >= 0) {
        return true;
    }
    auto folder = directoryLocked(s);
    std::error_code ignored;
    // Creation leaves the mode to the umask and keeps an existing folder's mode, so it is set to
    // owner-only afterwards.
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    auto file = folder / "deruzev.log";
    // O_APPEND puts each write at the file's current end, and O_NOFOLLOW makes the open fail when
    // the file name is a symbolic link.
    s.descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (s.descriptor < 0) {
        return false;
    }
    struct stat info {};
    s.bytesWritten = ::fstat(s.descriptor, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    return true;
}

void rotateLocked(SinkState& s) {
    // The descriptor would follow the renamed file, so it is closed first. The rename replaces an
    // earlier "deruzev.log.1"; if it fails, the next open continues the old file and reads its
    // size again.
    closeLocked(s);
    auto folder = directoryLocked(s);
    std::error_code ignored;
    std::filesystem::rename(folder / "deruzev.log", folder / "deruzev.log.1", ignored);
    s.bytesWritten = 0;
}

} // namespace

std::string LogSink::line(const LogEntry& entry) {
    auto seconds = std::chrono::system_clock::to_time_t(entry.time);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char withMillis[48];
    // Times before the epoch can give a negative remainder, which is shown as 000.
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", stamp, static_cast<int>(millis < 0 ? 0 : millis));
    std::string result = withMillis;
    result += ' ';
    result += logLevelName(entry.level);
    result += " [";
    result += entry.category;
    result += "] ";
    result += entry.message;
    return result;
}

void LogSink::write(const LogEntry& entry) {
    auto& s = sinkState();
    std::string text = line(entry);
    text.push_back('\n');
    {
        std::lock_guard lock(s.mutex);
        // Checked before the line is written. A file found already too large at opening is
        // therefore rotated at the following line.
        if (s.bytesWritten + text.size() > rotationBytes && s.descriptor >= 0) {
            rotateLocked(s);
        }
        if (openLocked(s)) {
            writeAll(s.descriptor, text);
            s.bytesWritten += text.size();
        }
        if (s.mirrors) {
            writeAll(STDERR_FILENO, text);
        }
    }
    std::lock_guard observerLock(s.observerMutex);
    // Iterating over a copy lets an observer add or remove observers during its call.
    auto observers = s.observers;
    for (auto& [id, observer] : observers) {
        observer(entry);
    }
}

bool LogSink::isFindingItsFolder() { return findingFolder; }

std::filesystem::path LogSink::filePath() {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    return directoryLocked(s) / "deruzev.log";
}

std::filesystem::path LogSink::directory() {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    return directoryLocked(s);
}

void LogSink::setDirectory(const std::filesystem::path& directory) {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    // Without closing, lines would keep going to the file in the old folder.
    closeLocked(s);
    s.directory = directory;
    s.bytesWritten = 0;
}

void LogSink::setMirrorsToStandardError(bool mirrors) {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    s.mirrors = mirrors;
}

int LogSink::addObserver(Observer observer) {
    auto& s = sinkState();
    std::lock_guard lock(s.observerMutex);
    // Ids are not reused, so a stale id cannot remove a later observer.
    int id = s.nextObserverId++;
    s.observers.emplace(id, std::move(observer));
    return id;
}

void LogSink::removeObserver(int id) {
    auto& s = sinkState();
    std::lock_guard lock(s.observerMutex);
    s.observers.erase(id);
}

} // namespace duruzivoza
