#pragma once

#include "Access/PermissionStatus.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace duruzivoza {

// One row of the permissions page.
struct PermissionEntry {
    struct PersonalFolder {
        std::filesystem::path folder;
        bool operator==(const PersonalFolder&) const = default;
    };
    struct FullDiskAccess {
        bool operator==(const FullDiskAccess&) const = default;
    };
    // What the entry stands for.
    using Gate = std::variant<PersonalFolder, FullDiskAccess>;

    Gate gate = FullDiskAccess{};
    std::string title; // localized title, or the folder's display name
    PermissionStatus status = PermissionStatus::undetermined;

    // "full-disk-access", or the folder's path.
    std::string id() const;
    // The folder of a folder entry.
    std::optional<std::filesystem::path> url() const;

    bool operator==(const PermissionEntry&) const = default;
};

} // namespace duruzivoza
