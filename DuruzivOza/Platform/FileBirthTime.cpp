#include "Platform/FileBirthTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace duruzivoza::FileBirthTime {

std::optional<std::chrono::system_clock::time_point> of(const std::filesystem::path& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &facts) != 0) {
        return std::nullopt;
    }
    return recorded((facts.stx_mask & STATX_BTIME) != 0, facts.stx_btime.tv_sec, facts.stx_btime.tv_nsec);
}

std::optional<std::chrono::system_clock::time_point> recorded(bool isPresent, std::int64_t seconds,
                                                              std::uint32_t nanoseconds) {
    if (!isPresent || seconds <= 0) {
        return std::nullopt;
    }
    auto sinceEpoch = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

} // namespace duruzivoza::FileBirthTime
