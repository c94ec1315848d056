#include "Support/PluralTable.h"

#include "Platform/RegularFile.h"
#include "Support/PropertyListText.h"

#include <plist/plist.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace duruzivoza {
namespace {

constexpr const char* formatKey = "NSStringLocalizedFormatKey";
constexpr const char* specTypeKey = "NSStringFormatSpecTypeKey";
constexpr const char* valueTypeKey = "NSStringFormatValueTypeKey";

// Only three levels matter (table -> entry -> variable -> texts); anything
// deeper is kept as "not a text".
constexpr int deepestDictionary = 3;

std::string pluralUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

nlohmann::json toJson(plist_t node, int depth) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // A text holding a NUL byte is damaged: it becomes a value that is
        // not a text, so its entry is not well formed.
        auto text = PropertyListText::string(node);
        if (!text) {
            return 0;
        }
        // Property lists hold Unicode text; bytes that are not UTF-8 are
        // replaced rather than failing the whole table.
        return pluralUtf8(icu::UnicodeString::fromUTF8(*text));
    }
    case PLIST_DICT: {
        if (depth > deepestDictionary) {
            return nullptr;
        }
        nlohmann::json object = nlohmann::json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (iterator == nullptr) {
            return object;
        }
        for (;;) {
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, nullptr, &value);
            if (value == nullptr) {
                break;
            }
            // A key holding a NUL byte is damage: in the table it drops that
            // entry; inside an entry it empties the dictionary, which no entry
            // or variable accepts, so the entry is dropped.
            auto name = PropertyListText::key(plist_dict_item_get_key(value));
            if (!name) {
                if (depth == 0) {
                    continue;
                }
                std::free(iterator);
                return nlohmann::json::object();
            }
            object[pluralUtf8(icu::UnicodeString::fromUTF8(*name))] = toJson(value, depth + 1);
        }
        std::free(iterator);
        return object;
    }
    case PLIST_BOOLEAN:
        return false;
    case PLIST_ARRAY:
        return nlohmann::json::array();
    default:
        // Numbers, dates, data and the rest: values that are not texts.
        return 0;
    }
}

bool isText(const nlohmann::json& value) { return value.is_string(); }

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Whether every placeholder of one category text fits the expanded argument list.
bool agrees(const std::string& categoryText, const std::vector<FormatSignature::Kind>& kinds,
            FormatSignature::Kind variableKind) {
    const auto conversions = FormatSignature::conversions(categoryText);
    for (const auto& conversion : conversions) {
        if (conversion.position) {
            const auto position = *conversion.position;
            if (position < 1 || position > static_cast<std::int64_t>(kinds.size()) ||
                kinds[static_cast<std::size_t>(position - 1)] != conversion.kind) {
                return false;
            }
        } else if (conversions.size() != 1 || conversion.kind != variableKind) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<std::string>> PluralTable::categories(const nlohmann::json& variable) {
    if (!variable.is_object()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (auto it = variable.begin(); it != variable.end(); ++it) {
        if (it.key() == specTypeKey || it.key() == valueTypeKey) {
            continue;
        }
        if (!isText(it.value())) {
            return std::nullopt;
        }
        texts.push_back(it.value().get<std::string>());
    }
    return texts;
}

std::optional<PluralTable::Entry> PluralTable::entry(const nlohmann::json& source) {
    const auto* format = member(source, formatKey);
    if (format == nullptr || !isText(*format)) {
        return std::nullopt;
    }
    Entry result;
    result.format = format->get<std::string>();

    // References "%#@name@", optionally with an explicit position "%2$#@name@".
    static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("%(\\d+\\$)?#@([^@]+)@");
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, status));
    if (!compiled) {
        return std::nullopt;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(result.format);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        return std::nullopt;
    }

    icu::UnicodeString expanded;
    int32_t copiedUpTo = 0;
    while (matcher->find()) {
        status = U_ZERO_ERROR;
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        const icu::UnicodeString position = matcher->group(1, status);
        const std::string name = pluralUtf8(matcher->group(2, status));
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        const auto* variable = member(source, name.c_str());
        if (variable == nullptr || !variable->is_object() || variable->empty()) {
            return std::nullopt;
        }
        const auto* valueType = member(*variable, valueTypeKey);
        if (valueType == nullptr || !isText(*valueType)) {
            return std::nullopt;
        }
        const std::string type = valueType->get<std::string>();
        const auto typeConversions = FormatSignature::conversions("%" + type);
        if (typeConversions.empty() || typeConversions.front().kind == FormatSignature::Kind::unsupported) {
            return std::nullopt;
        }
        if (!categories(*variable)) {
            return std::nullopt;
        }
        Variable kept;
        kept.valueType = type;
        kept.kind = typeConversions.front().kind;
        for (auto it = variable->begin(); it != variable->end(); ++it) {
            if (it.key() != specTypeKey && it.key() != valueTypeKey) {
                kept.categories[it.key()] = it.value().get<std::string>();
            }
        }
        result.variables[name] = std::move(kept);

        expanded.append(text, copiedUpTo, start - copiedUpTo);
        expanded.append(u'%');
        expanded.append(position);
        expanded.append(icu::UnicodeString::fromUTF8(type));
        copiedUpTo = end;
    }
    expanded.append(text, copiedUpTo, text.length() - copiedUpTo);
    result.expanded = pluralUtf8(expanded);

    const FormatSignature signature(result.expanded);
    if (!signature.kinds()) {
        return std::nullopt;
    }
    for (const auto& [name, variable] : result.variables) {
        for (const auto& [category, categoryText] : variable.categories) {
            if (!agrees(categoryText, *signature.kinds(), variable.kind)) {
                return std::nullopt;
            }
        }
    }
    return result;
}

std::optional<std::string> PluralTable::expanded(const nlohmann::json& source) {
    auto kept = entry(source);
    if (!kept) {
        return std::nullopt;
    }
    return kept->expanded;
}

PluralTable PluralTable::fromDictionary(const nlohmann::json& dictionary) {
    PluralTable table;
    if (!dictionary.is_object()) {
        return table;
    }
    for (const auto& [key, value] : dictionary.items()) {
        if (!value.is_object()) {
            return PluralTable();
        }
    }
    for (const auto& [key, value] : dictionary.items()) {
        if (auto kept = entry(value)) {
            table.entries_.emplace(key, std::move(*kept));
        }
    }
    return table;
}

std::optional<nlohmann::json> PluralTable::readPropertyList(const std::filesystem::path& file) {
    auto contents = RegularFile::read(file);
    if (!contents || contents->empty() || contents->size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(contents->data(), static_cast<uint32_t>(contents->size()), &root);
    if (root == nullptr) {
        return std::nullopt;
    }
    nlohmann::json decoded = toJson(root, 0);
    plist_free(root);
    return decoded;
}

PluralTable PluralTable::contentsOf(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        return PluralTable();
    }
    auto decoded = readPropertyList(*file);
    if (!decoded) {
        return PluralTable();
    }
    return fromDictionary(*decoded);
}

const PluralTable::Entry* PluralTable::find(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? nullptr : &it->second;
}

std::optional<std::string> PluralTable::expandedFormat(std::string_view key) const {
    const auto* kept = find(key);
    if (kept == nullptr) {
        return std::nullopt;
    }
    return kept->expanded;
}

} // namespace duruzivoza
