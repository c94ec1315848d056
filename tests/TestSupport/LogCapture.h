#pragma once

#include "Support/LogSink.h"

#include <mutex>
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

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

} // namespace duruzivoza::test
