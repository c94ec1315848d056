#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace duruzivoza {

// A desktop entry file (applications, autostart entries): groups of
// "Key=Value" lines, the first group "[Desktop Entry]". Values are read as the
// desktop's own reader (GLib's key files) reads them: a key written twice
// keeps its last value; a string undoes the escapes "\s", "\n", "\t", "\r"
// and "\\" (and "\;" inside lists), and any other escape, or a backslash
// ending the value, makes the value invalid: it reads as absent. The value
// rules are static so that ApplicationDesktopEntry, the lenient reader of
// installed applications, reads values the same way. Pure text work: the
// caller reads the file.
class DesktopEntry {
public:
    static constexpr std::string_view mainGroup = "Desktop Entry";

    struct Group {
        std::string name;
        // Keys as written (a localized key keeps its "[locale]"), in file
        // order; a key written twice keeps its last value.
        std::vector<std::pair<std::string, std::string>> entries;
        friend bool operator==(const Group&, const Group&) = default;
    };

    // Why a text is no desktop entry.
    enum class Failure {
        // Not UTF-8, or holds a NUL byte (a binary file).
        notText,
        // A line that is neither a comment, a group header nor "Key=Value",
        // a key before the first group, or a group named twice.
        malformed,
        // No "[Desktop Entry]" group, or it is not the first one.
        noMainGroup,
    };

    static std::variant<DesktopEntry, Failure> parse(std::string_view text);

    const std::vector<Group>& groups() const { return groups_; }

    // The raw value of a key of a group.
    std::optional<std::string> raw(std::string_view group, std::string_view key) const;
    // A string of the main group with its escapes undone; absent when an
    // escape is invalid.
    std::optional<std::string> string(std::string_view key) const;
    // A localized string of the main group: "Key[lang_COUNTRY@MODIFIER]",
    // then "Key[lang_COUNTRY]", "Key[lang@MODIFIER]", "Key[lang]", then "Key".
    // `locale` is a POSIX locale name such as "de_DE.UTF-8@euro".
    std::optional<std::string> localeString(std::string_view key, std::string_view locale) const;
    // "true" or "false" (also the old "1"/"0"); anything else is absent.
    std::optional<bool> boolean(std::string_view key) const;
    // A ";"-separated list of the main group ("\;" keeps a semicolon), each
    // item's escapes undone after the split, empty parts dropped; empty when
    // an escape is invalid.
    std::vector<std::string> strings(std::string_view key) const;

    // The value rules, for a raw value as written.
    static std::optional<std::string> decodedString(std::string_view value);
    static std::optional<bool> decodedBoolean(std::string_view value);
    static std::vector<std::string> decodedList(std::string_view value);

    // The arguments of an Exec value (escapes of the string already undone),
    // as the desktop launches it: field codes are taken out of the line first
    // (%f %F %u %U %d %D %n %N %i %c %k %v %m and unknown ones dropped, "%%"
    // a percent sign, inside quotes as well), then the line is split as a
    // shell splits words, without expanding anything: blanks separate,
    // '...' is literal, "..." undoes "\"", "\`", "\$", "\\" and a
    // backslashed newline, a backslash outside quotes takes the next character
    // as it is, and a "#" starting a word starts a comment. An argument that
    // was nothing but field codes goes. Absent when a quote is not closed, the
    // line ends in a lone backslash, or the program comes out empty.
    static std::optional<std::vector<std::string>> execArguments(std::string_view exec);

    // Edits that keep every other byte of `text` as it was, its line ends
    // (CRLF too) and a missing final newline included:
    // `text` with the line "key=value" added after the last key of the main
    // group, ending as the lines around it end.
    static std::string withLine(std::string_view text, std::string_view key, std::string_view value);
    // `text` without the last lines of the main group whose key is `key`, as
    // far back as `dropped` accepts their raw values: the lines of the key
    // after the last one it refuses. (Off then on after an earlier
    // "Hidden=true" and a "Hidden=false" keeps both.)
    static std::string withoutLastLines(std::string_view text, std::string_view key,
                                        const std::function<bool(std::string_view)>& dropped);

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;

private:
    std::vector<Group> groups_;
};

} // namespace duruzivoza
