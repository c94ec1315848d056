#include "DeruzevHelper/LogBudget.h"

#include "DeruzevHelper/HelperLog.h"

#include <string>

namespace deruzev::helper {

LogBudget::LogBudget(std::size_t linesPerWindow, std::chrono::milliseconds window)
    : linesPerWindow_(linesPerWindow), window_(window) {}

void LogBudget::close(long long uid, const Window& window) const {
    if (window.leftOut > 0) {
        HelperLog::notice("lines left out about uid " + std::to_string(uid) + " in " + std::to_string(window_.count()) +
                          " ms: " + std::to_string(window.leftOut));
    }
}

void LogBudget::notice(long long uid, std::string_view message, TimePoint now) {
    auto found = windows_.find(uid);
    if (found != windows_.end() && found->second.ends <= now) {
        close(uid, found->second);
        windows_.erase(found);
        found = windows_.end();
    }
    if (found == windows_.end()) {
        found = windows_.emplace(uid, Window{now + window_, 0, 0}).first;
    }
    auto& window = found->second;
    if (window.written < linesPerWindow_) {
        ++window.written;
        HelperLog::notice(message);
    } else {
        ++window.leftOut;
    }
}

void LogBudget::writeDue(TimePoint now) {
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->second.ends <= now) {
            close(it->first, it->second);
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<LogBudget::TimePoint> LogBudget::nextDue() const {
    std::optional<TimePoint> earliest;
    for (const auto& [uid, window] : windows_) {
        if (window.leftOut > 0 && (!earliest || window.ends < *earliest)) {
            earliest = window.ends;
        }
    }
    return earliest;
}

} // namespace deruzev::helper
