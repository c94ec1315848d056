#include "Access/QuitPromptButtons.h"

#include "Support/CleanerLog.h"
#include "Support/CurrentLocale.h"
#include "Support/PropertyListText.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unicode/localematcher.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

namespace duruzivoza {
namespace {

constexpr std::size_t tableSizeLimit = 64 * 1024 * 1024;

std::optional<std::string> readTable(const char* path) {
    int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    while (data.size() <= tableSizeLimit) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return data;
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

std::optional<std::string> stringValue(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    return PropertyListText::string(node);
}

// Text-keyed dictionaries below the top level, in the table's order.
std::vector<std::pair<std::string, plist_t>> localizations(plist_t table) {
    std::vector<std::pair<std::string, plist_t>> result;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(table, &iterator);
    if (iterator == nullptr) {
        return result;
    }
    while (true) {
        plist_t value = nullptr;
        plist_dict_next_item(table, iterator, nullptr, &value);
        if (value == nullptr) {
            break;
        }
        // A key that cannot be read names no localization.
        auto name = PropertyListText::key(plist_dict_item_get_key(value));
        if (name && *name != "LocProvenance" && plist_get_node_type(value) == PLIST_DICT) {
            result.emplace_back(std::move(*name), value);
        }
    }
    std::free(iterator);
    return result;
}

icu::Locale localeFor(const std::string& name) {
    std::string tag = name;
    for (auto& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || locale.isBogus()) {
        return icu::Locale(name.c_str());
    }
    return locale;
}

// The best of the localizations for the languages; absent when nothing matches.
std::optional<std::size_t> bestMatch(const std::vector<std::string>& names, const std::vector<std::string>& languages) {
    if (names.empty() || languages.empty()) {
        return std::nullopt;
    }
    std::vector<icu::Locale> supported;
    for (const auto& name : names) {
        supported.push_back(localeFor(name));
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::LocaleMatcher::Builder builder;
    builder.setNoDefaultLocale();
    for (const auto& locale : supported) {
        builder.addSupportedLocale(locale);
    }
    icu::LocaleMatcher matcher = builder.build(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::vector<icu::Locale> desired;
    for (const auto& language : languages) {
        desired.push_back(localeFor(language));
    }
    icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> desiredLocales(desired.begin(), desired.end());
    auto result = matcher.getBestMatchResult(desiredLocales, status);
    if (U_FAILURE(status) || result.getSupportedIndex() < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(result.getSupportedIndex());
}

} // namespace

std::optional<QuitPromptButtons> QuitPromptButtons::system() { return std::nullopt; }

std::optional<QuitPromptButtons> QuitPromptButtons::fromTable(const std::filesystem::path& table) {
    auto data = readTable(table.c_str());
    if (!data) {
        return std::nullopt;
    }
    return resolve(*data, systemLanguages());
}

std::optional<QuitPromptButtons> QuitPromptButtons::resolve(std::string_view tableData,
                                                            const std::vector<std::string>& languages) {
    plist_t parsed = nullptr;
    if (!tableData.empty() && tableData.size() <= std::numeric_limits<std::uint32_t>::max()) {
        plist_from_memory(tableData.data(), static_cast<std::uint32_t>(tableData.size()), &parsed);
    }
    PlistHandle table(parsed);
    if (!table) {
        CleanerLog::app().error("quit prompt table unreadable: %{public}s", {"not a property list"});
        return std::nullopt;
    }
    if (plist_get_node_type(table.get()) != PLIST_DICT) {
        return std::nullopt;
    }
    auto found = localizations(table.get());
    std::vector<std::string> names;
    for (const auto& entry : found) {
        names.push_back(entry.first);
    }
    auto best = bestMatch(names, languages);
    if (!best) {
        return std::nullopt;
    }
    plist_t strings = found[*best].second;
    auto reopen = stringValue(plist_dict_get_item(strings, "QUIT_APP"));
    auto later = stringValue(plist_dict_get_item(strings, "QUIT_LATER"));
    if (!reopen || !later) {
        return std::nullopt;
    }
    return QuitPromptButtons{*reopen, *later};
}

std::vector<std::string> QuitPromptButtons::systemLanguages() {
    std::vector<std::string> languages;
    auto add = [&](std::string language) {
        auto cut = language.find_first_of(".@");
        if (cut != std::string::npos) {
            language.resize(cut);
        }
        if (!language.empty() && language != "C" && language != "POSIX") {
            languages.push_back(std::move(language));
        }
    };
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
        std::string_view text(list);
        std::size_t position = 0;
        while (position <= text.size()) {
            std::size_t colon = text.find(':', position);
            if (colon == std::string_view::npos) {
                colon = text.size();
            }
            add(std::string(text.substr(position, colon - position)));
            position = colon + 1;
        }
    }
    add(currentLocaleIdentifier());
    return languages;
}

} // namespace duruzivoza
