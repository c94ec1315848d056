#include "Modules/Cache/CacheRows.h"

#include "Modules/Cache/CacheGroup.h"
#include "Services/AITools/FolderListing.h"

#include <algorithm>

namespace duruzivoza::CacheRows {

CleanupLocation byPreference() {
    CleanupLocation location;
    location.sizing = LocationSizing::measured();
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    return location;
}

CleanupLocation note(std::string id, std::string title, std::string reason, std::string warning) {
    CleanupLocation location;
    location.id = std::move(id);
    location.groupID = std::string(CacheGroup::notes);
    location.title = std::move(title);
    location.sizing = LocationSizing::notSized();
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::info;
    location.method = RemovalMethod::notRemovable(std::move(reason));
    location.reversibility = Reversibility::none;
    location.warning = std::move(warning);
    return location;
}

std::vector<std::filesystem::path> listing(const std::filesystem::path& folder, bool includesHidden) {
    auto entries = FolderListing::of(folder, includesHidden).entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    return entries;
}

} // namespace duruzivoza::CacheRows
