#include "Modules/Cache/CacheRows.h"

#include "Model/InformingRow.h"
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
    return InformingRow{std::move(id), std::string(CacheGroup::notes), std::move(title), std::move(reason),
                        std::move(warning)}
        .location();
}

std::vector<std::filesystem::path> listing(const std::filesystem::path& folder, bool includesHidden) {
    auto entries = FolderListing::of(folder, includesHidden).entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    return entries;
}

} // namespace duruzivoza::CacheRows
