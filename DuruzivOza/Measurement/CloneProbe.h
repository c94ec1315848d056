#pragma once

#include "Measurement/FactsStandIn.h"

#include <filesystem>

namespace duruzivoza {

// How a sizer asks the clone question. The live probe reads the file system's
// clone identity; tests give their own answers.
class CloneProbe {
public:
    virtual ~CloneProbe() = default;

    // Whether files on the volume holding `file` can share blocks at all. A
    // sizer asks once per device, with the first file that holds blocks there;
    // on a volume that cannot, no file is asked the clone question.
    virtual bool volumeMayHoldClones(const std::filesystem::path& file) const;

    // The clone family of one regular file (never follows a final link).
    virtual CloneLookup read(const std::filesystem::path& file) const;

    static const CloneProbe& live();
};

} // namespace duruzivoza
