#include "Access/PermissionEntry.h"

namespace duruzivoza {

std::string PermissionEntry::id() const {
    if (const auto* folder = std::get_if<PersonalFolder>(&gate)) {
        return folder->folder.string();
    }
    return "full-disk-access";
}

std::optional<std::filesystem::path> PermissionEntry::url() const {
    if (const auto* folder = std::get_if<PersonalFolder>(&gate)) {
        return folder->folder;
    }
    return std::nullopt;
}

} // namespace duruzivoza
