#include "Support/DesktopEntry.h"

#include "Support/AsciiText.h"
#include "Support/ValidUtf8.h"

#include <algorithm>
#include <functional>

namespace duruzivoza {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isKeyCharacter(char c) { return isAsciiAlphanumeric(c) || c == '-'; }

// "Name" or "Name[de_DE@euro]".
bool isKey(std::string_view key) {
    std::size_t open = key.find('[');
    auto base = key.substr(0, open);
    if (base.empty() || !std::all_of(base.begin(), base.end(), isKeyCharacter)) {
        return false;
    }
    if (open == std::string_view::npos) {
        return true;
    }
    return key.size() > open + 2 && key.back() == ']' &&
           key.substr(open + 1, key.size() - open - 2).find_first_of("[]") == std::string_view::npos;
}

bool isComment(std::string_view line) { return line.empty() || line.front() == '#'; }

std::optional<std::string_view> groupName(std::string_view line) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        return line.substr(1, line.size() - 2);
    }
    return std::nullopt;
}

// The key of a "Key=Value" line, trimmed; absent for any other line.
std::optional<std::string_view> keyOf(std::string_view line) {
    auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return trimmed(line.substr(0, equals));
}

// One line of a text: its content (a carriage return before the newline
// left out) and its ending as written ("\n", "\r\n", or nothing at the end).
struct TextLine {
    std::string_view content;
    std::string_view ending;
};

std::vector<TextLine> textLines(std::string_view text) {
    std::vector<TextLine> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto content = text.substr(start, end - start);
        std::size_t endingStart = end;
        if (!content.empty() && content.back() == '\r' && end < text.size()) {
            content.remove_suffix(1);
            --endingStart;
        }
        result.push_back({content, text.substr(endingStart, next - endingStart)});
        start = next;
    }
    return result;
}

// A line's text as read: a carriage return at its end (the last line's, with
// no newline after it) and the blanks around it left out.
std::string_view lineText(const TextLine& line) {
    auto content = line.content;
    if (!content.empty() && content.back() == '\r') {
        content.remove_suffix(1);
    }
    return trimmed(content);
}

// The escapes of a string value undone; absent when one is invalid. In a
// list, "\;" is a semicolon inside an item and each unescaped ";" is handed
// to `separator` instead of being kept.
std::optional<std::string> decodedValue(std::string_view value, const std::function<void(std::string&)>& separator) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';' && separator) {
            separator(out);
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == value.size()) {
            return std::nullopt; // a backslash ending the value
        }
        switch (value[i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        case ';':
            if (!separator) {
                return std::nullopt;
            }
            out += ';';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The Exec line with its field codes taken out: "%%" is a percent sign, any
// other "%" and the character after it go; a "%" ending the line stays.
std::string withoutFieldCodes(std::string_view exec) {
    std::string line;
    line.reserve(exec.size());
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') {
                line += '%';
            }
            // Every other code (%f %u %i %c %k, the deprecated ones, an
            // unknown one) is dropped.
            continue;
        }
        line += exec[i];
    }
    return line;
}

} // namespace

std::variant<DesktopEntry, DesktopEntry::Failure> DesktopEntry::parse(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) {
        return Failure::notText;
    }
    DesktopEntry entry;
    for (const auto& each : textLines(text)) {
        auto line = lineText(each);
        if (isComment(line)) {
            continue;
        }
        if (auto name = groupName(line)) {
            if (std::any_of(entry.groups_.begin(), entry.groups_.end(),
                            [&](const Group& group) { return group.name == *name; })) {
                return Failure::malformed;
            }
            entry.groups_.push_back({std::string(*name), {}});
            continue;
        }
        auto key = keyOf(line);
        if (!key || !isKey(*key) || entry.groups_.empty()) {
            return Failure::malformed;
        }
        auto& entries = entry.groups_.back().entries;
        std::string value(trimmed(line.substr(line.find('=') + 1)));
        auto known = std::find_if(entries.begin(), entries.end(), [&](const auto& pair) { return pair.first == *key; });
        if (known != entries.end()) {
            known->second = std::move(value); // the last of two equal keys counts
        } else {
            entries.emplace_back(std::string(*key), std::move(value));
        }
    }
    if (entry.groups_.empty() || entry.groups_.front().name != mainGroup) {
        return Failure::noMainGroup;
    }
    return entry;
}

std::optional<std::string> DesktopEntry::raw(std::string_view group, std::string_view key) const {
    for (const auto& each : groups_) {
        if (each.name != group) {
            continue;
        }
        for (const auto& [name, value] : each.entries) {
            if (name == key) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopEntry::string(std::string_view key) const {
    auto value = raw(mainGroup, key);
    if (!value) {
        return std::nullopt;
    }
    return decodedString(*value);
}

std::optional<std::string> DesktopEntry::localeString(std::string_view key, std::string_view locale) const {
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    std::string_view modifier, country, lang = locale;
    if (auto at = lang.find('@'); at != std::string_view::npos) {
        modifier = lang.substr(at + 1);
        lang = lang.substr(0, at);
    }
    if (auto dot = lang.find('.'); dot != std::string_view::npos) {
        lang = lang.substr(0, dot);
    }
    if (auto underscore = lang.find('_'); underscore != std::string_view::npos) {
        country = lang.substr(underscore + 1);
        lang = lang.substr(0, underscore);
    }
    std::vector<std::string> candidates;
    std::string base(key);
    if (!lang.empty()) {
        if (!country.empty() && !modifier.empty()) {
            candidates.push_back(base + "[" + std::string(lang) + "_" + std::string(country) + "@" +
                                 std::string(modifier) + "]");
        }
        if (!country.empty()) {
            candidates.push_back(base + "[" + std::string(lang) + "_" + std::string(country) + "]");
        }
        if (!modifier.empty()) {
            candidates.push_back(base + "[" + std::string(lang) + "@" + std::string(modifier) + "]");
        }
        candidates.push_back(base + "[" + std::string(lang) + "]");
    }
    candidates.push_back(base);
    for (const auto& candidate : candidates) {
        if (auto value = string(candidate)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<bool> DesktopEntry::boolean(std::string_view key) const {
    auto value = raw(mainGroup, key);
    return value ? decodedBoolean(*value) : std::nullopt;
}

std::optional<std::string> DesktopEntry::decodedString(std::string_view value) { return decodedValue(value, {}); }

std::optional<bool> DesktopEntry::decodedBoolean(std::string_view value) {
    value = trimmed(value);
    if (value == "true" || value == "1") {
        return true;
    }
    if (value == "false" || value == "0") {
        return false;
    }
    return std::nullopt;
}

std::vector<std::string> DesktopEntry::decodedList(std::string_view value) {
    // Split at each unescaped ";" while the escapes are undone: "a\\;b" is
    // the item "a\" and the item "b", and only "\;" keeps a semicolon.
    std::vector<std::string> items;
    auto finish = [&](std::string& item) {
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        item.clear();
    };
    auto last = decodedValue(value, finish);
    if (!last) {
        return {};
    }
    finish(*last);
    return items;
}

std::vector<std::string> DesktopEntry::strings(std::string_view key) const {
    auto value = raw(mainGroup, key);
    return value ? decodedList(*value) : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments(std::string_view exec) {
    const std::string line = withoutFieldCodes(exec);
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    auto finish = [&] {
        if (inArgument) {
            arguments.push_back(std::move(current));
        }
        current.clear();
        inArgument = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        if (c == '#' && !inArgument && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\n')) {
            // A comment, up to the end of the line.
            const auto end = line.find('\n', i);
            if (end == std::string::npos) {
                break;
            }
            i = end;
            continue;
        }
        if (c == '\\') {
            if (++i == line.size()) {
                return std::nullopt; // nothing left to take as it is
            }
            // A backslashed newline joins the lines: it is no character and
            // starts no argument.
            if (line[i] != '\n') {
                current += line[i];
                inArgument = true;
            }
            continue;
        }
        inArgument = true;
        if (c == '\'') {
            const auto close = line.find('\'', i + 1);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            current.append(line, i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '"') {
                    closed = true;
                    break;
                }
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"`$\\\n").find(line[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                current += line[i];
            }
            if (!closed) {
                return std::nullopt;
            }
        } else {
            current += c;
        }
    }
    finish();
    // An empty program ("", "%f" in quotes) is no command.
    if (!arguments.empty() && arguments.front().empty()) {
        return std::nullopt;
    }
    return arguments;
}

std::string DesktopEntry::withLine(std::string_view text, std::string_view key, std::string_view value) {
    const auto all = textLines(text);
    // The line goes after the last key of the main group, or after its header.
    std::optional<std::size_t> after;
    bool inMain = false;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto current = lineText(all[index]);
        if (auto name = groupName(current)) {
            inMain = *name == mainGroup;
            if (inMain && !after) {
                after = index;
            }
        } else if (inMain && !isComment(current)) {
            after = index;
        }
    }
    const std::string added = std::string(key) + "=" + std::string(value);
    if (!after) {
        // No main group to add to: the line goes at the end.
        std::string out(text);
        if (!out.empty() && !out.ends_with('\n')) {
            out += '\n';
        }
        return out + added + "\n";
    }
    const auto& anchor = all[*after];
    std::string_view ending = anchor.ending;
    std::string out;
    out.reserve(text.size() + added.size() + 2);
    const auto anchorEnd = static_cast<std::size_t>(anchor.content.data() - text.data()) + anchor.content.size();
    if (ending.empty()) {
        // The last line of a text without a final newline: the new line
        // becomes the last, without one either, after the ending the text's
        // first line uses.
        const auto first = all.front().ending;
        out.append(text.substr(0, anchorEnd));
        out.append(first.empty() ? std::string_view("\n") : first);
        out.append(added);
        return out;
    }
    out.append(text.substr(0, anchorEnd + ending.size()));
    out.append(added);
    out.append(ending);
    out.append(text.substr(anchorEnd + ending.size()));
    return out;
}

std::string DesktopEntry::withoutLastLines(std::string_view text, std::string_view key,
                                           const std::function<bool(std::string_view)>& dropped) {
    const auto all = textLines(text);
    // The lines of the key in the main group, and whether each goes.
    std::vector<bool> goes(all.size(), false);
    bool inMain = false;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto current = lineText(all[index]);
        if (auto name = groupName(current)) {
            inMain = *name == mainGroup;
        } else if (inMain && !isComment(current) && keyOf(current) == key) {
            if (dropped(trimmed(current.substr(current.find('=') + 1)))) {
                goes[index] = true;
            } else {
                // A line that stays: the ones before it stay too.
                std::fill(goes.begin(), goes.begin() + static_cast<std::ptrdiff_t>(index), false);
            }
        }
    }
    std::string out;
    out.reserve(text.size());
    // The index of the last line kept, or all.size() while none is.
    std::size_t lastKept = all.size();
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& each = all[index];
        if (goes[index]) {
            if (each.ending.empty() && lastKept < all.size() && !lineText(all[lastKept]).empty()) {
                // The last line without a newline goes with the line end
                // before it, so the text keeps ending without one: the one
                // withLine puts there, the ending of the text's first line.
                // A line that ended in a lone carriage return keeps it, and
                // a blank line keeps its line end, all it holds.
                const auto before = all[lastKept].ending;
                const auto usual =
                    lastKept == 0 || all.front().ending.empty() ? std::string_view("\n") : all.front().ending;
                out.resize(out.size() - (before == "\r\n" && usual == "\n" ? 1 : before.size()));
                lastKept = all.size();
            }
            continue;
        }
        out.append(each.content);
        out.append(each.ending);
        lastKept = index;
    }
    return out;
}

} // namespace duruzivoza
