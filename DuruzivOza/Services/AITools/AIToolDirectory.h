#pragma once

#include "Services/AITools/AIDirectoryKind.h"
#include "Services/AITools/InstalledVersions.h"
#include "Services/AITools/OfferingDates.h"
#include "Services/AITools/SessionOffer.h"
#include "Services/CodingAgents/CodingAgent.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

struct LiveProcesses;

// One folder inside an AI tool's place, with its kind and the rules that say
// which parts of it must stay. At most one rule applies: sessions, then
// versions, then a reading agent, then the protected sub-paths.
struct AIToolDirectory {
    // Relative to the place; empty: the place itself.
    std::string path{};
    AIDirectoryKind kind = AIDirectoryKind::cache;
    // Sub-paths never offered, components separated by "/"; a component "*"
    // matches any one entry name. Never empty or only "/".
    std::vector<std::string> protecting{};
    // The folder holds sessions; only settled ones are offered.
    std::optional<SessionOffer> sessions{};
    // The folder holds installed versions; only unused ones are offered.
    std::optional<InstalledVersions> versions{};
    // Live sessions of this agent may read the folder's entries; only entries
    // created before the oldest of them (less a minute) are offered.
    std::optional<CodingAgent> readBySessionsOf{};

    // Whether any rule is set; a folder without one is offered whole.
    bool hasRules() const { return !protecting.empty() || sessions || versions || readBySessionsOf; }

    // The paths to offer from the existing folder at `directory` (empty:
    // nothing). Without a live snapshot the version and reader rules offer
    // nothing. The rules only read; dates come from `dates`; when `stop`
    // fires nothing is offered.
    std::vector<std::filesystem::path> offered(const std::filesystem::path& directory,
                                               const std::optional<LiveProcesses>& live,
                                               std::chrono::system_clock::time_point now,
                                               const OfferingDates& dates = OfferingDates::ofFiles(),
                                               std::stop_token stop = {}) const;

    friend bool operator==(const AIToolDirectory&, const AIToolDirectory&) = default;
};

} // namespace duruzivoza
