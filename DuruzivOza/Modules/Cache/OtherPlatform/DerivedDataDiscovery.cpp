#include "Modules/Cache/OtherPlatform/DerivedDataDiscovery.h"

#include "Modules/Cache/CacheRows.h"
#include "Platform/OutsideFolder.h"
#include "Support/AsciiText.h"
#include "Support/PathIdentity.h"
#include "Support/TextTrimming.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// Something exists at the path and it is a folder, links followed.
bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

DerivedDataDiscovery::DerivedDataDiscovery(fs::path homeDirectory, PreferenceReader readXcodeDefault)
    : home_(std::move(homeDirectory)),
      readXcodeDefault_(readXcodeDefault ? std::move(readXcodeDefault) : PreferenceReader(&xcodeDefault)) {}

std::optional<std::string> DerivedDataDiscovery::xcodeDefault(const std::string&) { return std::nullopt; }

std::optional<fs::path> DerivedDataDiscovery::customLocation(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string trimmed(TextTrimming::trimmed(*value));
    if (!trimmed.starts_with('/')) {
        return std::nullopt;
    }
    return fs::path(trimmed);
}

std::string DerivedDataDiscovery::workspaceName(const std::string& folderName) {
    auto dash = folderName.rfind('-');
    if (dash == std::string::npos) {
        return folderName;
    }
    std::string_view suffix(folderName.data() + dash + 1, folderName.size() - dash - 1);
    if (suffix.size() != 12 || !std::all_of(suffix.begin(), suffix.end(), isAsciiHexDigit)) {
        return folderName;
    }
    return folderName.substr(0, dash);
}

std::vector<DerivedDataRoot> DerivedDataDiscovery::roots() const {
    std::vector<DerivedDataRoot> result;
    std::unordered_set<std::string> seen;
    auto offer = [&](DerivedDataRoot root) {
        if (!isFolder(root.url)) {
            return;
        }
        if (seen.insert(PathIdentity::canonical(root.url)).second) {
            result.push_back(std::move(root));
        }
    };

    if (auto custom = customLocation(readXcodeDefault_(customLocationKey))) {
        // A folder named by a preference passes the check of folders from
        // outside; a refused one is logged once and not searched.
        if (OutsideFolder(home_).accepted("the custom DerivedData location", custom->native(),
                                          OutsideFolder::Kind::usersOwn)) {
            offer(DerivedDataRoot{*custom, DerivedDataRoot::Source::xcodeCustomLocation, std::nullopt});
        }
    }
    offer(DerivedDataRoot{home_ / "Library/Developer/Xcode/DerivedData", DerivedDataRoot::Source::xcodeDefault,
                          std::nullopt});
    for (auto& root : buildMCPRoots()) {
        if (seen.insert(PathIdentity::canonical(root.url)).second) {
            result.push_back(std::move(root));
        }
    }
    return result;
}

std::vector<DerivedDataRoot> DerivedDataDiscovery::buildMCPRoots() const {
    std::vector<DerivedDataRoot> roots;
    for (const auto& entry : CacheRows::listing(home_ / "Library/Developer/XcodeBuildMCP/workspaces", false)) {
        fs::path candidate = entry / "DerivedData";
        if (!isFolder(candidate)) {
            continue;
        }
        roots.push_back(DerivedDataRoot{candidate, DerivedDataRoot::Source::xcodeBuildMCP,
                                        workspaceName(entry.filename().native())});
    }
    return roots;
}

} // namespace duruzivoza
