#pragma once

namespace duruzivoza {

// Whether the application may read everything the system's privacy controls guard.
enum class FullDiskAccessStatus { granted, notGranted, undetermined };

} // namespace duruzivoza
