#include "Access/AccessObstacle.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"

#include <cerrno>
#include <set>

namespace duruzivoza {

std::optional<std::string> AccessObstacle::systemReason() const {
    if (!errnoValue) {
        return std::nullopt;
    }
    switch (*errnoValue) {
    case EPERM:
    case EACCES:
        return L("access.cause.denied");
    case ENOENT:
    case ENOTDIR:
        return L("access.cause.missing");
    default:
        return L("access.cause.other", systemMessage(*errnoValue));
    }
}

bool AccessObstacle::causesDiffer(const std::vector<AccessObstacle>& obstacles) {
    std::set<std::optional<std::int32_t>> causes;
    for (const auto& obstacle : obstacles) {
        causes.insert(obstacle.errnoValue);
        if (causes.size() > 1) {
            return true;
        }
    }
    return false;
}

} // namespace duruzivoza
