#include "Modules/Uninstaller/ApplicationBundleReader.h"

#include "Support/PluralTable.h"

#include <nlohmann/json.hpp>

#include <set>
#include <system_error>

namespace duruzivoza::ApplicationBundleReader {

ApplicationBundle read(const std::filesystem::path& url, bool) {
    ApplicationBundle bundle;
    bundle.url = url;
    bundle.name = url.filename().replace_extension().string();
    bundle.bundleID = bundleIdentifier(url);
    bundle.nestedIDs = nestedIdentifiers(url);
    return bundle;
}

std::optional<std::string> bundleIdentifier(const std::filesystem::path& url) {
    const auto list = PluralTable::readPropertyList(url / "Contents/Info.plist");
    if (!list || !list->is_object() || !list->contains("CFBundleIdentifier")) {
        return std::nullopt;
    }
    const auto& value = list->at("CFBundleIdentifier");
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::vector<std::string> nestedIdentifiers(const std::filesystem::path& url) {
    std::set<std::string> found;
    for (const auto point : nestingPoints) {
        std::error_code error;
        std::filesystem::directory_iterator entries(url / point, error);
        if (error) {
            continue;
        }
        for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error) {
                break;
            }
            const auto name = it->path().filename().string();
            if (name.starts_with(".")) {
                continue;
            }
            if (auto identifier = bundleIdentifier(it->path())) {
                found.insert(std::move(*identifier));
            }
        }
    }
    return {found.begin(), found.end()};
}

} // namespace duruzivoza::ApplicationBundleReader
