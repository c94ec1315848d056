#include "Modules/Docker/DockerVolumeOrigins.h"

#include <algorithm>

namespace duruzivoza {

DockerVolumeOrigins DockerVolumeOrigins::measure(const std::vector<std::vector<std::string>>& declarations,
                                                 bool isComplete) {
    DockerVolumeOrigins origins;
    origins.isComplete = isComplete;
    for (const auto& declared : declarations) {
        if (declared.empty()) {
            continue;
        }
        ++origins.declaringImageCount;
        std::vector<DockerStoredData> kinds;
        kinds.reserve(declared.size());
        for (const auto& destination : declared) {
            kinds.push_back(DockerStoredData::atDestination(destination));
        }
        if (!std::all_of(kinds.begin(), kinds.end(), [](const auto& kind) { return kind.isDatabase(); })) {
            continue;
        }
        ++origins.databaseImageCount;
        for (auto& kind : kinds) {
            if (std::find(origins.engines.begin(), origins.engines.end(), kind) == origins.engines.end()) {
                origins.engines.push_back(std::move(kind));
            }
        }
    }
    // UTF-8 byte order is Unicode scalar order.
    std::stable_sort(origins.engines.begin(), origins.engines.end(),
                     [](const DockerStoredData& a, const DockerStoredData& b) { return a.label() < b.label(); });
    return origins;
}

std::string DockerVolumeOrigins::engineNames() const {
    std::string names;
    for (const auto& engine : engines) {
        if (!names.empty()) {
            names += " \u00B7 ";
        }
        names += engine.label();
    }
    return names;
}

} // namespace duruzivoza
