/*
 * Gathers recent log lines from two log files and the helper's journal into one text. recent()
 * passes each file through linesSince(), which asks lineStamp() for the time of each line, then
 * appends the journal's output, and finally cuts the whole with tail() and shortens the tags. The
 * older file must come first: the decision whether to keep unstamped lines is carried from one
 * file into the next.
 */
#include "ProblemReport/DeruzevLogs.h"

#include "ProblemReport/OwnedFile.h"
#include "Services/Commands/CommandError.h"
#include "Support/AsciiText.h"
#include "Support/EngineError.h"
#include "Support/ValidUtf8.h"

#include <exception>
#include <optional>
#include <vector>

namespace duruzivoza::DeruzevLogs {
namespace {

// Reads exactly `count` digits. A text that is too short gives nothing, which callers can use as
// proof of its length.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isAsciiDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string replacedPrefixes(std::string text) {
    static const std::string prefix = "[com.zelbrantovik.deruzev:";
    std::size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        // Only the opening bracket stays, so the prefix followed by "net]" becomes "[net]". The
        // search goes on behind that bracket.
        text.replace(at, prefix.size(), "[");
        ++at;
    }
    return text;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> lineStamp(std::string_view line) {
    // yyyy-MM-ddTHH:mm:ss, then optional fraction, then Z.
    auto year = digits(line, 0, 4);
    auto month = digits(line, 5, 2);
    auto day = digits(line, 8, 2);
    auto hour = digits(line, 11, 2);
    auto minute = digits(line, 14, 2);
    auto second = digits(line, 17, 2);
    // The digit tests must come first: a second found at 17 and 18 proves that the line has 19
    // characters, so the separators can be indexed.
    if (!year || !month || !day || !hour || !minute || !second || line[4] != '-' || line[7] != '-' || line[10] != 'T' ||
        line[13] != ':' || line[16] != ':') {
        return std::nullopt;
    }
    std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                     std::chrono::day(static_cast<unsigned>(*day))};
    // The clock counts nanoseconds: a year it cannot hold (past 2262) is no
    // stamp, not an overflow.
    if (!date.ok() || *year < 1900 || *year > 2200 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::chrono::milliseconds fraction{0};
    if (at < line.size() && line[at] == '.') {
        ++at;
        // Collects milliseconds digit by digit: ".5" gives 500 and ".6789" gives 600 + 70 + 8 =
        // 678. Further digits are skipped without rounding.
        int value = 0;
        int scale = 1000;
        while (at < line.size() && isAsciiDigit(line[at])) {
            if (scale > 1) {
                scale /= 10;
                value += (line[at] - '0') * scale;
            }
            ++at;
        }
        fraction = std::chrono::milliseconds(value);
    }
    if (at >= line.size() || line[at] != 'Z') {
        return std::nullopt;
    }
    // Second 60, which a leap second may show, comes out as the first second of the next minute.
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(*second) + fraction;
}

// A stamped line sets `keeping` and the unstamped lines after it follow, so a message of several
// lines is kept or dropped whole. Kept lines end in a line feed even if the text's last one did
// not, so texts can be joined.
std::string linesSince(std::string_view text, std::chrono::system_clock::time_point cutoff, bool& keeping) {
    std::string result;
    std::size_t from = 0;
    while (from < text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = text.substr(from, end - from);
        if (auto stamp = lineStamp(line)) {
            keeping = *stamp >= cutoff;
        }
        if (keeping) {
            result.append(line);
            result.push_back('\n');
        }
        from = end + 1;
    }
    return result;
}

std::string tail(std::string_view text, std::size_t limit) {
    if (limit == 0) {
        return {};
    }
    // Walks back from the end, one line feed per piece. For "a\nb\nc" and limit 2, the feed before
    // "c" raises the count to 2 and the feed before "b" ends the walk, giving "b\nc".
    std::size_t pieces = 1;
    auto at = text.size();
    while (at > 0) {
        auto feed = text.rfind('\n', at - 1);
        if (feed == std::string_view::npos) {
            break;
        }
        if (pieces == limit) {
            return std::string(text.substr(feed + 1));
        }
        ++pieces;
        at = feed;
    }
    return std::string(text);
}

std::string recent(const CommandRunning& runner, const Sources& sources, std::chrono::system_clock::time_point now) {
    auto cutoff = now - std::chrono::hours(hours);
    std::string lines;
    // Unstamped lines before the first stamp are dropped, as nothing tells their age.
    bool keeping = false;
    for (auto name : {"deruzev.log.1", "deruzev.log"}) {
        auto contents = OwnedFile::read(sources.folder / name, sources.owner);
        if (contents) {
            lines += linesSince(validUtf8(*contents), cutoff, keeping);
        }
    }
    if (sources.hasJournal && !sources.helperUnit.empty()) {
        try {
            // The tool limits the time itself, so its output does not pass through linesSince().
            auto output = runner.run(std::string(journalTool),
                                     {"--no-pager", "--quiet", "--output=short-iso",
                                      "--since=-" + std::to_string(hours) + "h", "--unit=" + sources.helperUnit});
            if (!output.succeeded()) {
                // Caught just below, so a failing exit code and a failure to run the tool both end
                // as one note, and the file lines gathered so far survive.
                throw CommandError::failed(std::string(journalTool), output.exitCode, output.standardError);
            }
            auto text = validUtf8(output.standardOutput);
            lines += text;
            if (!text.empty() && text.back() != '\n') {
                lines.push_back('\n');
            }
        } catch (...) {
            lines += "(not read: " + describe(std::current_exception()) + ")\n";
        }
    }
    // Otherwise tail() would count the empty piece after the last feed as a line and return one
    // real line fewer.
    if (!lines.empty() && lines.back() == '\n') {
        lines.pop_back();
    }
    // Cutting first means that only the kept lines are searched; the replacement does not change
    // the number of lines.
    return replacedPrefixes(tail(lines, lineLimit));
}

} // namespace duruzivoza::DeruzevLogs
