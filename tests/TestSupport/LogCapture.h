#pragma once

#include "Support/LogSink.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace duruzivoza::test {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        id_ = LogSink::addObserver([this](const LogEntry& entry) {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        });
    }
    ~LogCapture() { LogSink::removeObserver(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // The lines of one channel ("app", "measurement", "removal", "memory").
    std::vector<LogEntry> entries(std::string_view category) const {
        std::lock_guard lock(mutex_);
        std::vector<LogEntry> found;
        for (const auto& entry : entries_) {
            if (entry.category == category) {
                found.push_back(entry);
            }
        }
        return found;
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace duruzivoza::test
