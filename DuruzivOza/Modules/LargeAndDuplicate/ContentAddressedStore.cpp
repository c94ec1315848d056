#include "Modules/LargeAndDuplicate/ContentAddressedStore.h"

#include "Support/Localization.h"

namespace duruzivoza::ContentAddressedStores {

std::string_view rawValue(ContentAddressedStore store) {
    switch (store) {
    case ContentAddressedStore::git:
        return ".git";
    case ContentAddressedStore::nodeModules:
        return "node_modules";
    case ContentAddressedStore::pubCache:
        return ".pub-cache";
    }
    return {};
}

std::optional<ContentAddressedStore> fromRawValue(std::string_view text) {
    for (auto store : allCases) {
        if (rawValue(store) == text) {
            return store;
        }
    }
    return std::nullopt;
}

std::string_view labelKey(ContentAddressedStore store) {
    switch (store) {
    case ContentAddressedStore::git:
        return "large.store.git";
    case ContentAddressedStore::nodeModules:
        return "large.store.node_modules";
    case ContentAddressedStore::pubCache:
        return "large.store.pub_cache";
    }
    return {};
}

std::string label(ContentAddressedStore store) { return L(labelKey(store)); }

std::optional<ContentAddressedStore> owning(const std::filesystem::path& url) {
    std::array<bool, allCases.size()> present{};
    std::string_view text = url.native();
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto component = text.substr(start, end - start);
        for (std::size_t i = 0; i < allCases.size(); ++i) {
            present[i] = present[i] || component == rawValue(allCases[i]);
        }
        start = end + 1;
    }
    for (std::size_t i = 0; i < allCases.size(); ++i) {
        if (present[i]) {
            return allCases[i];
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza::ContentAddressedStores
