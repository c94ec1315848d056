#include "Store/HomeVolumeCapacity.h"

#include "Measurement/VolumeCapacity.h"

namespace deruzev {

HomeVolumeCapacity HomeVolumeCapacity::read(const std::filesystem::path& home) {
    HomeVolumeCapacity capacity;
    capacity.availableBytes = duruzivoza::VolumeCapacity::availableBytes(home);
    capacity.totalBytes = duruzivoza::VolumeCapacity::totalBytes(home);
    capacity.volumeURL = duruzivoza::VolumeCapacity::volumeURL(home);
    return capacity;
}

} // namespace deruzev
