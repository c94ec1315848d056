#pragma once

#include "Modules/AIPermissions/PermissionStoreReading.h"
#include "Modules/AIPermissions/TCCGrant.h"

#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The privacy grants of the permission store as grant rows: one per
// application and resource of the tables the portals keep for devices
// (camera, microphone, speakers), screenshots, the location, running in the
// background and notifications. Its service is the resource's name
// ("camera", "screenshot", …); the client is the application id (never a
// path). "yes" and an accuracy other than "NONE" allow, "no" and "NONE"
// refuse, anything else is unknown.
namespace PermissionStoreGrants {

struct Resource {
    const char* table;
    const char* resource;
    // The grant's service.
    const char* service;
};

// The resources read, in the order their grants are listed.
const std::vector<Resource>& resources();

// The answer a stored permission gives, as a grant's authValue (0 refused,
// 2 allowed, 1 unknown).
int answer(const std::vector<std::string>& permissions);

// Every grant of the store, resource by resource, entries in the store's
// order; entries without an application id (programs outside any sandbox)
// are left out. Nothing when no store answers the first question.
std::optional<std::vector<TCCGrant>> read(const PermissionStoreReading& store);

} // namespace PermissionStoreGrants
} // namespace duruzivoza
