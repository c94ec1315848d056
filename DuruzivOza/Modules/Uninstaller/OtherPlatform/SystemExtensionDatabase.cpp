#include "Modules/Uninstaller/OtherPlatform/SystemExtensionDatabase.h"

#include "Modules/Uninstaller/FileURL.h"
#include "Support/PropertyList.h"

#include <algorithm>

namespace duruzivoza {

bool SystemExtensionRecord::isNetworkExtension() const {
    return std::any_of(categories.begin(), categories.end(),
                       [](const std::string& category) { return category.ends_with("network_extension"); });
}

namespace SystemExtensionDatabase {

namespace {

std::optional<std::string> textAt(const PropertyListValue& dictionary, std::string_view key) {
    const auto* value = dictionary.find(key);
    if (value == nullptr || value->text() == nullptr) {
        return std::nullopt;
    }
    return *value->text();
}

std::optional<std::filesystem::path> stagedDirectory(const PropertyListValue& entry) {
    const auto* staged = entry.find("stagedBundleURL");
    if (staged == nullptr || staged->dictionary() == nullptr) {
        return std::nullopt;
    }
    const auto relative = textAt(*staged, "relative");
    if (!relative) {
        return std::nullopt;
    }
    auto path = FileURL::path(*relative);
    if (!path) {
        return std::nullopt;
    }
    // The staged bundle's URL may end with "/": drop that before its last
    // component.
    std::string text = path->string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    std::filesystem::path bundle(text);
    if (!bundle.has_relative_path()) {
        return std::nullopt;
    }
    return bundle.parent_path();
}

std::vector<SystemExtensionRecord> records(const PropertyListValue& top) {
    if (top.dictionary() == nullptr) {
        return {};
    }
    const auto* extensions = top.find("extensions");
    const auto* array = extensions != nullptr ? extensions->array() : nullptr;
    if (array == nullptr) {
        return {};
    }
    if (!std::all_of(array->begin(), array->end(),
                     [](const PropertyListValue& element) { return element.dictionary() != nullptr; })) {
        return {};
    }
    std::vector<SystemExtensionRecord> result;
    for (const auto& entry : *array) {
        auto identifier = textAt(entry, "identifier");
        if (!identifier) {
            continue;
        }
        SystemExtensionRecord record;
        record.identifier = std::move(*identifier);
        record.teamIdentifier = textAt(entry, "teamID");
        if (const auto* container = entry.find("container"); container != nullptr && container->dictionary()) {
            record.containerPath = textAt(*container, "bundlePath");
        }
        record.state = textAt(entry, "state");
        record.stagedDirectory = stagedDirectory(entry);
        if (const auto* categories = entry.find("categories"); categories != nullptr && categories->array()) {
            const auto& list = *categories->array();
            if (std::all_of(list.begin(), list.end(), [](const PropertyListValue& v) { return v.text() != nullptr; })) {
                for (const auto& category : list) {
                    record.categories.push_back(*category.text());
                }
            }
        }
        result.push_back(std::move(record));
    }
    return result;
}

} // namespace

std::filesystem::path url(const std::filesystem::path& systemRoot) {
    return systemRoot / "Library/SystemExtensions/db.plist";
}

std::vector<SystemExtensionRecord> read(const std::filesystem::path& url) {
    const auto read = PropertyList::read(url);
    const auto* top = std::get_if<PropertyListValue>(&read);
    return top != nullptr ? records(*top) : std::vector<SystemExtensionRecord>{};
}

std::vector<SystemExtensionRecord> parse(std::string_view bytes) {
    const auto top = PropertyList::parse(bytes);
    return top ? records(*top) : std::vector<SystemExtensionRecord>{};
}

} // namespace SystemExtensionDatabase
} // namespace duruzivoza
