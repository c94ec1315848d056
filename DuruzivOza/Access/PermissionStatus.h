#pragma once

namespace duruzivoza {

// The state of one privacy permission of the application.
enum class PermissionStatus { granted, denied, notAsked, undetermined };

} // namespace duruzivoza
