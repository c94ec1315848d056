#pragma once

#include "Measurement/CloneIdentity.h"

#include <filesystem>

namespace duruzivoza {

// The clone question as a seam: the sizer and the duplicate finder receive one
// (LiveCloneProbe by default) so that tests can answer it themselves.
class CloneProbe {
public:
    virtual ~CloneProbe() = default;

    // The clone family of the entry at `path`, never following a symbolic
    // link. Never fails: any problem is `unknown`.
    virtual CloneLookup read(const std::filesystem::path& path) const = 0;
};

} // namespace duruzivoza
