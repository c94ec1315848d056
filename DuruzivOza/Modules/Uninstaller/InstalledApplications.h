#pragma once

#include "Platform/CodeSigning.h"
#include "Services/LinuxApplications/ApplicationBundle.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The applications installed (as the uninstaller reasons with them), and the
// ownership questions the uninstaller asks of them. Places are compared by
// their location key (symbolic links resolved, standardized).
struct InstalledApplications {
    // In scan order, each location once.
    std::vector<ApplicationBundle> applications{};
    // Folders that exist but could not be listed, in the order met.
    std::vector<std::filesystem::path> refusedDirectories{};

    // False when some folder could not be listed: an application missing from
    // the list may then still be installed.
    bool isComplete() const { return refusedDirectories.empty(); }

    // The first two non-empty dotted pieces, lower-cased ("Com.Maker.App"
    // gives "com.maker"); absent with fewer than two.
    static std::optional<std::string> makerPrefix(std::string_view identifier);

    // The first application that claims the identifier.
    std::optional<ApplicationBundle> claimant(std::string_view identifier) const;
    // The first application with an identifier of the same maker prefix.
    std::optional<ApplicationBundle> sibling(std::string_view identifierOfMaker) const;
    // The applications that declare the group.
    std::vector<ApplicationBundle> users(std::string_view group) const;
    // These applications followed by those of `extra` at a location not yet
    // listed.
    InstalledApplications including(const std::vector<ApplicationBundle>& extra) const;
    // The first application at the same location as `url`.
    std::optional<ApplicationBundle> application(const std::filesystem::path& url) const;

    // The location key of a place.
    static std::string locationKey(const std::filesystem::path& url);
    // Whether `key` lies strictly inside the folder whose key is `folderKey`.
    static bool isInside(std::string_view key, std::string_view folderKey);
};

} // namespace duruzivoza
