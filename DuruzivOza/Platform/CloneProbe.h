#pragma once

#include "Platform/CloneIdentity.h"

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

    // Whether files on the volume holding `path` can share data with other
    // files at all. False lets a caller skip the clone question for every file
    // of that volume (each would answer "not cloned"); it is asked once per
    // device. The default says "maybe".
    virtual bool volumeMayShareData(const std::filesystem::path& path) const {
        (void)path;
        return true;
    }
};

} // namespace duruzivoza
