#include "Access/FullDiskAccessProbe.h"

#include <cerrno>

namespace duruzivoza {

FullDiskAccessStatus FullDiskAccessProbe::status() const {
    auto denial = fileSystem.read(privacyDatabasePath, false);
    if (!denial) {
        return FullDiskAccessStatus::granted;
    }
    if (*denial == EACCES || *denial == EPERM) {
        return FullDiskAccessStatus::notGranted;
    }
    return FullDiskAccessStatus::undetermined;
}

} // namespace duruzivoza
