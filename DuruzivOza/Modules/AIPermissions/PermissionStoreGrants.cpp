#include "Modules/AIPermissions/PermissionStoreGrants.h"

namespace duruzivoza::PermissionStoreGrants {

const std::vector<Resource>& resources() {
    static const std::vector<Resource> list{
        {"devices", "camera", "camera"},
        {"devices", "microphone", "microphone"},
        {"devices", "speakers", "speakers"},
        {"screenshot", "screenshot", "screenshot"},
        {"location", "location", "location"},
        {"background", "background", "background"},
        {"notifications", "notification", "notifications"},
    };
    return list;
}

int answer(const std::vector<std::string>& permissions) {
    if (permissions.empty()) {
        return 1;
    }
    const auto& first = permissions.front();
    if (first == "yes") {
        return 2;
    }
    if (first == "no" || first == "NONE") {
        return 0;
    }
    // The location portal stores the accuracy it allows.
    for (const char* accuracy : {"COUNTRY", "CITY", "NEIGHBORHOOD", "STREET", "EXACT"}) {
        if (first == accuracy) {
            return 2;
        }
    }
    return 1;
}

std::optional<std::vector<TCCGrant>> read(const PermissionStoreReading& store) {
    std::vector<TCCGrant> grants;
    bool first = true;
    for (const auto& resource : resources()) {
        auto entries = store.lookup(resource.table, resource.resource);
        if (!entries) {
            if (first) {
                return std::nullopt;
            }
            continue;
        }
        first = false;
        for (const auto& entry : *entries) {
            if (entry.applicationID.empty()) {
                continue;
            }
            grants.push_back(TCCGrant{resource.service, entry.applicationID, false, answer(entry.permissions)});
        }
    }
    return grants;
}

} // namespace duruzivoza::PermissionStoreGrants
