#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A folder of resources: the program's own folder (the "main bundle"), or a
// "<name>.bundle" folder beside it. Bundles here are flat: their resources sit
// directly inside them.
struct ResourceBundle {
    std::filesystem::path folder;
    // Where its resources are; absent for a bundle without a resource folder.
    std::optional<std::filesystem::path> resourceFolder;

    // The folder as a bundle, when it is an existing folder.
    static std::optional<ResourceBundle> open(const std::filesystem::path& folder);

    // The running program's folder (the folder of /proc/self/exe).
    static ResourceBundle main();

    // The bundle holding the engine's code. The engine is a static library
    // linked into each program, so this is the program's folder as well.
    static ResourceBundle engine();

    bool operator==(const ResourceBundle&) const = default;
};

// Finds a named resource bundle next to the program or the engine's code.
namespace ResourceBundleLocator {

// The folders to look in, in order: the main bundle's resource folder and own
// folder, the anchor's resource folder and own folder; when neither the main
// bundle's nor the anchor's folder ends in ".app", the folder containing the
// anchor; and last the installed layout's "bin" folder beside the main
// bundle's folder (for programs installed outside bin/).
std::vector<std::filesystem::path> searchDirectories(const ResourceBundle& main, const ResourceBundle& anchor);

// "<directory>/<name>.bundle" for each directory, without repeats (compared
// after standardizing), first occurrence and order kept.
std::vector<std::filesystem::path> candidates(std::string_view name,
                                              const std::vector<std::filesystem::path>& directories);

// The first candidate that opens as a bundle. When none does, an error line on
// the app log names the bundle and the places looked at (written as private).
std::optional<ResourceBundle> locate(std::string_view name, const ResourceBundle& anchor,
                                     const ResourceBundle& main = ResourceBundle::main());

} // namespace ResourceBundleLocator
} // namespace duruzivoza
