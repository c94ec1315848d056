#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace duruzivoza {

// A desktop entry file (applications, autostart entries): groups of
// "Key=Value" lines, the first group "[Desktop Entry]". Values are kept as
// written; the typed readers undo the string escapes ("\s", "\n", "\t", "\r",
// "\\", and "\;" inside lists). Pure text work: the caller reads the file.
class DesktopEntry {
public:
    static constexpr std::string_view mainGroup = "Desktop Entry";

    struct Group {
        std::string name;
        // Keys as written (a localized key keeps its "[locale]"), in file
        // order; a key written twice keeps its first value.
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
    // A string of the main group with its escapes undone.
    std::optional<std::string> string(std::string_view key) const;
    // A localized string of the main group: "Key[lang_COUNTRY@MODIFIER]",
    // then "Key[lang_COUNTRY]", "Key[lang@MODIFIER]", "Key[lang]", then "Key".
    // `locale` is a POSIX locale name such as "de_DE.UTF-8@euro".
    std::optional<std::string> localeString(std::string_view key, std::string_view locale) const;
    // "true" or "false" (also the old "1"/"0"); anything else is absent.
    std::optional<bool> boolean(std::string_view key) const;
    // A ";"-separated list of the main group ("\;" keeps a semicolon), each
    // item's escapes undone after the split, empty parts dropped.
    std::vector<std::string> strings(std::string_view key) const;

    // The arguments of an Exec value (escapes of the string already undone):
    // split at spaces, double-quoted arguments unquoted ("\"", "\`", "\$" and
    // "\\" inside the quotes), field codes (%f %F %u %U %d %D %n %N %i %c %k
    // %v %m) dropped and "%%" turned into "%", inside quotes as well. Absent
    // when a quote is not closed or the program is empty.
    static std::optional<std::vector<std::string>> execArguments(std::string_view exec);

    // The string escapes of a value undone. `keepListSeparators` leaves "\;"
    // as written, for a reader that splits the list afterwards.
    static std::string unescaped(std::string_view value, bool keepListSeparators = false);

    // `text` with `key` of the main group set to `value` (the first such line
    // replaced, later ones dropped, or a line added at the end of the group);
    // every other line stays as it was.
    static std::string withKey(std::string_view text, std::string_view key, std::string_view value);
    // `text` without the lines of the main group whose key is one of `keys`.
    static std::string withoutKeys(std::string_view text, const std::vector<std::string_view>& keys);

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;

private:
    std::vector<Group> groups_;
};

} // namespace duruzivoza
