#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

namespace deruzev::helper {

// How many lines about one user's peers the helper writes: at most
// `linesPerWindow` in a window of `window` that starts with the first of
// them. The rest are counted, and when the window ends one line says how
// many were left out ("lines left out about uid 1001 in 60000 ms: 40"). So a
// user who keeps connecting cannot fill the log. Used on one thread only.
class LogBudget {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    LogBudget(std::size_t linesPerWindow, std::chrono::milliseconds window);

    // Writes `message` as a notice unless the lines of `uid`'s window are
    // spent (uid -1: a peer whose user is not known).
    void notice(long long uid, std::string_view message, TimePoint now);
    // Writes the counts of the windows that ended by `now`, and forgets them.
    void writeDue(TimePoint now);
    // When the earliest window with lines left out ends; absent when none.
    std::optional<TimePoint> nextDue() const;

private:
    struct Window {
        TimePoint ends;
        std::size_t written = 0;
        std::size_t leftOut = 0;
    };
    void close(long long uid, const Window& window) const;

    std::size_t linesPerWindow_;
    std::chrono::milliseconds window_;
    std::map<long long, Window> windows_;
};

} // namespace deruzev::helper
