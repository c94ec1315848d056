#include "Modules/BrowserPrivacy/BrowserProfileInventory.h"

#include "Platform/RegularFile.h"
#include "Support/Localization.h"
#include "Support/TextOrder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

bool profileFolderExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The children of a folder that are not hidden, in listing order; empty when
// it cannot be listed.
std::vector<fs::path> visibleChildren(const fs::path& folder) {
    std::vector<fs::path> children;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) {
        return {};
    }
    for (fs::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (error) {
            return {};
        }
        const auto name = iterator->path().filename().string();
        if (!name.starts_with('.')) {
            children.push_back(iterator->path());
        }
    }
    return children;
}

// The part of a Firefox folder name after its first ".", or the whole name.
std::string geckoName(const std::string& folder) {
    auto dot = folder.find('.');
    if (dot == std::string::npos || dot + 1 == folder.size()) {
        return folder;
    }
    return folder.substr(dot + 1);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// A profile folder named by the profile list, or none when the entry would
// lead out of the data folder or to a place that is no profile of its own.
std::optional<fs::path> listedFolder(const GeckoProfileEntry& entry, const fs::path& support) {
    if (entry.path.empty()) {
        return std::nullopt;
    }
    const fs::path path(entry.path);
    if (!entry.isRelative) {
        // A profile kept elsewhere, but never "/", a top-level folder, or the
        // data folder's own ancestors (the home folder among them).
        auto normal = path.lexically_normal();
        if (!normal.has_filename()) {
            normal = normal.parent_path();
        }
        if (!normal.is_absolute() || std::distance(normal.begin(), normal.end()) < 3) {
            return std::nullopt;
        }
        const auto relative = support.lexically_normal().lexically_relative(normal);
        if (!relative.empty() && *relative.begin() != "..") {
            return std::nullopt;
        }
        return normal;
    }
    if (path.is_absolute()) {
        return std::nullopt;
    }
    for (const auto& part : path) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    auto folder = (support / path).lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    return folder == support.lexically_normal() ? std::nullopt : std::optional<fs::path>(folder);
}

} // namespace

void BrowserProfileInventory::sortByID(std::vector<BrowserProfile>& profiles) {
    std::stable_sort(profiles.begin(), profiles.end(), [](const BrowserProfile& a, const BrowserProfile& b) {
        return TextOrder::finderLess(a.id, b.id);
    });
}

std::vector<BrowserProfile> BrowserProfileInventory::profiles(const BrowserDescriptor& browser) const {
    auto found = engineProfiles(browser);
    for (const auto& sandbox : browser.inSandboxes()) {
        for (auto& profile : engineProfiles(sandbox)) {
            // A sandbox's "Default" is not the data folder's: the folder's
            // path tells them apart.
            profile.id = profile.supportURL.native();
            found.push_back(std::move(profile));
        }
    }
    return found;
}

std::vector<BrowserProfile> BrowserProfileInventory::engineProfiles(const BrowserDescriptor& browser) const {
    switch (browser.engine) {
    case BrowserEngine::chromium:
        return chromiumProfiles(browser);
    case BrowserEngine::webKit:
        return webKitProfiles(browser);
    case BrowserEngine::gecko:
        return geckoProfiles(browser);
    }
    return {};
}

std::map<std::string, std::string> BrowserProfileInventory::chromiumProfileNames(std::string_view localState) {
    std::map<std::string, std::string> names;
    auto json = nlohmann::json::parse(localState, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return names;
    }
    auto profile = json.find("profile");
    if (profile == json.end() || !profile->is_object()) {
        return names;
    }
    auto infoCache = profile->find("info_cache");
    if (infoCache == profile->end() || !infoCache->is_object()) {
        return names;
    }
    for (const auto& [folder, value] : infoCache->items()) {
        if (!value.is_object()) {
            continue;
        }
        auto name = value.find("name");
        if (name != value.end() && name->is_string() && !name->get_ref<const std::string&>().empty()) {
            names[folder] = name->get<std::string>();
        }
    }
    return names;
}

std::map<std::string, std::string>
BrowserProfileInventory::chromiumProfileNames(const BrowserDescriptor& browser) const {
    auto text = RegularFile::read(browser.supportDirectory / "Local State");
    if (!text) {
        return {};
    }
    return chromiumProfileNames(*text);
}

std::vector<fs::path> BrowserProfileInventory::chromiumProfileDirectories(const BrowserDescriptor& browser) const {
    std::vector<fs::path> folders;
    for (auto& child : visibleChildren(browser.supportDirectory)) {
        if (profileFolderExists(child / "Preferences")) {
            folders.push_back(std::move(child));
        }
    }
    return folders;
}

std::vector<BrowserProfile> BrowserProfileInventory::chromiumProfiles(const BrowserDescriptor& browser) const {
    const auto names = chromiumProfileNames(browser);
    std::vector<BrowserProfile> found;
    std::set<std::string> used;
    for (const auto& folder : chromiumProfileDirectories(browser)) {
        auto id = folder.filename().string();
        if (!used.insert(id).second) {
            continue;
        }
        auto name = names.find(id);
        found.push_back({id, name == names.end() ? id : name->second, folder, browser.cacheDirectory / id});
    }
    sortByID(found);
    return found;
}

std::vector<BrowserProfile> BrowserProfileInventory::webKitProfiles(const BrowserDescriptor& browser) const {
    if (profileFolderExists(browser.supportDirectory) ||
        (browser.containerDirectory && profileFolderExists(*browser.containerDirectory))) {
        return {{"Default", L("browser.profile.default"), browser.supportDirectory, browser.cacheDirectory}};
    }
    return {};
}

std::vector<GeckoProfileEntry> BrowserProfileInventory::geckoProfileEntries(std::string_view profilesIni) {
    std::vector<GeckoProfileEntry> entries;
    std::optional<GeckoProfileEntry> current;
    auto finish = [&] {
        if (current && !current->path.empty()) {
            entries.push_back(std::move(*current));
        }
        current.reset();
    };
    std::size_t start = 0;
    while (start <= profilesIni.size()) {
        auto end = profilesIni.find('\n', start);
        if (end == std::string_view::npos) {
            end = profilesIni.size();
        }
        const auto line = trimmed(profilesIni.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.starts_with(';') || line.starts_with('#')) {
            continue;
        }
        if (line.starts_with('[')) {
            finish();
            if (line.starts_with("[Profile") && line.ends_with(']')) {
                current = GeckoProfileEntry{};
            }
            continue;
        }
        if (!current) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const auto key = trimmed(std::string_view(line).substr(0, equals));
        const auto value = trimmed(std::string_view(line).substr(equals + 1));
        if (key == "Name") {
            current->name = value;
        } else if (key == "Path") {
            current->path = value;
        } else if (key == "IsRelative") {
            current->isRelative = value != "0";
        }
    }
    finish();
    return entries;
}

std::vector<BrowserProfile> BrowserProfileInventory::geckoProfiles(const BrowserDescriptor& browser) const {
    std::vector<BrowserProfile> found;
    std::set<std::string> used;
    auto add = [&](const fs::path& folder, std::string name, const fs::path& cacheBase) {
        auto id = folder.filename().string();
        if (!profileFolderExists(folder / "prefs.js") || !used.insert(id).second) {
            return;
        }
        found.push_back({id, name.empty() ? geckoName(id) : std::move(name), folder, cacheBase / id});
    };
    if (browser.profileList) {
        if (auto text = RegularFile::read(*browser.profileList)) {
            for (const auto& entry : geckoProfileEntries(*text)) {
                if (auto folder = listedFolder(entry, browser.supportDirectory)) {
                    // A relative profile keeps its relative place in the cache.
                    auto relative = fs::path(entry.path).lexically_normal();
                    if (!relative.has_filename()) {
                        relative = relative.parent_path();
                    }
                    auto cacheBase =
                        entry.isRelative ? (browser.cacheDirectory / relative).parent_path() : browser.cacheDirectory;
                    add(*folder, entry.name, cacheBase);
                }
            }
        }
    } else {
        for (const auto& child : visibleChildren(browser.supportDirectory / "Profiles")) {
            add(child, {}, browser.cacheDirectory / "Profiles");
        }
    }
    sortByID(found);
    return found;
}

} // namespace duruzivoza
