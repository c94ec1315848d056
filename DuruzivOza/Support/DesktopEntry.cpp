#include "Support/DesktopEntry.h"

#include "Support/ValidUtf8.h"

#include <algorithm>

namespace duruzivoza {
namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        result.push_back(line);
        start = end + 1;
    }
    return result;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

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

std::string unescapedValue(std::string_view value, bool inList) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        char next = value[++i];
        switch (next) {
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
            out += inList ? "\\;" : ";";
            break;
        default:
            out += '\\';
            out += next;
            break;
        }
    }
    return out;
}

bool isFieldCode(char c) { return std::string_view("fFuUdDnNickvm").find(c) != std::string_view::npos; }

} // namespace

std::variant<DesktopEntry, DesktopEntry::Failure> DesktopEntry::parse(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) {
        return Failure::notText;
    }
    DesktopEntry entry;
    for (auto rawLine : lines(text)) {
        auto line = trimmed(rawLine);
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
        bool known = std::any_of(entries.begin(), entries.end(), [&](const auto& pair) { return pair.first == *key; });
        if (!known) {
            entries.emplace_back(std::string(*key), std::string(trimmed(line.substr(line.find('=') + 1))));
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
    return unescaped(*value);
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
    if (value == "true" || value == "1") {
        return true;
    }
    if (value == "false" || value == "0") {
        return false;
    }
    return std::nullopt;
}

std::vector<std::string> DesktopEntry::strings(std::string_view key) const {
    auto value = raw(mainGroup, key);
    if (!value) {
        return {};
    }
    // Split first, then undo each item's escapes: "a\\;b" is the item "a\"
    // and the item "b", and only "\;" keeps a semicolon inside an item.
    std::vector<std::string> parts;
    std::string part;
    auto finish = [&] {
        if (!part.empty()) {
            parts.push_back(unescapedValue(part, false));
        }
        part.clear();
    };
    const std::string_view text = *value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == ';') {
                part += ';';
            } else {
                part += text.substr(i, 2);
            }
            ++i;
        } else if (text[i] == ';') {
            finish();
        } else {
            part += text[i];
        }
    }
    finish();
    return parts;
}

std::string DesktopEntry::unescaped(std::string_view value, bool keepListSeparators) {
    return unescapedValue(value, keepListSeparators);
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false, onlyFieldCodes = true;
    auto finish = [&] {
        // An argument that was nothing but field codes is dropped whole.
        if (inArgument && !(onlyFieldCodes && current.empty())) {
            arguments.push_back(current);
        }
        current.clear();
        inArgument = false;
        onlyFieldCodes = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current += exec[++i];
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                // "%%" is a percent sign inside quotes as well.
                current += '%';
                ++i;
            } else if (c == '%' && i + 1 < exec.size() && isFieldCode(exec[i + 1])) {
                ++i; // a field code has no meaning inside quotes: it goes
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
            onlyFieldCodes = false;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current += '%';
            onlyFieldCodes = false;
            ++i;
        } else if (c == '%' && i + 1 < exec.size() && isFieldCode(exec[i + 1])) {
            ++i;
        } else {
            current += c;
            onlyFieldCodes = false;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    finish();
    // An empty program ("", "%f" in quotes) is no command.
    if (!arguments.empty() && arguments.front().empty()) {
        return std::nullopt;
    }
    return arguments;
}

std::string DesktopEntry::withKey(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    bool inMain = false, written = false;
    auto line = std::string(key) + "=" + std::string(value) + "\n";
    auto all = lines(text);
    for (std::size_t index = 0; index < all.size(); ++index) {
        auto current = trimmed(all[index]);
        if (auto name = groupName(current)) {
            if (inMain && !written) {
                out += line;
                written = true;
            }
            inMain = *name == mainGroup;
        } else if (inMain && !isComment(current) && keyOf(current) == key) {
            if (!written) {
                out += line;
                written = true;
            }
            continue;
        }
        out += all[index];
        out += '\n';
    }
    if (!written) {
        out += line;
    }
    return out;
}

std::string DesktopEntry::withoutKeys(std::string_view text, const std::vector<std::string_view>& keys) {
    std::string out;
    bool inMain = false;
    for (auto each : lines(text)) {
        auto current = trimmed(each);
        if (auto name = groupName(current)) {
            inMain = *name == mainGroup;
        } else if (inMain && !isComment(current)) {
            auto key = keyOf(current);
            if (key && std::find(keys.begin(), keys.end(), *key) != keys.end()) {
                continue;
            }
        }
        out += each;
        out += '\n';
    }
    return out;
}

} // namespace duruzivoza
