#pragma once

namespace duruzivoza {

// The state of one privacy permission of the application.
// `absent`: the place the permission is about is not there (a personal folder
// this user never had), so there is nothing to grant.
enum class PermissionStatus { granted, denied, notAsked, undetermined, absent };

} // namespace duruzivoza
