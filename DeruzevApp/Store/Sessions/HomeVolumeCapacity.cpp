#include "Store/Sessions/HomeVolumeCapacity.h"

#include "Measurement/VolumeCapacity.h"

namespace deruzev {

HomeVolumeCapacity HomeVolumeCapacity::read(const std::filesystem::path& home,
                                            const duruzivoza::VolumeSource& volumes) {
    HomeVolumeCapacity capacity;
    capacity.availableBytes = duruzivoza::VolumeCapacity::availableBytes(home, volumes);
    capacity.totalBytes = duruzivoza::VolumeCapacity::totalBytes(home, volumes);
    capacity.volumeURL = duruzivoza::VolumeCapacity::volumeURL(home, volumes);
    return capacity;
}

} // namespace deruzev
