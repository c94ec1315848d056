#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"

#include "Support/PropertyList.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace duruzivoza::ApplicationBundleReader {

SigningInformation signingInformation(const std::filesystem::path& url, bool readsSignature,
                                      const CodeSigning& codeSigning) {
    if (!readsSignature) {
        return {};
    }
    const auto creation = codeSigning.makeStaticCode(url);
    if (creation.status != CodeSigning::successStatus || !creation.code) {
        return {};
    }
    SigningInformation information;
    auto team = codeSigning.teamIdentifier(*creation.code);
    if (team && !team->empty()) {
        information.team = std::move(team);
    }
    for (auto& group : codeSigning.applicationGroups(*creation.code)) {
        if (ApplicationBundle::isUsableIdentifier(group)) {
            information.groups.push_back(std::move(group));
        }
    }
    std::sort(information.groups.begin(), information.groups.end());
    return information;
}

ApplicationBundle read(const std::filesystem::path& url, bool readsSignature, const CodeSigning& codeSigning) {
    auto signing = signingInformation(url, readsSignature, codeSigning);
    ApplicationBundle bundle;
    bundle.url = url;
    bundle.name = url.filename().replace_extension().string();
    bundle.bundleID = bundleIdentifier(url);
    bundle.nestedIDs = nestedIdentifiers(url);
    bundle.appGroups = std::move(signing.groups);
    bundle.teamIdentifier = std::move(signing.team);
    return bundle;
}

std::optional<std::string> bundleIdentifier(const std::filesystem::path& url) {
    const auto read = PropertyList::read(url / "Contents/Info.plist");
    const auto* list = std::get_if<PropertyListValue>(&read);
    if (list == nullptr || list->dictionary() == nullptr) {
        return std::nullopt;
    }
    const auto* value = list->find("CFBundleIdentifier");
    const auto* text = value != nullptr ? value->text() : nullptr;
    if (text == nullptr || !ApplicationBundle::isUsableIdentifier(*text)) {
        return std::nullopt;
    }
    return *text;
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
