#include "Services/AITools/InstalledVersions.h"

#include "Services/AITools/FolderListing.h"
#include "Services/AITools/LiveProcesses.h"
#include "Support/AsciiText.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace duruzivoza {
namespace {

// Whether `path` equals `folder` or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace

int InstalledVersions::compareNumerically(std::string_view lhs, std::string_view rhs) {
    std::size_t left = 0;
    std::size_t right = 0;
    while (left < lhs.size() && right < rhs.size()) {
        if (isAsciiDigit(lhs[left]) && isAsciiDigit(rhs[right])) {
            auto leftEnd = left;
            while (leftEnd < lhs.size() && isAsciiDigit(lhs[leftEnd])) {
                ++leftEnd;
            }
            auto rightEnd = right;
            while (rightEnd < rhs.size() && isAsciiDigit(rhs[rightEnd])) {
                ++rightEnd;
            }
            auto leftRun = lhs.substr(left, leftEnd - left);
            auto rightRun = rhs.substr(right, rightEnd - right);
            leftRun.remove_prefix(std::min(leftRun.find_first_not_of('0'), leftRun.size()));
            rightRun.remove_prefix(std::min(rightRun.find_first_not_of('0'), rightRun.size()));
            if (leftRun.size() != rightRun.size()) {
                return leftRun.size() < rightRun.size() ? -1 : 1;
            }
            if (auto order = leftRun.compare(rightRun); order != 0) {
                return order < 0 ? -1 : 1;
            }
            left = leftEnd;
            right = rightEnd;
            continue;
        }
        auto a = static_cast<unsigned char>(lhs[left]);
        auto b = static_cast<unsigned char>(rhs[right]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        ++left;
        ++right;
    }
    if (left < lhs.size()) {
        return 1;
    }
    if (right < rhs.size()) {
        return -1;
    }
    return 0;
}

std::vector<std::filesystem::path> InstalledVersions::unused(const std::filesystem::path& directory,
                                                             const LiveProcesses& running) const {
    if (heldBySessionsOf && running.oldestSession(*heldBySessionsOf)) {
        return {};
    }
    auto listing = FolderListing::of(directory, false);
    if (!listing.succeeded()) {
        CleanerLog::measurement().error("could not list %{public}s: %{public}s",
                                        {directory, listing.errorDescription()});
        return {};
    }
    if (listing.entries.empty()) {
        return {};
    }
    const std::filesystem::path* newest = &listing.entries.front();
    for (const auto& entry : listing.entries) {
        if (compareNumerically(newest->filename().native(), entry.filename().native()) < 0) {
            newest = &entry;
        }
    }
    std::optional<std::string> target;
    if (launcher) {
        target = PathIdentity::canonical(*launcher);
    }
    std::vector<std::filesystem::path> result;
    for (const auto& entry : listing.entries) {
        if (entry == *newest) {
            continue;
        }
        auto resolved = PathIdentity::canonical(entry);
        if (target && isAtOrBelow(*target, resolved)) {
            continue;
        }
        bool inUse = std::any_of(running.executables.begin(), running.executables.end(),
                                 [&](const std::string& executable) { return isAtOrBelow(executable, resolved); });
        if (!inUse) {
            result.push_back(entry);
        }
    }
    std::sort(result.begin(), result.end(),
              [](const auto& lhs, const auto& rhs) { return lhs.filename().native() < rhs.filename().native(); });
    return result;
}

} // namespace duruzivoza
