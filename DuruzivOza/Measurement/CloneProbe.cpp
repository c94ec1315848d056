#include "Measurement/CloneProbe.h"

namespace duruzivoza {

bool CloneProbe::volumeMayHoldClones(const std::filesystem::path&) const { return false; }

CloneLookup CloneProbe::read(const std::filesystem::path&) const { return CloneLookup::unknown(); }

const CloneProbe& CloneProbe::live() {
    static const CloneProbe probe;
    return probe;
}

} // namespace duruzivoza
