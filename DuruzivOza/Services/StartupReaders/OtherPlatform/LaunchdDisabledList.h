#pragma once

#include "Model/StartupScope.h"
#include "Services/StartupReaders/DisabledJobList.h"

#include <cstdint>
#include <filesystem>

namespace duruzivoza {

// The other platform's override tables, one property list per domain.
struct LaunchdDisabledList {
    // Reads both domains' files under `root` ("/" in use), `gui` first. Never
    // throws; failures come back in domain order.
    static DisabledJobList::Reading read(std::uint32_t userID, const std::filesystem::path& root);

    static std::filesystem::path directory(const std::filesystem::path& root);
    static std::filesystem::path url(StartupScope domain, std::uint32_t userID, const std::filesystem::path& root);
};

} // namespace duruzivoza
