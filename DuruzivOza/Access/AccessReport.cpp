#include "Access/AccessReport.h"

#include <algorithm>

namespace duruzivoza {

const AccessReport& AccessReport::clear() {
    static const AccessReport report;
    return report;
}

std::vector<AccessObstacle> AccessReport::obstaclesOf(AccessObstacle::Kind kind) const {
    std::vector<AccessObstacle> result;
    std::copy_if(obstacles.begin(), obstacles.end(), std::back_inserter(result),
                 [kind](const AccessObstacle& obstacle) { return obstacle.kind == kind; });
    return result;
}

bool AccessReport::fullDiskAccessWouldHelp() const {
    return fullDiskAccess == FullDiskAccessStatus::notGranted &&
           std::any_of(obstacles.begin(), obstacles.end(), [](const AccessObstacle& obstacle) {
               return obstacle.kind == AccessObstacle::Kind::privacyControl;
           });
}

} // namespace duruzivoza
