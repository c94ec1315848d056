#include "DeruzevHelper/HelperLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace deruzev::helper::HelperLog {
namespace {

std::mutex sinkMutex;
std::function<void(std::string_view)>& testSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

void write(std::string_view level, std::string_view message) {
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", stamp, static_cast<int>(millis < 0 ? 0 : millis));
    std::string line = withMillis;
    line += ' ';
    line += level;
    line += " [helper] ";
    line += message;
    line += '\n';
    {
        std::lock_guard lock(sinkMutex);
        if (testSink()) {
            testSink()(line);
            return;
        }
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

void setSinkForTesting(std::function<void(std::string_view line)> sink) {
    std::lock_guard lock(sinkMutex);
    testSink() = std::move(sink);
}

void error(std::string_view message) { write("error", message); }
void notice(std::string_view message) { write("notice", message); }

std::string errorText(int errnoValue) {
    const char* text = ::strerrordesc_np(errnoValue);
    return text != nullptr ? std::string(text) : "error " + std::to_string(errnoValue);
}

} // namespace deruzev::helper::HelperLog
