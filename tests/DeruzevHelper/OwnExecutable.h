#pragma once

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"

#include <filesystem>

namespace deruzev::test {

// The running test program, and whether it and its folder are root's alone
// (as an installed helper must be).
inline std::filesystem::path ownExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

inline bool ownExecutableIsRootOnly() {
    auto own = ownExecutable();
    return PrivilegedHelperIdentity::isRootOnly(own) && PrivilegedHelperIdentity::isRootOnly(own.parent_path());
}

} // namespace deruzev::test
