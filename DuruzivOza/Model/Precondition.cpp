#include "Model/Precondition.h"

#include <sys/stat.h>

namespace duruzivoza {

PreconditionCheck::PreconditionCheck(const PreconditionCheck&) = default;
PreconditionCheck::PreconditionCheck(PreconditionCheck&&) noexcept = default;
PreconditionCheck& PreconditionCheck::operator=(const PreconditionCheck&) = default;
PreconditionCheck& PreconditionCheck::operator=(PreconditionCheck&&) noexcept = default;
PreconditionCheck::~PreconditionCheck() = default;

bool operator==(const PreconditionCheck& a, const PreconditionCheck& b) { return a.value_ == b.value_; }

namespace {

std::optional<struct stat> entryStatus(const std::filesystem::path& url) {
    if (url.empty()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

} // namespace

std::optional<PreconditionCheck::Date> PreconditionCheck::modificationDate(const std::filesystem::path& url) {
    auto status = entryStatus(url);
    if (!status) {
        return std::nullopt;
    }
    auto sinceEpoch = std::chrono::seconds(status->st_mtim.tv_sec) + std::chrono::nanoseconds(status->st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(sinceEpoch));
}

std::optional<std::int64_t> PreconditionCheck::allocatedBytes(const std::filesystem::path& url) {
    auto status = entryStatus(url);
    if (!status) {
        return std::nullopt;
    }
    // st_blocks counts 512-byte units whatever the file system's block size.
    return static_cast<std::int64_t>(status->st_blocks) * 512;
}

} // namespace duruzivoza
