#include "Removal/RemovalMeasurement.h"

#include "Measurement/DeduplicatingSizer.h"

namespace duruzivoza {

RemovalMeasurement RemovalMeasurement::of(const std::filesystem::path& path, std::shared_ptr<const EntryReader> reader) {
    DeduplicatingSizer sizer(PrivacyGate::live(), nullptr, std::move(reader));
    sizer.addRecursively(path);
    return RemovalMeasurement{sizer.totalLogicalBytes(), sizer.reclaimableAllocatedBytes(), sizer.unreadableFiles(),
                              sizer.cloneStatusUnknownFiles()};
}

} // namespace duruzivoza
