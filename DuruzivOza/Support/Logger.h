#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace duruzivoza {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

// One argument of a log line, already turned into text. Whether it is shown
// depends on the placeholder it fills (see Logger).
class LogValue {
public:
    LogValue(std::string_view text) : text_(text) {}
    LogValue(const std::string& text) : text_(text) {}
    LogValue(const char* text) : text_(text == nullptr ? "(null)" : text) {}
    LogValue(const std::filesystem::path& path) : text_(path.string()) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) LogValue(T value) : text_(std::to_string(value)) {}
    LogValue(bool value) : text_(value ? "true" : "false") {}
    LogValue(double value);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A named log channel. Formats use the privacy notation of the engine's log
// lines: "%{public}s" shows its argument, "%{private}s" writes "<private>".
// A placeholder without a marker is private for texts (%s, %@) and public for
// numbers (%d, %u, %ld, %f ...), so a path can never reach the log by accident.
// "%%" is a percent sign. Missing arguments are written as "<missing>".
class Logger {
public:
    explicit Logger(std::string category) : category_(std::move(category)) {}

    const std::string& category() const { return category_; }

    void log(LogLevel level, std::string_view format, std::initializer_list<LogValue> arguments = {}) const;

    void debug(std::string_view format, std::initializer_list<LogValue> arguments = {}) const {
        log(LogLevel::debug, format, arguments);
    }
    void info(std::string_view format, std::initializer_list<LogValue> arguments = {}) const {
        log(LogLevel::info, format, arguments);
    }
    void notice(std::string_view format, std::initializer_list<LogValue> arguments = {}) const {
        log(LogLevel::notice, format, arguments);
    }
    void error(std::string_view format, std::initializer_list<LogValue> arguments = {}) const {
        log(LogLevel::error, format, arguments);
    }
    void fault(std::string_view format, std::initializer_list<LogValue> arguments = {}) const {
        log(LogLevel::fault, format, arguments);
    }

    // The message as it is written: private arguments replaced by "<private>".
    static std::string render(std::string_view format, std::initializer_list<LogValue> arguments);

    // Writes the folders named from outside that were refused and not yet
    // logged (OutsideFolder), one line each in the measurement channel.
    // Every log line does this first, so each refusal reaches the log with
    // the next line written after it.
    static void writeRefusedFolders();

private:
    std::string category_;
};

} // namespace duruzivoza
