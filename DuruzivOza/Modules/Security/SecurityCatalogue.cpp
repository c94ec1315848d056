#include "Modules/Security/SecurityCatalogue.h"

namespace duruzivoza::SecurityCatalogue {

std::vector<std::filesystem::path> applicationDirectories(const std::filesystem::path& homeDirectory,
                                                          const std::filesystem::path& systemRoot) {
    return {systemRoot / "Applications", homeDirectory / "Applications"};
}

bool isRecent(const std::optional<std::chrono::system_clock::time_point>& date,
              std::chrono::system_clock::time_point now) {
    return date && *date <= now && now - *date <= recentWindow;
}

const std::set<std::int32_t>& alteredContentStatuses() {
    static const std::set<std::int32_t> statuses{-67054, -67055, -67057};
    return statuses;
}

bool isSealStatus(std::int32_t status) {
    return alteredContentStatuses().contains(status) || status == resourcesNotFoundStatus;
}

} // namespace duruzivoza::SecurityCatalogue
