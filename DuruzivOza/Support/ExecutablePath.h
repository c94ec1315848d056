#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza::ExecutablePath {

// Plain text tests on an executable's path; nothing is resolved on disk.

// The path lies in one of the operating system's own program folders.
bool isSystem(std::string_view path);
// A system program that is an XPC service's executable.
bool isSystemService(std::string_view path);
// The executable sits directly in the Contents/MacOS folder of an
// application, extension or XPC service bundle.
bool isBundleMain(std::string_view path);
// The executable lies inside an application bundle and not inside a framework.
bool isInsideApplication(std::string_view path);
// The outermost application, system extension or app extension bundle that
// holds the path, without a final "/"; absent when there is none.
std::optional<std::string> outermostBundle(std::string_view path);
// The outermost application bundle that holds the path (up to and including
// ".app"); absent when there is none or it lies inside a framework.
std::optional<std::string> outermostApplication(std::string_view path);

// The last component of a path ("sleep" for "/usr/bin/sleep"); trailing
// slashes are ignored, so "/a/b/" gives "b". Empty for an empty path.
std::string_view lastComponent(std::string_view path);

} // namespace duruzivoza::ExecutablePath
