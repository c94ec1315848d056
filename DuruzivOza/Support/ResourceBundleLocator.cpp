/*
 * Finds a "<name>.bundle" folder by trying a fixed series of places around the program and an
 * anchor bundle. `locate` has `searchDirectories` list the folders, `candidates` turn them into
 * distinct bundle paths, and `ResourceBundle::open` test each in turn. The first existing folder
 * wins, so the order of the list is the order of preference.
 */
#include "Support/ResourceBundleLocator.h"

#include "Platform/ExecutableLocation.h"
#include "Support/CleanerLog.h"

#include <string>

namespace duruzivoza {
namespace {

// Works on the text alone: symbolic links are not resolved and the folder need not exist. Trailing
// slashes must go, because "/opt/tool/" has an empty file name: its parent_path would be
// "/opt/tool" instead of "/opt", and "/x/A.app/" would show no extension. A lone "/" is kept.
std::filesystem::path standardizedBundlePath(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    auto text = normal.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text);
}

bool isApplication(const std::filesystem::path& folder) { return standardizedBundlePath(folder).extension() == ".app"; }

} // namespace

// The error_code form keeps a missing or inaccessible folder from throwing; it simply is not a
// bundle.
std::optional<ResourceBundle> ResourceBundle::open(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return ResourceBundle{folder, folder};
}

ResourceBundle ResourceBundle::main() {
    auto folder = ExecutableLocation::folder();
    if (!folder) {
        // Unknown: a bundle of nothing, never the current folder.
        return ResourceBundle{};
    }
    return ResourceBundle{*folder, *folder};
}

ResourceBundle ResourceBundle::engine() { return main(); }

namespace ResourceBundleLocator {

// Repeats are left in, for `candidates` to drop. With both bundles at "/opt/tool/libexec" the list
// holds that folder four times, then "/opt/tool", then "/opt/tool/bin".
std::vector<std::filesystem::path> searchDirectories(const ResourceBundle& main, const ResourceBundle& anchor) {
    std::vector<std::filesystem::path> directories;
    // An unknown folder (empty path) is left out: it must never turn into the
    // current folder.
    auto add = [&](const std::optional<std::filesystem::path>& directory) {
        if (directory && !directory->empty()) {
            directories.push_back(*directory);
        }
    };
    add(main.resourceFolder);
    add(main.folder);
    add(anchor.resourceFolder);
    add(anchor.folder);
    if (!isApplication(main.folder) && !isApplication(anchor.folder) && !anchor.folder.empty()) {
        add(standardizedBundlePath(anchor.folder).parent_path());
    }
    // With an unknown main folder the path would come out as a bare "bin", relative to the current
    // folder.
    if (!main.folder.empty()) {
        add(standardizedBundlePath(main.folder).parent_path() / "bin");
    }
    return directories;
}

std::vector<std::filesystem::path> candidates(std::string_view name,
                                              const std::vector<std::filesystem::path>& directories) {
    std::vector<std::filesystem::path> result;
    std::vector<std::filesystem::path> seen;
    for (const auto& directory : directories) {
        auto candidate = directory / (std::string(name) + ".bundle");
        // The standardized form serves for comparison only; the path returned keeps its first
        // spelling.
        auto key = standardizedBundlePath(candidate);
        bool repeated = false;
        for (const auto& earlier : seen) {
            if (earlier == key) {
                repeated = true;
                break;
            }
        }
        if (!repeated) {
            seen.push_back(key);
            result.push_back(candidate);
        }
    }
    return result;
}

// Takes the anchor before the main bundle, the reverse of `searchDirectories`. Both have the same
// type, so the compiler will not notice a swap.
std::optional<ResourceBundle> locate(std::string_view name, const ResourceBundle& anchor, const ResourceBundle& main) {
    const auto paths = candidates(name, searchDirectories(main, anchor));
    for (const auto& candidate : paths) {
        if (auto bundle = ResourceBundle::open(candidate)) {
            return bundle;
        }
    }
    std::string joined;
    for (const auto& candidate : paths) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += candidate.string();
    }
    CleanerLog::app().error("resource bundle %{public}s.bundle is in none of %{private}s", {name, joined});
    return std::nullopt;
}

} // namespace ResourceBundleLocator
} // namespace duruzivoza
