#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// One desktop entry file (".desktop"), read with the freedesktop Desktop Entry
// rules: groups in "[brackets]", "Key=Value" lines with blanks around "="
// dropped, "#" comments, localized keys ("Name[de_DE]"). The last of two equal
// keys counts; a repeated group is left out. Values are read by DesktopEntry's
// own value rules (strings, lists, booleans, Exec), so both readers agree with
// the desktop's. Values are kept as bytes: text that is not UTF-8 never throws.
// A value holding a NUL byte is invalid and reads as missing.
// The installed-application readers use this one, since an application whose
// name is not UTF-8 is still listed and a broken line is passed over; the
// startup readers use DesktopEntry, which refuses such a file and can rewrite
// entries.
class ApplicationDesktopEntry {
public:
    static constexpr std::string_view mainGroup = "Desktop Entry";

    // The entry of a text; absent when it has no "[Desktop Entry]" group.
    static std::optional<ApplicationDesktopEntry> parse(std::string_view text);
    // The entry of a small regular file (opened without blocking, a link at the
    // end followed); absent when it cannot be read or parsed.
    static std::optional<ApplicationDesktopEntry> read(const std::filesystem::path& file);

    bool hasGroup(std::string_view group) const;
    // The groups in file order.
    std::vector<std::string> groups() const;

    // The value as written (escapes not decoded).
    std::optional<std::string> raw(std::string_view key, std::string_view group = mainGroup) const;
    // A string value with its escapes decoded; absent when one is invalid.
    std::optional<std::string> string(std::string_view key, std::string_view group = mainGroup) const;
    // The best localized value for a locale ("de_DE.UTF-8@euro" tries
    // de_DE@euro, de_DE, de@euro, de), else the unlocalized one; decoded.
    std::optional<std::string> localeString(std::string_view key, std::string_view locale,
                                            std::string_view group = mainGroup) const;
    // True for "true" (and the old "1").
    bool boolean(std::string_view key, std::string_view group = mainGroup) const;
    // A ";"-separated list ("\;" keeps a semicolon), escapes decoded, empty
    // items dropped; empty when an escape is invalid.
    std::vector<std::string> strings(std::string_view key, std::string_view group = mainGroup) const;

    // The arguments of an Exec value whose string escapes are already decoded,
    // as DesktopEntry::execArguments splits it; none when that gives no
    // command (a quote not closed, an empty program): such a line runs nothing.
    static std::vector<std::string> execArguments(std::string_view exec);
    // The program of an Exec line's arguments: "env" and its variable
    // settings and options are passed over. Empty when there is none.
    static std::string programArgument(const std::vector<std::string>& arguments);

    // The locale names tried for a locale, most specific first.
    static std::vector<std::string> localeVariants(std::string_view locale);

private:
    // A stretch of text_: a group's name, a key or a value.
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    // One "Key=Value" line.
    struct Line {
        Span key;
        Span value;
    };
    // A group: its name and its lines, lines_[firstLine, endLine).
    struct Group {
        Span name;
        std::size_t firstLine = 0;
        std::size_t endLine = 0;
    };

    // The file's text: names, keys and values are kept as spans of it.
    std::string text_;
    // The groups in file order, each once.
    std::vector<Group> groups_;
    // The lines of the groups, group after group, each in file order: the
    // last of two equal keys is met first going back. (An entry is asked for a few keys
    // only, so going through a group's lines costs less than sorting them.)
    std::vector<Line> lines_;

    static std::optional<ApplicationDesktopEntry> parseText(std::string text);
    std::string_view text(Span span) const { return std::string_view(text_).substr(span.start, span.length); }
    const Group* group(std::string_view name) const;
    // The value as written, or absent.
    std::optional<std::string_view> find(std::string_view key, std::string_view group) const;
};

} // namespace duruzivoza
