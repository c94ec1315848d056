#include "Support/FileDates.h"

#include "Platform/FileBirthTime.h"

#include <sys/stat.h>

namespace duruzivoza::FileDates {

std::optional<std::chrono::system_clock::time_point> creationDate(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    return FileBirthTime::of(path);
}

std::optional<std::chrono::system_clock::time_point> modificationDate(const std::filesystem::path& path) {
    struct stat facts {};
    if (path.empty() || ::lstat(path.c_str(), &facts) != 0) {
        return std::nullopt;
    }
    auto sinceEpoch = std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

} // namespace duruzivoza::FileDates
