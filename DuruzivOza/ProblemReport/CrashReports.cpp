/*
 * Picks the newest crash reports out of a folder and returns their texts. recent() first lists the
 * folder and keeps only name and date of the matching files, then sorts and cuts that list, and
 * only then reads the contents, so reports beyond the limit are never opened. A report that cannot
 * be used fails the whole call with a std::system_error.
 */
#include "ProblemReport/CrashReports.h"

#include "Platform/UserFolders.h"
#include "ProblemReport/OwnedFile.h"
#include "Support/ValidUtf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace duruzivoza::CrashReports {

const std::vector<std::string>& processNames() {
    static const std::vector<std::string> names = {"Deruzev", "DeruzevHelper"};
    return names;
}

std::filesystem::path directory() { return UserFolders::stateHome() / "deruzev" / "crashes"; }

std::vector<std::string> recent(const std::filesystem::path& folder, std::size_t limit,
                                std::chrono::system_clock::time_point now, uid_t owner) {
    // The entries are later examined relative to this descriptor, so the listing and the checks
    // concern the same folder even if its path is renamed meanwhile.
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return {};
        }
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
    // On success the listing owns the descriptor and closedir() releases both. On failure it is
    // still ours to close, and errno is saved first because close() may change it.
    DIR* listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        auto error = errno;
        ::close(descriptor);
        throw std::system_error(error, std::generic_category(), folder.string());
    }
    struct Entry {
        std::string name;
        std::chrono::system_clock::time_point date;
    };
    std::vector<Entry> kept;
    // 14 days are 1209600 seconds; a report dated exactly at the cutoff is kept.
    auto cutoff = now - std::chrono::seconds(std::int64_t{days} * 86400);
    std::error_code failure;
    errno = 0;
    while (auto* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        // The hyphen matters: without it "Deruzev" would also match the names that begin with
        // "DeruzevHelper".
        bool named = std::any_of(processNames().begin(), processNames().end(),
                                 [&](const std::string& process) { return name.starts_with(process + "-"); });
        if (!named) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            failure = std::error_code(errno, std::generic_category());
            break;
        }
        // The entry itself was examined, not a link's target, so a link is no regular file here.
        if (!S_ISREG(info.st_mode) || info.st_uid != owner) {
            continue;
        }
        // The age comes from the file's modification time, not from the date in its name.
        auto date =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (date >= cutoff) {
            kept.push_back({name, date});
        }
        errno = 0;
    }
    if (!failure && errno != 0) {
        failure = std::error_code(errno, std::generic_category());
    }
    ::closedir(listing);
    // Thrown only after closedir(), so that an error does not leak the listing.
    if (failure) {
        throw std::system_error(failure, folder.string());
    }
    // Sorting before the cut makes the limit drop the oldest reports.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
    if (kept.size() > limit) {
        kept.resize(limit);
    }
    std::vector<std::string> texts;
    for (auto& entry : kept) {
        auto path = folder / entry.name;
        auto contents = OwnedFile::read(path, owner);
        // A report that was listed but gives no contents now, for instance because it was deleted
        // in between, is an error rather than a silent gap.
        if (!contents) {
            throw std::system_error(ENOENT, std::generic_category(), path.string());
        }
        if (!isValidUtf8(*contents)) {
            throw std::system_error(EILSEQ, std::generic_category(), path.string());
        }
        texts.push_back(std::move(*contents));
    }
    return texts;
}

} // namespace duruzivoza::CrashReports
