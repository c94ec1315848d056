#pragma once

#include "Modules/BrowserPrivacy/BrowserDescriptor.h"

#include <filesystem>
#include <vector>

namespace duruzivoza::OtherPlatformBrowsers {

// The other platform's browsers with their places under its library folder
// in the home: Safari (with its sandbox container), Chrome, Brave, Edge and
// Firefox. Given to the catalogue as its other descriptors.
std::vector<BrowserDescriptor> descriptors(const std::filesystem::path& home);

} // namespace duruzivoza::OtherPlatformBrowsers
