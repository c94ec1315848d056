#include "Support/Logger.h"

#include "Platform/OutsideFolder.h"
#include "Support/LogSink.h"
#include "Support/PrintfConversion.h"

#include <cstdio>
#include <vector>

namespace duruzivoza {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::notice:
        return "notice";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "notice";
}

LogValue::LogValue(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    text_ = buffer;
}

namespace {

PrintfConversion conversionOf(char c) { return printfConversion(static_cast<unsigned char>(c)); }

// Flags, width and length letters are skipped up to the first conversion
// character; D, U and O are skipped with them here.
bool isConversionCharacter(char c) {
    const auto conversion = conversionOf(c);
    return conversion != PrintfConversion::none && conversion != PrintfConversion::longInteger;
}

// What an unmarked placeholder of these shows could name a path or a person.
bool isTextConversion(char c) {
    const auto conversion = conversionOf(c);
    return conversion == PrintfConversion::text || conversion == PrintfConversion::object ||
           conversion == PrintfConversion::pointer;
}

// A shown argument stays on its own line: a name holding a line break must not
// be able to fake further lines in the file the problem report reads back.
void appendOnOneLine(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else {
            out.push_back(c);
        }
    }
}

} // namespace

std::string Logger::render(std::string_view format, std::initializer_list<LogValue> arguments) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = arguments.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        enum class Privacy { unmarked, isPublic, isPrivate } privacy = Privacy::unmarked;
        if (j < format.size() && format[j] == '{') {
            std::size_t close = format.find('}', j);
            if (close == std::string_view::npos) {
                out.append(format.substr(i));
                break;
            }
            std::string_view marker = format.substr(j + 1, close - j - 1);
            privacy = marker.find("public") != std::string_view::npos ? Privacy::isPublic : Privacy::isPrivate;
            j = close + 1;
        }
        while (j < format.size() && !isConversionCharacter(format[j])) {
            ++j; // flags, width, length modifiers
        }
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        bool shown = privacy == Privacy::isPublic || (privacy == Privacy::unmarked && !isTextConversion(format[j]));
        if (next == arguments.end()) {
            out.append("<missing>");
        } else {
            if (shown) {
                appendOnOneLine(out, next->text());
            } else {
                out.append("<private>");
            }
            ++next;
        }
        i = j + 1;
    }
    return out;
}

namespace {

// The logger hears of every refusal as it is noted.
[[maybe_unused]] const bool reporterInstalled = [] {
    OutsideFolder::setReporter(&Logger::writeRefusedFolders);
    return true;
}();

} // namespace

void Logger::writeRefusedFolders() {
    // Never from inside the sink (its own folder is read from the
    // environment there): such a note waits for the next line.
    thread_local bool writing = false;
    if (writing || LogSink::isFindingItsFolder() || !OutsideFolder::hasNotes()) {
        return;
    }
    writing = true;
    for (const auto& note : OutsideFolder::takeNotes()) {
        LogSink::write(LogEntry{std::chrono::system_clock::now(), LogLevel::error, "measurement",
                                render("ignoring %{public}s: %{private}s is %{public}s; using %{private}s",
                                       {note.source, note.value, OutsideFolder::name(note.refusal), note.fallback})});
    }
    writing = false;
}

void Logger::log(LogLevel level, std::string_view format, std::initializer_list<LogValue> arguments) const {
    writeRefusedFolders();
    LogSink::write(LogEntry{std::chrono::system_clock::now(), level, category_, render(format, arguments)});
}

} // namespace duruzivoza
