#pragma once

#include "Services/CodingAgents/CodingAgent.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace duruzivoza {

struct LiveProcesses;

// A folder whose entries are installed versions of a tool. The newest, the
// one a launcher leads into and those a running program uses stay; the rest
// is offered.
struct InstalledVersions {
    // A launcher (usually a link on the executable search path) that leads
    // into the version in use.
    std::optional<std::filesystem::path> launcher{};
    // While a session of this agent is live, no version is offered.
    std::optional<CodingAgent> heldBySessionsOf{};

    // The version entries nobody uses, sorted by name (plain order). Hidden
    // entries are neither offered nor the newest. A folder that cannot be
    // listed offers nothing (and is logged).
    std::vector<std::filesystem::path> unused(const std::filesystem::path& directory,
                                              const LiveProcesses& running) const;

    // Version names compared with runs of digits taken as numbers
    // ("1.0.10" after "1.0.9"): negative, 0 or positive.
    static int compareNumerically(std::string_view lhs, std::string_view rhs);

    friend bool operator==(const InstalledVersions&, const InstalledVersions&) = default;
};

} // namespace duruzivoza
