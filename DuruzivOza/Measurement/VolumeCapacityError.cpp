#include "Measurement/VolumeCapacityError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"

namespace duruzivoza {

std::string VolumeCapacityError::description() const {
    return format("error.volume.capacity_unavailable", {url_.string()});
}

std::string VolumeReadError::description() const {
    return format("error.volume.read_failed", {url_.string(), systemMessage(errnoValue_)});
}

} // namespace duruzivoza
