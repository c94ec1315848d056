#include "Support/ApplicationDesktopEntry.h"

#include "Platform/RegularFile.h"
#include "Support/DesktopEntry.h"
#include "Support/TextTrimming.h"

#include <algorithm>

namespace duruzivoza {
namespace {

constexpr std::size_t entryLimit = 256 * 1024;

} // namespace

std::optional<ApplicationDesktopEntry> ApplicationDesktopEntry::parse(std::string_view text) {
    return parseText(std::string(text));
}

std::optional<ApplicationDesktopEntry> ApplicationDesktopEntry::parseText(std::string text) {
    ApplicationDesktopEntry entry;
    entry.text_ = std::move(text);
    entry.lines_.reserve(32);
    const std::string_view all = entry.text_;
    auto span = [&](std::string_view part) {
        return Span{static_cast<std::size_t>(part.data() - all.data()), part.size()};
    };
    Group* current = nullptr; // the group the lines go to
    std::size_t position = 0;
    while (position < all.size()) {
        std::size_t end = all.find('\n', position);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const auto line = TextTrimming::blanksTrimmed(all.substr(position, end - position));
        position = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            current = nullptr;
            const auto close = line.find(']');
            if (close == std::string_view::npos || close != line.size() - 1 || close == 1) {
                continue; // a broken header: its lines belong to no group
            }
            const auto name = line.substr(1, close - 1);
            if (entry.group(name) == nullptr) {
                // A repeated group is left out, lines and all.
                current = &entry.groups_.emplace_back(Group{span(name), entry.lines_.size(), entry.lines_.size()});
            }
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto key = TextTrimming::blanksTrimmed(line.substr(0, equals));
        if (key.empty()) {
            continue;
        }
        entry.lines_.push_back({span(key), span(TextTrimming::blanksTrimmed(line.substr(equals + 1)))});
        current->endLine = entry.lines_.size();
    }
    if (!entry.hasGroup(mainGroup)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<ApplicationDesktopEntry> ApplicationDesktopEntry::read(const std::filesystem::path& file) {
    auto text = RegularFile::read(file, {.maxBytes = entryLimit});
    if (!text) {
        return std::nullopt;
    }
    return parseText(std::move(*text));
}

const ApplicationDesktopEntry::Group* ApplicationDesktopEntry::group(std::string_view name) const {
    for (const auto& one : groups_) {
        if (text(one.name) == name) {
            return &one;
        }
    }
    return nullptr;
}

bool ApplicationDesktopEntry::hasGroup(std::string_view name) const { return group(name) != nullptr; }

std::vector<std::string> ApplicationDesktopEntry::groups() const {
    std::vector<std::string> names;
    for (const auto& one : groups_) {
        names.emplace_back(text(one.name));
    }
    return names;
}

std::optional<std::string_view> ApplicationDesktopEntry::find(std::string_view key, std::string_view groupName) const {
    const auto* found = group(groupName);
    if (found == nullptr) {
        return std::nullopt;
    }
    // The last of two equal keys counts: the lines are gone through from the end.
    for (auto index = found->endLine; index > found->firstLine; --index) {
        const auto& line = lines_[index - 1];
        if (line.key.length == key.size() && text(line.key) == key) {
            const auto value = text(line.value);
            // No value of the format carries a NUL byte: such a value is
            // invalid and reads as missing (a path cut at it would name
            // another file).
            if (value.find('\0') != std::string_view::npos) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ApplicationDesktopEntry::raw(std::string_view key, std::string_view groupName) const {
    if (auto value = find(key, groupName)) {
        return std::string(*value);
    }
    return std::nullopt;
}

std::optional<std::string> ApplicationDesktopEntry::string(std::string_view key, std::string_view groupName) const {
    auto value = find(key, groupName);
    if (!value) {
        return std::nullopt;
    }
    return DesktopEntry::decodedString(*value);
}

std::vector<std::string> ApplicationDesktopEntry::localeVariants(std::string_view locale) {
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) {
        locale = locale.substr(0, dot);
    }
    std::string_view country;
    std::string_view language = locale;
    if (auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    std::vector<std::string> variants;
    if (language.empty() || language == "C" || language == "POSIX") {
        return variants;
    }
    const std::string base(language);
    if (!country.empty() && !modifier.empty()) {
        variants.push_back(base + "_" + std::string(country) + "@" + std::string(modifier));
    }
    if (!country.empty()) {
        variants.push_back(base + "_" + std::string(country));
    }
    if (!modifier.empty()) {
        variants.push_back(base + "@" + std::string(modifier));
    }
    variants.push_back(base);
    return variants;
}

std::optional<std::string> ApplicationDesktopEntry::localeString(std::string_view key, std::string_view locale,
                                                                 std::string_view groupName) const {
    for (const auto& variant : localeVariants(locale)) {
        if (auto value = string(std::string(key) + "[" + variant + "]", groupName)) {
            return value;
        }
    }
    return string(key, groupName);
}

bool ApplicationDesktopEntry::boolean(std::string_view key, std::string_view groupName) const {
    auto value = find(key, groupName);
    return value && DesktopEntry::decodedBoolean(*value) == true;
}

std::vector<std::string> ApplicationDesktopEntry::strings(std::string_view key, std::string_view groupName) const {
    auto value = find(key, groupName);
    return value ? DesktopEntry::decodedList(*value) : std::vector<std::string>{};
}

std::string ApplicationDesktopEntry::programArgument(const std::vector<std::string>& arguments) {
    std::size_t index = 0;
    if (index < arguments.size() && (arguments[index] == "env" || arguments[index].ends_with("/env"))) {
        ++index;
        while (index < arguments.size() &&
               (arguments[index].find('=') != std::string::npos || arguments[index].starts_with('-'))) {
            ++index;
        }
    }
    return index < arguments.size() ? arguments[index] : std::string();
}

std::vector<std::string> ApplicationDesktopEntry::execArguments(std::string_view exec) {
    return DesktopEntry::execArguments(exec).value_or(std::vector<std::string>{});
}

} // namespace duruzivoza
