#pragma once

#include "Support/Logger.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace duruzivoza {

struct LogEntry {
    std::chrono::system_clock::time_point time;
    LogLevel level;
    std::string category;
    std::string message; // already redacted
};

// The process-wide destination of every log line: a rotating file
// "deruzev.log" under $XDG_STATE_HOME/deruzev/ (default ~/.local/state/deruzev/),
// mirrored to standard error. Safe to use from any thread.
class LogSink {
public:
    static constexpr std::size_t rotationBytes = 4 * 1024 * 1024;

    static void write(const LogEntry& entry);

    // The file the lines go to (the folder is created on first write).
    static std::filesystem::path filePath();

    // The line written for an entry, without the final newline.
    static std::string line(const LogEntry& entry);

    // The folder the lines go to.
    static std::filesystem::path directory();
    // Whether this thread is working out the log's folder right now (under
    // the sink's lock: nothing may be logged from there).
    static bool isFindingItsFolder();
    // Sends the lines to another folder from now on (tests, the problem report's tests).
    static void setDirectory(const std::filesystem::path& directory);

    // Standard error mirroring; on by default, tests may turn it off.
    static void setMirrorsToStandardError(bool mirrors);

    // Observers see every entry after it is written; the returned id removes
    // it. Removal waits for a call in progress on another thread to end.
    using Observer = std::function<void(const LogEntry&)>;
    static int addObserver(Observer observer);
    static void removeObserver(int id);
};

} // namespace duruzivoza
