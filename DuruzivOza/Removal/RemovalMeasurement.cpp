#include "Removal/RemovalMeasurement.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Platform/LiveCloneProbe.h"

namespace duruzivoza {

RemovalMeasurement RemovalMeasurement::of(const std::filesystem::path& path, const EntryReader& reader) {
    DeduplicatingSizer sizer(PrivacyGate::live(), CloneProbe::live(), reader);
    sizer.addRecursively(path);
    return RemovalMeasurement{sizer.totalLogicalBytes(), sizer.reclaimableAllocatedBytes(), sizer.unreadableFiles(),
                              sizer.cloneStatusUnknownFiles()};
}

} // namespace duruzivoza
