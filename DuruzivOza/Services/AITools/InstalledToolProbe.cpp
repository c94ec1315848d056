#include "Services/AITools/InstalledToolProbe.h"

#include "Platform/OutsideFolder.h"
#include "Platform/RegularFile.h"
#include "Services/AITools/FolderListing.h"

#include <algorithm>
#include <optional>

namespace duruzivoza {
namespace {

bool isBundle(const std::filesystem::path& entry) { return entry.extension() == ".app"; }

bool containsAny(const std::set<std::string>& seen, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return seen.contains(name); });
}

void addOnce(std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
    auto normal = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
        folders.push_back(std::move(normal));
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An ini value as npm reads it: a quoted value is taken inside its quotes;
// an unquoted one ends at a comment (";" or "#").
std::string_view iniValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return trimmed(value.substr(0, value.find_first_of(";#")));
}

// "${NAME}" replaced by the variable's value; nothing when one is unset.
std::optional<std::string> withVariables(std::string_view text, const std::map<std::string, std::string>& environment) {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("${", at);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = text.find('}', open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        const auto value = environment.find(std::string(text.substr(open + 2, close - open - 2)));
        if (value == environment.end()) {
            return std::nullopt;
        }
        result.append(text.substr(at, open - at));
        result += value->second;
        at = close + 1;
    }
    result.append(text.substr(std::min(at, text.size())));
    return result;
}

} // namespace

InstalledToolProbe::InstalledToolProbe(const std::vector<std::filesystem::path>& applicationDirectories,
                                       const std::vector<std::filesystem::path>& executableDirectories,
                                       bool bundlesProveAbsence, BundleReader bundleReader)
    : bundlesProveAbsence_(bundlesProveAbsence), bundleReader_(std::move(bundleReader)) {
    // A folder that exists is searched; one that cannot be listed leaves the
    // search incomplete.
    auto entriesOf = [this](const std::filesystem::path& folder) -> std::vector<std::filesystem::path> {
        if (!somethingExists(folder)) {
            return {};
        }
        searchedDirectories_.push_back(folder);
        auto listing = FolderListing::of(folder);
        if (!listing.succeeded()) {
            isComplete_ = false;
            return {};
        }
        return std::move(listing.entries);
    };
    for (const auto& folder : applicationDirectories) {
        for (const auto& entry : entriesOf(folder)) {
            if (isBundle(entry)) {
                addBundle(entry);
            } else if (somethingExists(entry)) {
                // One level of sub-folders; one that cannot be listed is passed over.
                for (const auto& inner : FolderListing::of(entry).entries) {
                    if (isBundle(inner)) {
                        addBundle(inner);
                    }
                }
            }
        }
    }
    for (const auto& folder : executableDirectories) {
        for (const auto& entry : entriesOf(folder)) {
            executables_.insert(entry.filename().native());
        }
    }
}

void InstalledToolProbe::addApplications(const LinuxApplications& installed) {
    for (const auto& application : installed.applications) {
        applicationNames_.insert(application.unlocalizedName);
        applicationNames_.insert(application.name);
        for (const auto& identifier : application.identifiers()) {
            bundleIDs_.insert(identifier);
        }
    }
    if (installed.isComplete()) {
        bundlesProveAbsence_ = true;
    } else {
        isComplete_ = false;
    }
}

void InstalledToolProbe::addBundle(const std::filesystem::path& bundle) {
    applicationNames_.insert(bundle.stem().native());
    if (!bundleReader_) {
        return;
    }
    if (auto identifier = bundleReader_(bundle)) {
        bundleIDs_.insert(*identifier);
    }
}

ToolPresence InstalledToolProbe::presence(const ToolPresenceRule& rule) const {
    if (containsAny(applicationNames_, rule.applicationNames)) {
        return ToolPresence::present;
    }
    if (!rule.isDecidable()) {
        return ToolPresence::undetermined;
    }
    if (containsAny(bundleIDs_, rule.bundleIDs) || containsAny(executables_, rule.executables)) {
        return ToolPresence::present;
    }
    bool namesApplications = !rule.applicationNames.empty() || !rule.bundleIDs.empty();
    if (!isComplete_ || (namesApplications && !bundlesProveAbsence_)) {
        return ToolPresence::undetermined;
    }
    return ToolPresence::absent;
}

std::vector<std::filesystem::path> InstalledToolProbe::executableDirectories(const std::filesystem::path& home,
                                                                             const std::filesystem::path& root) {
    return {root / "opt/homebrew/bin", root / "usr/local/bin", root / "usr/bin", root / "bin",
            root / "opt/local/bin",    home / ".local/bin",    home / "bin",     home / ".bun/bin",
            home / ".volta/bin"};
}

std::optional<std::string> InstalledToolProbe::npmrcPrefix(std::string_view text, const std::filesystem::path& home,
                                                           const std::map<std::string, std::string>& environment) {
    std::optional<std::string_view> prefix;
    bool inSection = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        // A key below a section heading is that section's, not npm's own.
        if (line.front() == '[') {
            inSection = true;
            continue;
        }
        const auto equals = line.find('=');
        if (inSection || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "prefix") {
            continue;
        }
        prefix = iniValue(trimmed(line.substr(equals + 1)));
    }
    if (!prefix || prefix->empty()) {
        return std::nullopt;
    }
    auto expanded = withVariables(*prefix, environment);
    if (!expanded) {
        return std::nullopt;
    }
    if (*expanded == "~") {
        return home.native();
    }
    if (expanded->starts_with("~/")) {
        return (home / expanded->substr(2)).native();
    }
    return expanded;
}

std::vector<std::filesystem::path>
InstalledToolProbe::nodeProgramDirectories(const std::filesystem::path& home, const std::filesystem::path& root,
                                           const std::map<std::string, std::string>& environment) {
    const OutsideFolder check(home, root);
    std::vector<std::filesystem::path> folders;
    auto nvm = home / ".nvm";
    if (auto named = environment.find("NVM_DIR"); named != environment.end()) {
        nvm = check.chosen("NVM_DIR", named->second, nvm, OutsideFolder::Kind::usersOwn);
    }
    auto versions = FolderListing::of(nvm / "versions/node", false).entries;
    std::sort(versions.begin(), versions.end());
    for (const auto& version : versions) {
        addOnce(folders, version / "bin");
    }
    RegularFile::ReadOptions small;
    small.maxBytes = 1024 * 1024;
    if (auto text = RegularFile::read(home / ".npmrc", small)) {
        if (auto prefix = npmrcPrefix(*text, home, environment)) {
            if (auto folder = check.accepted("prefix in ~/.npmrc", *prefix, OutsideFolder::Kind::usersOwn)) {
                addOnce(folders, *folder / "bin");
            }
        }
    }
    addOnce(folders, home / ".npm-global/bin");
    addOnce(folders, home / ".local/bin");
    return folders;
}

std::vector<std::filesystem::path>
InstalledToolProbe::sessionExecutableDirectories(const std::vector<std::filesystem::path>& pathFolders,
                                                 const std::filesystem::path& home, const std::filesystem::path& root,
                                                 const std::map<std::string, std::string>& environment) {
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : pathFolders) {
        addOnce(folders, folder);
    }
    for (const auto& folder : nodeProgramDirectories(home, root, environment)) {
        addOnce(folders, folder);
    }
    for (const char* own : {".local/bin", "bin", ".bun/bin", ".volta/bin"}) {
        addOnce(folders, home / own);
    }
    return folders;
}

} // namespace duruzivoza
